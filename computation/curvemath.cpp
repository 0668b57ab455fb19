#include "curvemath.h"

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

// The vector paths below use GCC's vector extensions and x86 intrinsics;
// elsewhere the plain loops run.
#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_WIDE_VECTORS 1
#include <immintrin.h>
#endif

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

// Phases of sampled curves, bit for bit those of std::atan2, in less time
// where the processor has 256-bit vectors and fused multiply-add. The plots
// map these numbers to pixels, so any difference could move a point.
//
// The vector path evaluates atan2 in double-double arithmetic, accurate to
// about 2^-64 relative, and keeps its rounding only where every value within
// 2^-57 of it rounds to the same double (rounding to nearest is monotonic, so
// checking both ends of that band suffices). The rest, about one value in
// ten and every zero, infinity and NaN, are left to std::atan2. The library
// rounds to nearest except within a hair of a halfway point (never beyond
// 2^-58 relative in tens of millions of trials), so both agree wherever the
// vector path decides.
#ifdef SORVANE_WIDE_VECTORS

constexpr int lanes = 4;
using Doubles = double __attribute__((vector_size(8 * lanes)));
using Floats = float __attribute__((vector_size(4 * lanes)));
using Ints = int __attribute__((vector_size(4 * lanes)));

[[gnu::always_inline, gnu::target("avx2,fma")]] inline Doubles splat(double v)
{
    return Doubles{} + v;
}

