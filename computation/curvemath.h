#ifndef CURVEMATH_H
#define CURVEMATH_H

#include "samplingmetadata.h"

#include <QPair>
#include <QVector>

// A curve as the plots draw it; the three vectors have the same length.
struct MagnitudePhaseCurves
{
    QVector<double> frequencies;  // Hz
    QVector<double> levels;       // dB SPL re 20 uPa, or dB gain
    QVector<double> phases;       // degrees
};

// Levels in dB SPL of a sampled curve (values in Pa). A non-zero time offset
// (ms) turns the phases as a time advance of that much would and wraps them;
// bin 0 (0 Hz) is moved to a hundredth of bin 1 so that a logarithmic axis can
// draw it.
MagnitudePhaseCurves sampledToMagnitudePhase(const SampledResult &curve);
// Levels in dB SPL of an acoustic curve on a frequency grid.
MagnitudePhaseCurves responseToSplPhase(const GridResult &curve);
// Levels in dB gain of a filter curve on a frequency grid (-inf for a zero).
MagnitudePhaseCurves responseToGainPhase(const GridResult &curve);

// Group delays in ms, by finite differences of neighbouring phases, and the
// frequencies (Hz) midway between them where they hold: n - 1 points for n.
// A phase step is unwrapped into (-270, 90] degrees.
QPair<QVector<double>, QVector<double>> groupDelayFromPhase(const MagnitudePhaseCurves &curves);

#endif // CURVEMATH_H
