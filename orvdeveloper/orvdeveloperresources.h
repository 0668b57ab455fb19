#pragma once

// Registers the designer layer's default presets (":/resources/presets/...")
// and, with them, the widgets layer's pictures (initWidgetResources), which
// the designer's forms show too (":/resources/mono/plus32.png").
// They live in a static library, whose resource object the linker drops
// unless something references it. Safe to call any number of times.
void initOrvDeveloperResources();
