// Turning one simulated spectrum into the curves the plots draw: levels and
// phases of 8193 bins, the group delay from them, and the reduction of a
// mapped curve to what its pixel columns show. The plain loop (std::atan2 per
// bin) and the two-pass column scan are the straightforward forms that the
// library functions must match point for point; they run in the same binary
// for comparison.
#include "../tests/widgets/plot/twopasscolumnscan.h"
#include "curvedecimation.h"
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


// The level curve on a 1400 pixel wide logarithmic axis from 20 Hz to
// 20 kHz, 400 pixels high, as the amplitude plot maps it.
QPolygonF mappedLevels()
{
    const MagnitudePhaseCurves curves = sampledToMagnitudePhase(spectrum());
    QPolygonF points;
    for (int i = 1; i < binCount; ++i)
        points.append(QPointF(1400 * std::log10(curves.frequencies[i] / 20) / 3, 400 - 4 * (curves.levels[i] - 60)));
    return points;
}

void BM_KeepColumnExtremes(benchmark::State &state)
{
    const QPolygonF points = mappedLevels();
    for (auto _ : state)
        benchmark::DoNotOptimize(CurveDecimation::keepColumnExtremes(points));
    state.counters["points"] = points.size();
}
BENCHMARK(BM_KeepColumnExtremes)->Unit(benchmark::kMicrosecond);

void BM_KeepColumnExtremesInTwoPasses(benchmark::State &state)
{
    const QPolygonF points = mappedLevels();
    for (auto _ : state)
        benchmark::DoNotOptimize(TwoPassColumnScan::keepColumnExtremes(points));
    state.counters["points"] = points.size();
}
BENCHMARK(BM_KeepColumnExtremesInTwoPasses)->Unit(benchmark::kMicrosecond);

void BM_JoinStraightStretches(benchmark::State &state)
{
    const QPolygonF points = CurveDecimation::keepColumnExtremes(mappedLevels());
    for (auto _ : state)
        benchmark::DoNotOptimize(CurveDecimation::joinStraightStretches(points, 0.5));
    state.counters["points"] = points.size();
}
BENCHMARK(BM_JoinStraightStretches)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
