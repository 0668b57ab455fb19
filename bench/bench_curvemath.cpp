// Turning one simulated spectrum into the curves the plots draw: levels and
// phases of 8193 bins, and the group delay from them. The plain loop is the
// straightforward conversion with std::atan2 per bin, which the library
// function must match bit for bit; it runs in the same binary for comparison.
#include "curvemath.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <complex>

namespace {

constexpr int binCount = 8193;

// A wavy level around 90 dB SPL with a turning phase, as a loudspeaker's
// response on 48 kHz looks to the plots.
SampledResult spectrum()
{
    QVector<std::complex<float>> values(binCount);
    for (int i = 0; i < binCount; ++i) {
        const double db = 90 + 6 * std::sin(i * 0.003) + 2 * std::sin(i * 0.071);
        values[i] = std::polar(float(20e-6 * std::pow(10.0, db / 20)), float(-0.02 * i));
    }
    return SampledResult(values, ZevAlgo::SamplingMetaData(48000.0, binCount));
}

void BM_SampledToMagnitudePhase(benchmark::State &state)
{
    const SampledResult curve = spectrum();
    for (auto _ : state)
        benchmark::DoNotOptimize(sampledToMagnitudePhase(curve));
    state.counters["bins"] = binCount;
}
BENCHMARK(BM_SampledToMagnitudePhase)->Unit(benchmark::kMicrosecond);

// The same levels and phases, one std::atan2 and one std::log per bin (the
// library shares its frequency vector between curves, so it is left out).
void BM_SampledToMagnitudePhasePlainLoop(benchmark::State &state)
{
    const SampledResult curve = spectrum();
    for (auto _ : state) {
        MagnitudePhaseCurves curves;
        curves.levels.resize(binCount);
        curves.phases.resize(binCount);
        for (int i = 0; i < binCount; ++i) {
            const double re = curve.first[i].real();
            const double im = curve.first[i].imag();
            curves.levels[i] = 20.0 / M_LN10 * std::log((std::sqrt(re * re + im * im) + DBL_MIN) / 0.00002);
            curves.phases[i] = std::atan2(im, re) / 0.017453292519943295;
        }
        benchmark::DoNotOptimize(curves);
    }
    state.counters["bins"] = binCount;
}
BENCHMARK(BM_SampledToMagnitudePhasePlainLoop)->Unit(benchmark::kMicrosecond);

void BM_GroupDelayFromPhase(benchmark::State &state)
{
    const MagnitudePhaseCurves curves = sampledToMagnitudePhase(spectrum());
    for (auto _ : state)
        benchmark::DoNotOptimize(groupDelayFromPhase(curves));
    state.counters["bins"] = binCount;
}
BENCHMARK(BM_GroupDelayFromPhase)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
