#pragma once

// Registers the pictures of the designer's layer (":/resources/mono/plus32.png")
// and its default presets (":/resources/presets/...").
// They live in a static library, whose resource object the linker drops
// unless something references it. Safe to call any number of times.
void initOrvDeveloperResources();
