#pragma once

#include <QVector>

// Plot data as Qwt may take it: no value that is not finite. Qwt maps
// infinities and NaN to pixel coordinates it cannot clip, so a zero response
// (-inf dB) or a broken point would draw garbage across the canvas.
namespace FinitePlotSamples {

// Where an infinite value is drawn, in the plot's y units: far beyond every
// axis range the plots offer, so that the curve leaves the canvas there.
constexpr double plotFloor = -1.0e4;
constexpr double plotCeiling = 1.0e4;

// The first min(x.size(), y.size()) points, without those whose x or y is
// NaN or whose x is infinite; y = -inf becomes plotFloor, +inf plotCeiling.
// Data that is finite throughout is returned as it is (shared, not copied).
void makeFinite(QVector<double> &x, QVector<double> &y);

} // namespace FinitePlotSamples
