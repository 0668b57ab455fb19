// The designer's response plots, drawn offscreen: new data for the amplitude
// plot, a changed phase offset redrawing stored totals, and the targets of a
// crossover page.
#include "../tests/orvdeveloper/plotfixtures.h"
#include "eqplot.h"
#include "phaseplot.h"
#include "phaseplotcontrol.h"
#include "targetfrplot.h"
#include "widgetbenchmain.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int curveCount = 8;
constexpr int pointCount = 8192;

// Bins 1 to 8192 of a 48 kHz spectrum, in Hz.
QVector<double> binFrequencies()
{
    QVector<double> f(pointCount);
    for (int i = 0; i < pointCount; ++i)
        f[i] = (i + 1) * 24000.0 / pointCount;
    return f;
}

// Eight curves as the plot group shows them for two outputs and the input.
QList<FullCurveId> eightKeys()
{
    using namespace PlotFixtures;
    return {outputCurve(CurveType::Measurement, 0), outputCurve(CurveType::Iir, 0),
            outputCurve(CurveType::Fir, 0),         outputCurve(CurveType::Net, 0),
            outputCurve(CurveType::Measurement, 1), outputCurve(CurveType::Fir, 1),
            outputCurve(CurveType::Net, 1),         inputCurve(CurveType::Net)};
}

// A wavy level around `base`, shifted by `phase` so that each pass is new data.
QVector<double> levels(double base, double phase)
{
    QVector<double> y(pointCount);
    for (int i = 0; i < pointCount; ++i)
        y[i] = base + 6 * std::sin(i * 0.003 + phase) + 2 * std::sin(i * 0.071);
    return y;
}

void BM_EqPlotNewDataAndRepaint(benchmark::State &state)
{
    EqPlot plot(nullptr);
    plot.resize(1200, 500);
    const QList<FullCurveId> keys = eightKeys();
    plot.createCurves(keys);
    plot.reloadRange();
    plot.show();
    const QVector<double> f = binFrequencies();
    QVector<QVector<double>> data[2];
    for (int pass = 0; pass < 2; ++pass) {
        for (const FullCurveId &id : keys)
            data[pass].append(levels(isFilterCurve(id) ? 0 : 90, pass * 1.3 + id.channelIndex));
    }
    int pass = 0;
    for (auto _ : state) {
        for (int k = 0; k < keys.size(); ++k)
            plot.setCurveData(keys.at(k), f, data[pass].at(k));
        benchmark::DoNotOptimize(plot.grab());
        pass = 1 - pass;
    }
    state.counters["points"] = curveCount * pointCount;
}
BENCHMARK(BM_EqPlotNewDataAndRepaint)->Unit(benchmark::kMillisecond);

void BM_PhaseOffsetRedrawsTotals(benchmark::State &state)
{
    PhasePlot plot;
    plot.resize(1200, 500);
    QList<FullCurveId> totals;
    for (int n = 0; n < curveCount; ++n)
        totals.append(PlotFixtures::outputCurve(CurveType::Net, n));
    plot.createCurves(totals);
    const QVector<double> f = binFrequencies();
    for (const FullCurveId &id : totals) {
        QVector<double> phase(pointCount);
        for (int i = 0; i < pointCount; ++i)
            phase[i] = std::fmod(-0.36 * f.at(i) * (2.0 + id.channelIndex * 0.1), 360.0) + 180.0;
        plot.setCurveData(id, f, phase);
    }
    plot.show();
    const double offsets[] = {2.0, 2.25};
    int pass = 0;
    for (auto _ : state) {
        plot.control()->setPhaseOffset(offsets[pass]);
        benchmark::DoNotOptimize(plot.grab());
        pass = 1 - pass;
    }
    state.counters["points"] = curveCount * pointCount;
}
BENCHMARK(BM_PhaseOffsetRedrawsTotals)->Unit(benchmark::kMillisecond);

// The crossover page hands six targets to the plot: three of a 3-way preset
// with overlap-compensated locks, and the same three again.
void BM_TargetFrPlotSixTargets(benchmark::State &state)
{
    const auto description = PlotFixtures::configDescription();
    const auto preset = PlotFixtures::threeWayPreset(description.get());
    QVector<ZevAlgo::ChannelCrossoverTarget> targets;
    for (int n = 0; n < 3; ++n)
        targets.append(Orv::crossoverTargetForOutput(preset.get(), n));
    TargetFrPlot plot;
    plot.resize(800, 400);
    plot.show();
    for (auto _ : state) {
        for (int n = 0; n < TargetFrPlot::curveCount; ++n)
            plot.setCurveFromFilter(n, &targets.at(n % 3));
        benchmark::DoNotOptimize(plot.grab());
    }
}
BENCHMARK(BM_TargetFrPlotSixTargets)->Unit(benchmark::kMillisecond);

} // namespace

SORVANE_WIDGET_BENCHMARK_MAIN()
