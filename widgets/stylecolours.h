#pragma once

#include <QColor>

// Colours of the application's colour scheme that the drawing code uses
// directly. The style sheet's placeholders "@complementWhite",
// "@complementDark" and "@complementBlack" stand for them. Constant
// expressions, so that they exist before any other global is built.
inline constexpr QColor complementWhite{255, 255, 255};
inline constexpr QColor complementDark{64, 64, 64};
inline constexpr QColor complementBlack{0, 0, 0};

// Qt's red: problem markers (names of unusable presets, failed device rows,
// level and state drawing of the controller).
inline constexpr QColor styleRed{255, 0, 0};
