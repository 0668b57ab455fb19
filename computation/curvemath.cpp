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

// Levels and phases of sampled curves, bit for bit those of std::log and
// std::atan2, at a fraction of their cost where the processor has 256-bit
// vectors and fused multiply-add. The plots map these numbers to pixels, so
// any difference could move a point.
//
// The vector paths evaluate the function in double-double arithmetic,
// accurate to about 2^-64 relative, and keep their rounding only where every
// value within 2^-57 of it rounds to the same double (rounding to nearest is
// monotonic, so checking both ends of that band suffices). The rest, a few
// percent and every zero, infinity and NaN, are left to the library. The
// library rounds to nearest except within a hair of a halfway point (log:
// 0.52 ulp at most; atan2: never beyond 2^-58 relative in tens of millions
// of trials), so both agree wherever a vector path decides.
#ifdef SORVANE_WIDE_VECTORS

constexpr int lanes = 4;
using Doubles = double __attribute__((vector_size(8 * lanes)));
using Floats = float __attribute__((vector_size(4 * lanes)));
using Ints = int __attribute__((vector_size(4 * lanes)));
// Lane masks and 64-bit integers, as comparisons of Doubles give them.
using Longs = decltype(Doubles{} < Doubles{});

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

// log v for the levels: v = 2^e m, with m in [0.75, 1.5) and c the middle
// of m's 128th of an octave, log v = e ln 2 - log(1 / c) + log1p(m / c - 1)
// with |m / c - 1| < 2^-8. Levels near 0 dB SPL (e = 0) would lose too much
// to cancellation; std::log takes those.
alignas(64) const double reciprocalOfCentre[128] = {
    0x1.fe01fe01fe020p-1, 0x1.fa11caa01fa12p-1, 0x1.f6310aca0dbb5p-1,
    0x1.f25f644230ab5p-1, 0x1.ee9c7f8458e02p-1, 0x1.eae807aba01ebp-1,
    0x1.e741aa59750e4p-1, 0x1.e3a9179dc1a73p-1, 0x1.e01e01e01e01ep-1,
    0x1.dca01dca01dcap-1, 0x1.d92f2231e7f8ap-1, 0x1.d5cac807572b2p-1,
    0x1.d272ca3fc5b1ap-1, 0x1.cf26e5c44bfc6p-1, 0x1.cbe6d9601cbe7p-1,
    0x1.c8b265afb8a42p-1, 0x1.c5894d10d4986p-1, 0x1.c26b5392ea01cp-1,
    0x1.bf583ee868d8bp-1, 0x1.bc4fd65883e7bp-1, 0x1.b951e2b18ff23p-1,
    0x1.b65e2e3beee05p-1, 0x1.b37484ad806cep-1, 0x1.b094b31d922a4p-1,
    0x1.adbe87f94905ep-1, 0x1.aaf1d2f87ebfdp-1, 0x1.a82e65130e159p-1,
    0x1.a574107688a4ap-1, 0x1.a2c2a87c51ca0p-1, 0x1.a01a01a01a01ap-1,
    0x1.9d79f176b682dp-1, 0x1.9ae24ea5510dap-1, 0x1.9852f0d8ec0ffp-1,
    0x1.95cbb0be377aep-1, 0x1.934c67f9b2ce6p-1, 0x1.90d4f120190d5p-1,
    0x1.8e6527af1373fp-1, 0x1.8bfce8062ff3ap-1, 0x1.899c0f601899cp-1,
    0x1.87427bcc092b9p-1, 0x1.84f00c2780614p-1, 0x1.82a4a0182a4a0p-1,
    0x1.8060180601806p-1, 0x1.7e225515a4f1dp-1, 0x1.7beb3922e017cp-1,
    0x1.79baa6bb6398bp-1, 0x1.77908119ac60dp-1, 0x1.756cac201756dp-1,
    0x1.734f0c541fe8dp-1, 0x1.713786d9c7c09p-1, 0x1.6f26016f26017p-1,
    0x1.6d1a62681c861p-1, 0x1.6b1490aa31a3dp-1, 0x1.691473a88d0c0p-1,
    0x1.6719f3601671ap-1, 0x1.6524f853b4aa3p-1, 0x1.63356b88ac0dep-1,
    0x1.614b36831ae94p-1, 0x1.5f66434292dfcp-1, 0x1.5d867c3ece2a5p-1,
    0x1.5babcc647fa91p-1, 0x1.59d61f123ccaap-1, 0x1.5805601580560p-1,
    0x1.56397ba7c52e2p-1, 0x1.54725e6bb82fep+0, 0x1.52aff56a8054bp+0,
    0x1.50f22e111c4c5p+0, 0x1.4f38f62dd4c9bp+0, 0x1.4d843bedc2c4cp+0,
    0x1.4bd3edda68fe1p+0, 0x1.4a27fad76014ap+0, 0x1.4880522014880p+0,
    0x1.46dce34596066p+0, 0x1.453d9e2c776cap+0, 0x1.43a2730abee4dp+0,
    0x1.420b5265e5951p+0, 0x1.40782d10e6566p+0, 0x1.3ee8f42a5af07p+0,
    0x1.3d5d991aa75c6p+0, 0x1.3bd60d9232955p+0, 0x1.3a524387ac822p+0,
    0x1.38d22d366088ep+0, 0x1.3755bd1c945eep+0, 0x1.35dce5f9f2af8p+0,
    0x1.34679ace01346p+0, 0x1.32f5ced6a1dfap+0, 0x1.3187758e9ebb6p+0,
    0x1.301c82ac40260p+0, 0x1.2eb4ea1fed14bp+0, 0x1.2d50a012d50a0p+0,
    0x1.2bef98e5a3711p+0, 0x1.2a91c92f3c105p+0, 0x1.293725bb804a5p+0,
    0x1.27dfa38a1ce4dp+0, 0x1.268b37cd60127p+0, 0x1.2539d7e9177b2p+0,
    0x1.23eb79717605bp+0, 0x1.22a0122a0122ap+0, 0x1.21579804855e6p+0,
    0x1.2012012012012p+0, 0x1.1ecf43c7fb84cp+0, 0x1.1d8f5672e4abdp+0,
    0x1.1c522fc1ce059p+0, 0x1.1b17c67f2bae3p+0, 0x1.19e0119e0119ep+0,
    0x1.18ab083902bdbp+0, 0x1.1778a191bd684p+0, 0x1.1648d50fc3201p+0,
    0x1.151b9a3fdd5c9p+0, 0x1.13f0e8d344724p+0, 0x1.12c8b89edc0acp+0,
    0x1.11a3019a74826p+0, 0x1.107fbbe011080p+0, 0x1.0f5edfab325a2p+0,
    0x1.0e40655826011p+0, 0x1.0d24456359e3ap+0, 0x1.0c0a7868b4171p+0,
    0x1.0af2f722eecb5p+0, 0x1.09ddba6af8360p+0, 0x1.08cabb37565e2p+0,
    0x1.07b9f29b8eae2p+0, 0x1.06ab59c7912fbp+0, 0x1.059eea0727586p+0,
    0x1.04949cc1664c5p+0, 0x1.038c6b78247fcp+0, 0x1.02864fc7729e9p+0,
    0x1.0182436517a37p+0, 0x1.0080402010080p+0,
};
// -log(reciprocalOfCentre) as two doubles.
alignas(64) const double logOfCentreHi[128] = {
    0x1.ff00aa2b10ba0p-9, 0x1.7dc475f810a69p-7, 0x1.3cea44346a584p-6,
    0x1.b9fc027af919ap-6, 0x1.1b0d98923d97fp-5, 0x1.58a5bafc8e4d3p-5,
    0x1.95c830ec8e3f2p-5, 0x1.d276b8adb0b56p-5, 0x1.075983598e471p-4,
    0x1.253f62f0a1417p-4, 0x1.42edcbea646eep-4, 0x1.60658a93750c4p-4,
    0x1.7da766d7b12d0p-4, 0x1.9ab42462033aep-4, 0x1.b78c82bb0eda0p-4,
    0x1.d4313d66cb35dp-4, 0x1.f0a30c01162a4p-4, 0x1.0671512ca596fp-3,
    0x1.14785846742acp-3, 0x1.2266f190a5acdp-3, 0x1.303d718e47fd5p-3,
    0x1.3dfc2b0ecc62ap-3, 0x1.4ba36f39a55e5p-3, 0x1.59338d9982085p-3,
    0x1.66acd4272ad51p-3, 0x1.740f8f54037a3p-3, 0x1.815c0a14357e9p-3,
    0x1.8e928de886d41p-3, 0x1.9bb362e7dfb85p-3, 0x1.a8becfc882f19p-3,
    0x1.b5b519e8fb5a6p-3, 0x1.c2968558c18c2p-3, 0x1.cf6354e09c5ddp-3,
    0x1.dc1bca0abec7bp-3, 0x1.e8c0252aa5a60p-3, 0x1.f550a564b7b37p-3,
    0x1.00e6c45ad501dp-2, 0x1.071b85fcd590dp-2, 0x1.0d46b579ab74bp-2,
    0x1.136870293a8b0p-2, 0x1.1980d2dd4236fp-2, 0x1.1f8ff9e48a2f3p-2,
    0x1.2596010df763ap-2, 0x1.2b9303ab89d25p-2, 0x1.31871c9544185p-2,
    0x1.3772662bfd85cp-2, 0x1.3d54fa5c1f710p-2, 0x1.432ef2a04e813p-2,
    0x1.49006804009d0p-2, 0x1.4ec9732600269p-2, 0x1.548a2c3add263p-2,
    0x1.5a42ab0f4cfe2p-2, 0x1.5ff3070a793d4p-2, 0x1.659b57303e1f2p-2,
    0x1.6b3bb2235943dp-2, 0x1.70d42e2789236p-2, 0x1.7664e1239dbcfp-2,
    0x1.7bede0a37afbfp-2, 0x1.816f41da0d495p-2, 0x1.86e919a330ba1p-2,
    0x1.8c5b7c858b48bp-2, 0x1.91c67eb45a83ep-2, 0x1.972a341135159p-2,
    0x1.9c86b02dc0862p-2, -0x1.23ec5991eba49p-2, -0x1.1e9e1678899f5p-2,
    -0x1.1956d3b9bc2f9p-2, -0x1.14167ef367784p-2, -0x1.0edd060b78082p-2,
    -0x1.09aa572e6c6d4p-2, -0x1.047e60cde83b7p-2, -0x1.feb2233ea07cbp-3,
    -0x1.f474b134df228p-3, -0x1.ea4449f04aaf5p-3, -0x1.e020cc6235ab5p-3,
    -0x1.d60a17f903514p-3, -0x1.cc000c9db3c52p-3, -0x1.c2028ab17f9b5p-3,
    -0x1.b811730b823d4p-3, -0x1.ae2ca6f672bd8p-3, -0x1.a454082e6ab03p-3,
    -0x1.9a8778debaa3ap-3, -0x1.90c6db9fcbcdbp-3, -0x1.871213750e994p-3,
    -0x1.7d6903caf5acdp-3, -0x1.73cb9074fd14dp-3, -0x1.6a399dabbd383p-3,
    -0x1.60b3100b09474p-3, -0x1.5737cc9018cddp-3, -0x1.4dc7b897bc1c7p-3,
    -0x1.4462b9dc9b3dcp-3, -0x1.3b08b6757f2a7p-3, -0x1.31b994d3a4f86p-3,
    -0x1.28753bc11aba2p-3, -0x1.1f3b925f25d44p-3, -0x1.160c8024b27b0p-3,
    -0x1.0ce7ecdccc28bp-3, -0x1.03cdc0a51ec0dp-3, -0x1.f57bc7d9005dbp-4,
    -0x1.e3707ee30487bp-4, -0x1.d179788219362p-4, -0x1.bf968769fca18p-4,
    -0x1.adc77ee5aea8ep-4, -0x1.9c0c32d4d254dp-4, -0x1.8a6477a91dc29p-4,
    -0x1.78d02263d82d7p-4, -0x1.674f089365a78p-4, -0x1.55e10050e0382p-4,
    -0x1.4485e03dbdfb0p-4, -0x1.333d7f8183f4ap-4, -0x1.2207b5c7854a1p-4,
    -0x1.10e45b3cae829p-4, -0x1.ffa6911ab9309p-5, -0x1.dda8adc67ee59p-5,
    -0x1.bbcebfc68f424p-5, -0x1.9a187b573de81p-5, -0x1.788595a3577c8p-5,
    -0x1.5715c4c03cee1p-5, -0x1.35c8bfaa13069p-5, -0x1.149e3e4005a8dp-5,
    -0x1.e72bf2813ce6ap-6, -0x1.a55f548c5c427p-6, -0x1.63d6178690bbep-6,
    -0x1.228fb1fea2e0ap-6, -0x1.c317384c75f0dp-7, -0x1.41929f968330cp-7,
    -0x1.8121214586b02p-8, -0x1.0040155d5881ep-9,
};
alignas(64) const double logOfCentreLo[128] = {
    0x1.2821ad5a6d357p-63, 0x1.74944bc161072p-61, -0x1.865ad48159d00p-61,
    -0x1.90ae69229dc86p-60, -0x1.74d7444dd6241p-59, -0x1.cab8569c56e40p-64,
    0x1.eb41d00a417e9p-60, 0x1.078f14c95ff53p-59, 0x1.006d2999e22dcp-58,
    0x1.1f6d34e01d981p-61, -0x1.511583653349bp-58, -0x1.f108b1d8436d3p-59,
    0x1.a2240644d7da2p-59, -0x1.a099e1c184e8ep-59, -0x1.3ef0e61f9b03cp-58,
    0x1.b90dd951d90fap-58, 0x1.8be64b8b7759bp-59, -0x1.2f39b81479b67p-58,
    0x1.94409f1d3f83ap-60, -0x1.dab840e7f6177p-57, -0x1.b5ae71f658247p-57,
    0x1.ba62b8c13f7f4p-57, -0x1.f767e433c98aap-57, 0x1.8d16eaaba9419p-57,
    -0x1.9201c9c3d5165p-59, 0x1.6d9bf9d57b326p-58, 0x1.141b7f8c5fa9ep-58,
    0x1.2589eb96a6240p-59, -0x1.51439c1ff83e7p-58, -0x1.a8c37918c39ebp-58,
    -0x1.d5d8023e61e5fp-57, 0x1.6108e3ae024acp-60, 0x1.339a07d55b696p-57,
    0x1.c698a33316dfbp-58, -0x1.dc074737f9135p-60, -0x1.13a09202fe73dp-57,
    -0x1.3b9568ff6feadp-57, 0x1.08b83fcbdef40p-57, 0x1.21f640e1e5ec9p-56,
    0x1.86cc531dba494p-57, -0x1.02c2e4f1b2eb9p-56, -0x1.93fbf3418960dp-57,
    -0x1.9eed8ae0ebd3cp-59, -0x1.85ad7f614ab51p-58, -0x1.ea3598981366fp-57,
    0x1.02a7589fba088p-57, 0x1.53668e578d9cdp-58, -0x1.83262e2b59206p-57,
    -0x1.bff0d07c5df6dp-59, -0x1.1aa87d977dc5ep-56, -0x1.58ce7bf1846eep-56,
    -0x1.c6bcb7dee9a3dp-56, -0x1.063077d7e37b7p-56, 0x1.db0af8efb83c7p-62,
    0x1.957a93326784dp-56, 0x1.ee99bf7143954p-56, -0x1.d6d5d64f5daf8p-57,
    -0x1.6783cb9801a5bp-56, 0x1.76dc35fb48fe4p-56, -0x1.700c9d2029045p-56,
    0x1.d754b0205fa6cp-56, 0x1.5e3ea3b96a3dfp-57, -0x1.5a3f62db48f27p-56,
    0x1.7e81149622bdfp-56, -0x1.76eba35bbf0dfp-61, -0x1.64b0dd2687939p-58,
    -0x1.0e75a3542856fp-58, -0x1.ef824daaf53e9p-56, -0x1.2d4b610d7d4f5p-57,
    -0x1.f9e17343426a9p-56, -0x1.08869cbf9e344p-56, -0x1.8de00938b4c30p-61,
    0x1.9f1df7b5daab7p-60, 0x1.f33919ab94074p-57, 0x1.f0adb91423f18p-57,
    0x1.50df841a71b7ap-57, -0x1.67a2a8500729ep-58, -0x1.c11aa3853a5f0p-57,
    0x1.d7c46328983c6p-58, 0x1.a4a356155f779p-57, 0x1.e0df823a3cb3dp-58,
    -0x1.28fbfb0e3f0fcp-58, 0x1.357718d7ca4cfp-58, 0x1.a97a0ca115d60p-57,
    0x1.0b17c301d6e14p-57, 0x1.721a000b4cf01p-57, -0x1.76332bd4b341fp-57,
    -0x1.526cee0fd7f4ap-57, 0x1.00b28ef013c72p-57, -0x1.b60ae1ff0e82ep-59,
    0x1.85388d830c709p-59, -0x1.5e1ad9be0a4cdp-57, 0x1.1238b5efe0665p-57,
    0x1.7394d9fa33313p-57, -0x1.08b27be4e6b15p-57, 0x1.355bfd870afebp-59,
    -0x1.1b57fea88da98p-59, -0x1.19e2d3f8b7d10p-57, 0x1.d361574fb24e2p-58,
    -0x1.9399d9aaf3b33p-59, 0x1.b12841044a96cp-58, 0x1.06e4fb7af9c69p-58,
    -0x1.d7d8f39bee658p-58, 0x1.627a0e199f569p-58, 0x1.3d4190a482421p-58,
    -0x1.cbca5b4fdb87ep-58, -0x1.ca64e9980e048p-59, -0x1.9a0629e3973e4p-58,
    -0x1.3ba349aadbc6dp-58, 0x1.adaa06e211e9ep-59, -0x1.b3f0431efb154p-58,
    -0x1.9b5ed72e6d974p-58, 0x1.cd9f1f95c2ef1p-59, 0x1.31936790bb3b2p-59,
    0x1.cd1862f854848p-59, -0x1.b13b26f298a6ap-64, -0x1.2f7c4c5b3c8bdp-62,
    -0x1.5101dc4ebf91fp-59, 0x1.50830a65543a8p-63, 0x1.a9a4168fcebebp-60,
    0x1.8a4bba6a354fap-60, -0x1.f60d2fc36a0d9p-61, 0x1.18ed4d357c9dcp-60,
    -0x1.3284991fe3d5cp-61, -0x1.806208c04c21fp-61, -0x1.3aae809b43dd0p-61,
    0x1.c7d68c0d910f2p-62, 0x1.8f98e1113f503p-65,
};
// ln 2 with 42 significant bits, so that e ln2Hi is exact, and the rest.
constexpr double ln2Hi = 0x1.62e42fefa3800p-1;
constexpr double ln2Lo = 0x1.ef35793c76730p-45;

