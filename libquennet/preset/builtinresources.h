#pragma once

// Registers the built-in device-description documents ":/config",
// ":/vmconfig", ":/userconfig", ":/wmbrconfig" and ":/vt3config".
// They live in a static library, whose resource object the linker drops
// unless something references it: call this before the first description is
// read. Safe to call any number of times, from any thread.
void initBuiltinDescriptions();