// atan(k / 64) for k = 0 to 64 as an unevaluated sum of two doubles.
alignas(64) const double atanOfSixtyFourthsHi[65] = {
    0x0.0p+0, 0x1.fff555bbb729bp-7, 0x1.ffd55bba97625p-6,
    0x1.7fb818430da2ap-5, 0x1.ff55bb72cfdeap-5, 0x1.3f59f0e7c559dp-4,
    0x1.7ee182602f10fp-4, 0x1.be39ebe6f07c3p-4, 0x1.fd5ba9aac2f6ep-4,
    0x1.1e1fafb043727p-3, 0x1.3d6eee8c6626cp-3, 0x1.5c9811e3ec26ap-3,
    0x1.7b97b4bce5b02p-3, 0x1.9a6a8e96c8626p-3, 0x1.b90d7529260a2p-3,
    0x1.d77d5df205736p-3, 0x1.f5b75f92c80ddp-3, 0x1.09dc597d86362p-2,
    0x1.18bf5a30bf178p-2, 0x1.278372057ef46p-2, 0x1.362773707ebccp-2,
    0x1.44aa436c2af0ap-2, 0x1.530ad9951cd4ap-2, 0x1.614840309cfe2p-2,
    0x1.6f61941e4def1p-2, 0x1.7d5604b63b3f7p-2, 0x1.8b24d394a1b25p-2,
    0x1.98cd5454d6b18p-2, 0x1.a64eec3cc23fdp-2, 0x1.b3a911da65c6cp-2,
    0x1.c0db4c94ec9f0p-2, 0x1.cde53432c1351p-2, 0x1.dac670561bb4fp-2,
    0x1.e77eb7f175a34p-2, 0x1.f40dd0b541418p-2, 0x1.0039c73c1a40cp-1,
    0x1.0657e94db30d0p-1, 0x1.0c6145b5b43dap-1, 0x1.1255d9bfbd2a9p-1,
    0x1.1835a88be7c13p-1, 0x1.1e00babdefeb4p-1, 0x1.23b71e2cc9e6ap-1,
    0x1.2958e59308e31p-1, 0x1.2ee628406cbcap-1, 0x1.345f01cce37bbp-1,
    0x1.39c391cd4171ap-1, 0x1.3f13fb89e96f4p-1, 0x1.445065b795b56p-1,
    0x1.4978fa3269ee1p-1, 0x1.4e8de5bb6ec04p-1, 0x1.538f57b89061fp-1,
    0x1.587d81f732fbbp-1, 0x1.5d58987169b18p-1, 0x1.6220d115d7b8ep-1,
    0x1.66d663923e087p-1, 0x1.6b798920b3d99p-1, 0x1.700a7c5784634p-1,
    0x1.748978fba8e0fp-1, 0x1.78f6bbd5d315ep-1, 0x1.7d528289fa093p-1,
    0x1.819d0b7158a4dp-1, 0x1.85d69576cc2c5p-1, 0x1.89ff5ff57f1f8p-1,
    0x1.8e17aa99cc05ep-1, 0x1.921fb54442d18p-1,
};
alignas(64) const double atanOfSixtyFourthsLo[65] = {
    0x0.0p+0, -0x1.220c39d4dff50p-61, -0x1.5ec431444912cp-60,
    -0x1.86ef8f794f105p-63, -0x1.c934d86d23f1dp-60, 0x1.ac4ce285df847p-58,
    -0x1.cfb654c0c3d98p-58, 0x1.f7b8f29a05987p-58, -0x1.cd37686760c17p-59,
    -0x1.b485914dacf8cp-59, 0x1.61a3b0ce9281bp-57, -0x1.054ab2c010f3dp-58,
    0x1.347b0b4f881cap-58, 0x1.cf601e7b4348ep-59, 0x1.17b10d2e0e5abp-61,
    0x1.c648d1534597ep-57, 0x1.8ab6e3cf7afbdp-57, 0x1.62e47390cb865p-56,
    0x1.30ca4748b1bf9p-57, -0x1.077cdd36dfc81p-56, -0x1.963a544b672d8p-57,
    -0x1.5d5e43c55b3bap-56, -0x1.2566480884082p-57, -0x1.a725715711f00p-56,
    -0x1.c63aae6f6e918p-56, 0x1.69c885c2b249ap-56, 0x1.b6d0ba3748fa8p-56,
    0x1.9e6c988fd0a77p-56, -0x1.24dec1b50b7ffp-56, 0x1.ae187b1ca5040p-56,
    -0x1.cc1ce70934c34p-56, -0x1.a2cfa4418f1adp-56, 0x1.a2b7f222f65e2p-56,
    0x1.0e53dc1bf3435p-56, -0x1.a3992dc382a23p-57, -0x1.b32c949c9d593p-55,
    -0x1.d5b495f6349e6p-56, 0x1.974fa13b5404fp-58, -0x1.2bdaee1c0ee35p-58,
    0x1.c621cec00c301p-55, -0x1.928df287a668fp-58, 0x1.c421c9f38224ep-57,
    -0x1.09e73b0c6c087p-56, 0x1.c5d5e9ff0cf8dp-55, 0x1.1021137c71102p-55,
    -0x1.2304331d8bf46p-55, 0x1.ecf8b492644f0p-56, -0x1.f76d0163f79c8p-56,
    0x1.2419a87f2a458p-56, 0x1.4a33dbeb3796cp-55, -0x1.1bb74abda520cp-55,
    -0x1.5e5c9d8c5a950p-56, 0x1.0028e4bc5e7cap-57, -0x1.2b785350ee8c1p-57,
    -0x1.6ea6febe8bbbap-56, -0x1.a80386188c50ep-55, -0x1.8c34d25aadef6p-56,
    0x1.7b2a6165884a1p-59, 0x1.406a089803740p-55, 0x1.560821e2f3aa9p-55,
    -0x1.bf76229d3b917p-56, 0x1.6b66e7fc8b8c3p-57, -0x1.55b9a5e177a1bp-55,
    -0x1.ec182ab042f61p-56, 0x1.1a62633145c07p-55,
};
constexpr double piHi = 0x1.921fb54442d18p+1;
constexpr double piLo = 0x1.1a62633145c07p-53;
constexpr double halfPiHi = 0x1.921fb54442d18p+0;
constexpr double halfPiLo = 0x1.1a62633145c07p-54;

