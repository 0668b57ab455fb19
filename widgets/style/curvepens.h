#pragma once

#include <QBrush>
#include <QPen>

struct FullCurveId;

// Pens and fills of simulated response curves, chosen by the curve's key so
// that one output keeps one hue in every plot: hue 60 x output index + 37
// (37, 97, 157, 217, 277, 337 for outputs 0 to 5; taken modulo 360 beyond
// them, so that output 6 repeats output 0's hue), hue 37 for every input
// curve.

// The pen of the curve: width 2 for measurements and totals, 1 otherwise;
// dotted measurements, dashed IIR and EQ curves, dash-dotted FIR curves,
// solid totals; the default pen (black, 1 pixel) for pre-FIR curves and
// unknown types.
QPen curvePen(const FullCurveId &id);
// The pen of the total curve of output n: the colour of output n in the
// signal-flow diagram.
QPen outputCurvePen(int n);
// The one-pixel solid pen of the FIR window beside the taps.
QPen thinCurvePen(const FullCurveId &id);
// A translucent fill (alpha 40) for the filter curves (IIR, FIR, total
// filter, master and room EQ); no brush for every other type.
QBrush curveBrush(const FullCurveId &id);