// Writes the levels of values [0, lanes * blocks) to `levels`, NaN where
// std::log has to decide.
[[gnu::target("avx2,fma")]] void decidedLevels(const std::complex<float> *values, int blocks, double *levels)
{
    const float *w = reinterpret_cast<const float *>(values);
    const Longs unitExponent = Longs{} + (1LL << 52);
    const Longs exponentMask = unitExponent * 0x7ff;
    for (int b = 0; b < blocks; ++b, w += 2 * lanes) {
        Doubles re;
        Doubles im;
        for (int j = 0; j < lanes; ++j) {
            re[j] = w[2 * j];
            im[j] = w[2 * j + 1];
        }
        const Doubles v = (Doubles(_mm256_sqrt_pd(__m256d(re * re + im * im))) + DBL_MIN) / splReference;
        Longs bits;
        std::memcpy(&bits, &v, sizeof bits);
        const Longs index = (bits >> 45) & 127;
        const Longs upper = index >= 64;  // m in [0.75, 1): one octave up
        const Longs exponent = ((bits & exponentMask) >> 52) - 1023 - upper;
        Longs fractionBits = (bits & (unitExponent - 1)) | unitExponent * 0x3ff;
        fractionBits -= upper & unitExponent;
        Doubles m;
        std::memcpy(&m, &fractionBits, sizeof m);
        Doubles inverse;
        Doubles logCHi;
        Doubles logCLo;
        Doubles e;
        for (int j = 0; j < lanes; ++j) {
            inverse[j] = reciprocalOfCentre[index[j]];
            logCHi[j] = logOfCentreHi[index[j]];
            logCLo[j] = logOfCentreLo[index[j]];
            e[j] = double(exponent[j]);
        }
        // r = m / c - 1 exactly as rHi + rLo.
        const Doubles product = m * inverse;
        const Doubles rLo = Doubles(_mm256_fmsub_pd(__m256d(m), __m256d(inverse), __m256d(product)));
        const Doubles rHi = product - 1.0;
        // log1p(r) - r: its terms fall by 2^-8 each; up to r^8 they matter.
        const Doubles series =
            -1.0 / 2 + rHi * (1.0 / 3 + rHi * (-1.0 / 4 + rHi * (1.0 / 5 + rHi * (-1.0 / 6 + rHi * (1.0 / 7 - rHi / 8)))));
        const Doubles tail = rHi * rHi * series - rHi * rLo;
        Doubles hi;
        Doubles lo;
        twoSum(e * ln2Hi, logCHi, hi, lo);
        Doubles sum;
        Doubles sumError;
        twoSum(hi, rHi, sum, sumError);
        lo += sumError + (e * ln2Lo + logCLo + rLo + tail);
        const Doubles rounded = sum + lo;
        const Doubles band = (sum < 0.0 ? -sum : sum) * 0x1p-57;
        const Longs ordinary = (v >= DBL_MIN) & (v <= std::numeric_limits<double>::max()) & (exponent != 0);
        const Longs decided = ordinary & (sum + (lo + band) == rounded) & (sum + (lo - band) == rounded);
        const Doubles result = decided ? decibelsPerNeper * rounded : splat(std::numeric_limits<double>::quiet_NaN());
        std::memcpy(levels + lanes * b, &result, sizeof result);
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

// Levels of single-precision values in dB SPL, each splLevel of its
// magnitude, bit for bit.
void splLevels(const std::complex<float> *values, int n, double *levels)
{
    // Squares of floats are exact in double and cannot overflow, so the
    // square root of their sum is what hypot gives, without its care.
    const auto levelOf = [](std::complex<float> value) {
        const double re = value.real();
        const double im = value.imag();
        return splLevel(std::sqrt(re * re + im * im));
    };
    int decidedUpTo = 0;
#ifdef SORVANE_WIDE_VECTORS
    if (hasWideVectors()) {
        decidedLevels(values, n / lanes, levels);
        decidedUpTo = n / lanes * lanes;
    }
#endif
    for (int i = 0; i < decidedUpTo; ++i) {
        if (std::isnan(levels[i]))
            levels[i] = levelOf(values[i]);
    }
    for (int i = decidedUpTo; i < n; ++i)
        levels[i] = levelOf(values[i]);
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
    splLevels(values, n, levels);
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
