#include "curvemath.h"

#include <cfloat>
#include <cmath>
#include <complex>

namespace {

constexpr double splReference = 0.00002;        // Pa, 0 dB SPL
constexpr double degree = 0.017453292519943295;  // rad

// 20 log10(x) as 20 / ln(10) ln(x): the natural logarithm is the cheaper
// of the two, and the product rounds only once more.
constexpr double decibelsPerNeper = 20.0 / M_LN10;

// The smallest normal double keeps the logarithm finite for a zero value.
double splLevel(double magnitude)
{
    return decibelsPerNeper * std::log((magnitude + DBL_MIN) / splReference);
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

// Curves of one simulation share their sampling. Handing each the same
// frequency vector (and the same midpoints for their group delays) lets the
// plots keep what they derive from it, such as the pixel columns of a
// logarithmic axis, across curves and results. Kept per thread: QVector's
// reference count is atomic, but these holders are not.
QVector<double> sharedBinFrequencies(double binSpacing, int n)
{
    thread_local QVector<double> last;
    thread_local double lastSpacing = 0.0;
    if (n > 0 && last.size() == n && lastSpacing == binSpacing)
        return last;
    QVector<double> frequencies(n);
    for (int i = 0; i < n; ++i)
        frequencies[i] = i * binSpacing;
    // A logarithmic axis cannot draw 0 Hz.
    if (n >= 2)
        frequencies[0] = frequencies[1] / 100.0;
    last = frequencies;
    lastSpacing = binSpacing;
    return frequencies;
}

// Midway between neighbours of the first n frequencies. Holding the source
// keeps its buffer alive, so an equal data pointer means the same values: a
// write to a shared vector detaches it first.
QVector<double> sharedMidpoints(const QVector<double> &frequencies, int n)
{
    thread_local QVector<double> lastSource;
    thread_local QVector<double> lastMidpoints;
    if (n == frequencies.size() && lastSource.constData() == frequencies.constData()
        && lastSource.size() == frequencies.size())
        return lastMidpoints;
    QVector<double> midpoints(n - 1);
    const double *f = frequencies.constData();
    for (int i = 1; i < n; ++i)
        midpoints[i - 1] = (f[i - 1] + f[i]) / 2.0;
    if (n == frequencies.size()) {
        lastSource = frequencies;
        lastMidpoints = midpoints;
    }
    return midpoints;
}

} // namespace

MagnitudePhaseCurves sampledToMagnitudePhase(const SampledResult &curve)
{
    const ZevAlgo::SamplingMetaData &sampling = curve.second;
    const int n = curve.first.size();
    const double binSpacing = sampling.angularStep / (2.0 * M_PI);
    MagnitudePhaseCurves curves;
    curves.frequencies = sharedBinFrequencies(binSpacing, n);
    curves.levels.resize(n);
    curves.phases.resize(n);
    const std::complex<float> *values = curve.first.constData();
    double *levels = curves.levels.data();
    double *phases = curves.phases.data();
    for (int i = 0; i < n; ++i) {
        // Squares of floats are exact in double and cannot overflow, so the
        // square root of their sum is what hypot gives, without its care.
        const double re = values[i].real();
        const double im = values[i].imag();
        levels[i] = splLevel(std::sqrt(re * re + im * im));
        phases[i] = std::atan2(im, re) / degree;
    }

    const double t = sampling.timeOffset;
    if (std::abs(t) * 1e12 > 0.0) {
        // A time advance of t ms turns the phase by 360 f t / 1000 degrees;
        // bin 0 lies at 0 Hz here, before it is moved for the axis.
        // fmod keeps the sign of the sum, so a negative sum lands in
        // (-540, -180].
        for (int i = 0; i < n; ++i)
            phases[i] = std::fmod(0.36 * (i * binSpacing) * t + phases[i] + 180.0, 360.0) - 180.0;
    }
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
    if (n < 2)
        return {};
    QVector<double> delays(n - 1);
    const double *fs = f.constData();
    const double *ps = phase.constData();
    double *out = delays.data();
    for (int i = 1; i < n; ++i) {
        double step = ps[i] - ps[i - 1];
        if (step > 90.0)
            step -= 360.0;
        else if (step < -270.0)
            step += 360.0;
        // tau = -d(phi)/d(omega): degrees over Hz, turned into ms.
        out[i - 1] = -1000.0 * step / ((fs[i] - fs[i - 1]) * 360.0);
    }
    return {delays, sharedMidpoints(f, n)};
}
