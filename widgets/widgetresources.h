#pragma once

// Registers the pictures and texts of the widgets layer: the style sheet
// ":/style.qss", the about page ":/about.html", the monochrome icons in
// ":/resources/mono/", triangles, slider handles, the mute images (":/speaker"
// ...), the warning icon ":/resources/warning_16x14.png", the busy animations
// ":/resources/busy.gif" and "minibusy.gif", the EQ markers in
// ":/resources/eqmarkers/".
// They live in a static library, whose resource object the linker drops
// unless something references it. Widgets that show them call this; safe to
// call any number of times.
void initWidgetResources();
