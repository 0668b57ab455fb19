#include "curvemath.h"

#include <cfloat>
#include <cmath>
#include <complex>

namespace {

constexpr double splReference = 0.00002;        // Pa, 0 dB SPL
constexpr double degree = 0.017453292519943295;  // rad

// The smallest normal double keeps log10 finite for a zero value.
double splLevel(double magnitude)
{
    return 20.0 * std::log10((magnitude + DBL_MIN) / splReference);
}

double phaseDegrees(const std::complex<double> &h)
{
    return std::atan2(h.imag(), h.real()) / degree;
}

template<typename Value, typename LevelOf>
MagnitudePhaseCurves gridCurves(const QVector<Value> &values, const QVector<double> &frequencies,
                                LevelOf levelOf)
{
    // Both vectors have one length by construction; keep inside the shorter.
    const int n = std::min(values.size(), frequencies.size());
    MagnitudePhaseCurves curves;
    curves.frequencies = frequencies.mid(0, n);
    curves.levels.resize(n);
    curves.phases.resize(n);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> h(values[i]);
        curves.levels[i] = levelOf(std::abs(h));
        curves.phases[i] = phaseDegrees(h);
    }
    return curves;
}

} // namespace

MagnitudePhaseCurves sampledToMagnitudePhase(const SampledResult &curve)
{
    const ZevAlgo::SamplingMetaData &sampling = curve.second;
    const int n = curve.first.size();
    const double binSpacing = sampling.angularStep / (2.0 * M_PI);
    QVector<double> frequencies(n);
    for (int i = 0; i < n; ++i)
        frequencies[i] = i * binSpacing;

    MagnitudePhaseCurves curves = gridCurves(curve.first, frequencies, splLevel);

    const double t = sampling.timeOffset;
    if (std::abs(t) * 1e12 > 0.0) {
        // A time advance of t ms turns the phase by 360 f t / 1000 degrees.
        // fmod keeps the sign of the sum, so a negative sum lands in
        // (-540, -180].
        for (int i = 0; i < n; ++i)
            curves.phases[i] = std::fmod(0.36 * curves.frequencies[i] * t + curves.phases[i] + 180.0, 360.0) - 180.0;
    }
    if (n >= 2)
        curves.frequencies[0] = curves.frequencies[1] / 100.0;
    return curves;
}

MagnitudePhaseCurves responseToSplPhase(const GridResult &curve)
{
    return gridCurves(curve.first, curve.second, splLevel);
}

MagnitudePhaseCurves responseToGainPhase(const GridResult &curve)
{
    return gridCurves(curve.first, curve.second, [](double magnitude) { return 20.0 * std::log10(magnitude); });
}

QPair<QVector<double>, QVector<double>> groupDelayFromPhase(const MagnitudePhaseCurves &curves)
{
    const QVector<double> &f = curves.frequencies;
    const QVector<double> &phase = curves.phases;
    const int n = std::min(f.size(), phase.size());
    QVector<double> delays;
    QVector<double> midpoints;
    if (n < 2)
        return {delays, midpoints};
    delays.reserve(n - 1);
    midpoints.reserve(n - 1);
    for (int i = 1; i < n; ++i) {
        double step = phase[i] - phase[i - 1];
        if (step > 90.0)
            step -= 360.0;
        else if (step < -270.0)
            step += 360.0;
        // tau = -d(phi)/d(omega): degrees over Hz, turned into ms.
        delays.append(-1000.0 * step / ((f[i] - f[i - 1]) * 360.0));
        midpoints.append((f[i - 1] + f[i]) / 2.0);
    }
    return {delays, midpoints};
}
