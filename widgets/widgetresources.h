#pragma once

// Registers the pictures of the widgets layer (":/resources/warning_16x14.png",
// the busy animation ":/resources/busy.gif",
// the EQ markers in ":/resources/eqmarkers/").
// They live in a static library, whose resource object the linker drops
// unless something references it. Widgets that show them call this; safe to
// call any number of times.
void initWidgetResources();