// s + e == a + b exactly.
[[gnu::always_inline, gnu::target("avx2,fma")]] inline void twoSum(Doubles a, Doubles b, Doubles &s, Doubles &e)
{
    s = a + b;
    const Doubles bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// Writes the phases of values [0, lanes * blocks) to `phases`, NaN where
// std::atan2 has to decide.
[[gnu::target("avx2,fma")]] void decidedPhases(const std::complex<float> *values, int blocks, double *phases)
{
    const float *v = reinterpret_cast<const float *>(values);
    const Doubles largest = splat(std::numeric_limits<double>::max());
    for (int b = 0; b < blocks; ++b) {
        const float *w = v + 2 * lanes * b;
        Doubles x;
        Doubles y;
        for (int j = 0; j < lanes; ++j) {
            x[j] = w[2 * j];
            y[j] = w[2 * j + 1];
        }
        const Doubles ax = x < 0.0 ? -x : x;
        const Doubles ay = y < 0.0 ? -y : y;
        const auto ordinary = (ax > 0.0) & (ax <= largest) & (ay > 0.0) & (ay <= largest);
        // atan2 from atan(num / den) in [0, pi / 4]: pi / 2 minus it above
        // the diagonal, pi minus that for a negative x, negated for a
        // negative y.
        const auto steep = ay > ax;
        const Doubles num = ordinary ? (steep ? ax : ay) : splat(1.0);
        const Doubles den = ordinary ? (steep ? ay : ax) : splat(1.0);
        // atan(t) = atan(c) + atan(u), u = (t - c) / (1 + t c), with c the
        // nearest k / 64 to t, so that |u| <= 1/128. Both inputs have 24
        // significant bits and c at most 7, so n and d below are exact.
        const Floats roughly = __builtin_convertvector(num, Floats) / __builtin_convertvector(den, Floats);
        const Ints k = __builtin_convertvector(roughly * 64.0f + 0.5f, Ints);
        const Doubles c = __builtin_convertvector(k, Doubles) * (1.0 / 64.0);
        const Doubles n = num - c * den;
        const Doubles d = den + c * num;
        // u = uHi + uLo from the exact remainder n - uHi d, which a
        // reciprocal of d carries to 2^-52 of itself: one division instead of
        // two in a row on each value's path.
        const Doubles reciprocal = 1.0 / d;
        const Doubles uHi = n * reciprocal;
        const Doubles p = uHi * d;
        const Doubles pError = Doubles(_mm256_fmsub_pd(__m256d(uHi), __m256d(d), __m256d(p)));
        const Doubles uLo = ((n - p) - pError) * reciprocal;
        // The rest of atan(u)'s series is below 2^-15 of u; doubles carry it.
        const Doubles u2 = uHi * uHi;
        const Doubles tail = uHi * u2 * (-1.0 / 3.0 + u2 * (1.0 / 5.0 + u2 * (-1.0 / 7.0 + u2 * (1.0 / 9.0))));
        Doubles atanCHi;
        Doubles atanCLo;
        for (int j = 0; j < lanes; ++j) {
            atanCHi[j] = atanOfSixtyFourthsHi[k[j]];
            atanCLo[j] = atanOfSixtyFourthsLo[k[j]];
        }
        Doubles hi;
        Doubles lo;
        twoSum(atanCHi, uHi, hi, lo);
        lo += atanCLo + (uLo + tail);
        Doubles turnedHi;
        Doubles turnedLo;
        twoSum(splat(halfPiHi), -hi, turnedHi, turnedLo);
        turnedLo += halfPiLo - lo;
        hi = steep ? turnedHi : hi;
        lo = steep ? turnedLo : lo;
        twoSum(splat(piHi), -hi, turnedHi, turnedLo);
        turnedLo += piLo - lo;
        const auto left = x < 0.0;
        hi = left ? turnedHi : hi;
        lo = left ? turnedLo : lo;
        const Doubles rounded = hi + lo;
        const Doubles band = hi * 0x1p-57;
        const auto decided = ordinary & (hi + (lo + band) == rounded) & (hi + (lo - band) == rounded);
        const Doubles angle = y < 0.0 ? -rounded : rounded;
        const Doubles result = decided ? angle / degree : splat(std::numeric_limits<double>::quiet_NaN());
        std::memcpy(phases + lanes * b, &result, sizeof result);
    }
}

bool hasWideVectors()
{
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return supported;
}

#endif

void phasesInDegrees(const std::complex<float> *values, int n, double *phases)
{
    int decidedUpTo = 0;
#ifdef SORVANE_WIDE_VECTORS
    if (hasWideVectors()) {
        decidedPhases(values, n / lanes, phases);
        decidedUpTo = n / lanes * lanes;
    }
#endif
    for (int i = 0; i < decidedUpTo; ++i) {
        if (std::isnan(phases[i]))
            phases[i] = std::atan2(double(values[i].imag()), double(values[i].real())) / degree;
    }
    for (int i = decidedUpTo; i < n; ++i)
        phases[i] = std::atan2(double(values[i].imag()), double(values[i].real())) / degree;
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
    }
    phasesInDegrees(values, n, phases);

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
