#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>

// The program's colour scheme and the colours, brushes, pens and short style
// texts that several windows draw with directly. Fixed at build time: nothing
// here is read from settings or changed while the program runs.
//
// The palette: twenty colours, each standing in the style sheet for the
// placeholder "@" followed by its name (see stylesheet.h). The alt1 colours
// repeat the base colours under their own names. Constant expressions, so
// that they exist before any other global is built.
inline constexpr QColor baseColour{255, 172, 58};
inline constexpr QColor baseBright{255, 197, 117};
inline constexpr QColor baseWhite{255, 241, 221};
inline constexpr QColor baseDark{190, 116, 14};
inline constexpr QColor baseBlack{35, 21, 3};
inline constexpr QColor complementColour{128, 128, 128};
inline constexpr QColor complementBright{190, 190, 190};
inline constexpr QColor complementWhite{255, 255, 255};
inline constexpr QColor complementDark{64, 64, 64};
inline constexpr QColor complementBlack{0, 0, 0};
inline constexpr QColor alt1Colour = baseColour;
inline constexpr QColor alt1Bright = baseBright;
inline constexpr QColor alt1White = baseWhite;
inline constexpr QColor alt1Dark = baseDark;
inline constexpr QColor alt1Black = baseBlack;
inline constexpr QColor alt2Colour{50, 120, 179};
inline constexpr QColor alt2Bright{110, 171, 221};
inline constexpr QColor alt2White{223, 240, 254};
inline constexpr QColor alt2Dark{17, 75, 123};
inline constexpr QColor alt2Black{3, 14, 23};

// Qt's red: problem markers (names of unusable presets, failed device rows,
// level and state drawing of the controller).
inline constexpr QColor styleRed{255, 0, 0};
// Marked rows of the dynamic filter table and the developer EQ table
// (HSV 37, 5, 235).
extern const QColor lightRowBackground;
// What needs the user's attention on the preset overview page.
inline constexpr QColor attentionColour{170, 0, 90};
extern const QString attentionStyleSheet;
// Header buttons of the collapsible section widget.
extern const QString sectionButtonStyleSheet;
// Translucent panels over plots (the curve panel, busy overlays such as the
// measurement clean-up's).
extern const QString overlayStyleSheet;
// The phase plot's control panel.
extern const QString plotControlStyleSheet;
// Added to the application style sheet by the designer window.
extern const QString developerWindowStyleSheet;
// Text and label background of the curve plots' picker.
inline constexpr QColor pickerTextColour = complementWhite;
inline constexpr QColor pickerBackgroundColour{0, 0, 0, 180};

// The signal-flow diagram: the input's link colour (the total curve pen of
// input 0), outlines and labels, the background, the element shades (vertical
// gradients of half-height 20 for normal, highlighted and active elements, a
// solid one for disabled elements) and the preview brushes of routing states.
extern const QPen totalInputCurvePen;
extern const QPen lightOutlinePen;
extern const QBrush signalFlowBackgroundBrush;
extern const QBrush elementBrush;
extern const QBrush elementHighlightBrush;
extern const QBrush elementActiveBrush;
extern const QBrush elementDisabledBrush;
extern const QColor elementOutlineColour;
extern const QColor elementHighlightOutlineColour;
extern const QColor elementActiveOutlineColour;
extern const QColor elementTextColour;
extern const QBrush previewCustomBrush;
extern const QBrush previewCustomLightBrush;
extern const QBrush previewOnBrush;
extern const QBrush previewOnLightBrush;
extern const QBrush previewOffBrush;

// Solid brushes of the controller window's tabs and meters.
extern const QBrush alt1Brush;
extern const QBrush alt2Brush;
extern const QBrush styleRedBrush;

// A linear gradient from (0, -halfHeight), first colour, to (0, halfHeight),
// second colour: the shade of an item drawn around its own origin.
QBrush verticalGradientBrush(const QColor &top, const QColor &bottom, qreal halfHeight);
