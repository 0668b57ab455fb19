#pragma once

#include <QString>

// The application style sheet, the resource ":/style.qss": a dark theme whose
// colours are written as placeholders ("@baseColour", "@alt2Bright", ...)
// standing for the palette of stylecolours.h.

// The style sheet with every placeholder replaced, ready to apply; empty when
// the resource cannot be read (the window then keeps the plain style).
QString loadStyleSheet();

// Replaces each of the twenty placeholders, case-sensitively, by its
// colour's "#rrggbb" text (lower-case hexadecimal digits).
void substituteStyleColours(QString &styleSheet);
