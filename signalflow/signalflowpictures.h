#pragma once

#include "samplingmetadata.h"

#include <QPicture>

class QPainter;
class QPen;
class QPixmap;
class QRectF;
class QString;

// The small pictures shown inside signal-flow boxes. Every preview is a
// 65 x 30 picture with the bounding rectangle (0, 0, 65, 30); the icon
// picture has the pixmap's own rectangle. Pictures are drawn once per result
// and kept in the boxes. GUI thread only (they paint with the GUI's fonts).

// A response on the simulation's logarithmic grid (complex values and their
// frequencies in Hz, RoutingSimulation::gridResult) as a dark curve on a
// white rounded field: 20 Hz to 20 kHz logarithmic across, -20 to +20 dB up.
QPicture curvePreviewPicture(const GridResult &result);
// The label of a "limiter-type" value position: 0 "Simple" and 1 "2 Band" in
// green, 2 "Custom" in blue, 3 "Off" in red; any other value draws nothing
// visible.
QPicture limiterTypePicture(int limiterType);
// The crossover of an output: 0 no filter active (red "Off"), 1 and 2 FIR
// active ("FIR"), 3 IIR active ("IIR") on light green, 4 both (unlabelled,
// light blue); kinds 1 to 4 with the curve of the result, the labels of 1 to
// 3 dark and haloed over the curve. Other kinds leave the picture empty.
QPicture crossoverPicture(int kind, const GridResult &result);
// The pixmap as a picture, drawn at (0, 0).
QPicture pixmapPicture(const QPixmap &pixmap);

// The curve of the result in dB (20 log10 |H|) with `pen`: x from `rect`'s
// left (20 Hz) to its right (20 kHz) on a logarithmic scale, y from its
// bottom (-20 dB) to its top (+20 dB), clipped to `rect` shrunk by 3 on
// every side.
void drawCurvePreview(QPainter *painter, const GridResult &result, const QRectF &rect, const QPen &pen);
// A rounded field (radius 2) in the painter's pen and brush with the text
// centred on it in bold 11 pt Helvetica: white, or dark where that reads
// better on the brush's colour (the green fields).
void drawPreviewLabel(QPainter *painter, const QString &text, const QRectF &rect);
