// The designer's curve panel over a scripted simulation, drawn offscreen:
// building the group with every curve of its four plots, and redrawing it
// after new results for all shown curves, for eight curves of two outputs
// and an input, and for every curve of one input and its three outputs.
#include "../tests/orvdeveloper/scriptedsimulation.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "plotgroupplot.h"
#include "widgetbenchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr int pointCount = 8192;

FullCurveId inputCurve(CurveType type)
{
    return FullCurveId(type, ChannelKind::Input, 0);
}

FullCurveId outputCurve(CurveType type, int n)
{
    return FullCurveId(type, ChannelKind::Output, n);
}

// 8192 bins of a 48 kHz spectrum: a wavy level around `base` dB SPL with a
// turning phase, shifted by `shift` so that each pass brings new data.
SampledResult spectrum(double base, double shift)
{
    const ZevAlgo::SamplingMetaData sampling(48000.0, pointCount);
    QVector<std::complex<float>> values(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        const double db = base + 6 * std::sin(i * 0.003 + shift) + 2 * std::sin(i * 0.071);
        const double pascal = 20e-6 * std::pow(10.0, db / 20);
        values[i] = std::polar(float(pascal), float(-0.02 * i + shift));
    }
    return SampledResult(values, sampling);
}

// Input 0 feeds outputs 0 to 2; every key answers sampled spectra of 8192
// points, two sets to alternate between.
struct Scene
{
    explicit Scene(const QList<FullCurveId> &shown)
        : keys(shown)
    {
        simulation.routing = {{0, {0, 1, 2}}};
        for (const FullCurveId &id : PlotGroup::allCurveIds()) {
            if (id.curveType != CurveType::ExtraCurve)
                simulation.addCurve(id, {CurveCalculator::SampledSpectrum});
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (const FullCurveId &id : shown)
                data[pass].append(spectrum(isFilterCurve(id) ? 94 : 90, pass * 1.3 + id.channelIndex));
        }
        simulation.completeAllSilently();
    }

    // New results for every shown key, announced as the simulation does.
    void deliver(int pass)
    {
        for (int k = 0; k < keys.size(); ++k) {
            simulation.curves[keys.at(k)].sampled = data[pass].at(k);
            emit simulation.resultCompleted(keys.at(k));
        }
    }

    ScriptedSimulation simulation;
    QList<FullCurveId> keys;
    QList<SampledResult> data[2];
};

void BM_PlotGroupBuild(benchmark::State &state)
{
    Scene scene({});
    for (auto _ : state) {
        PlotGroup group(&scene.simulation, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(group.allCurvesAvailable());
    }
    state.counters["curves"] = 4 * PlotGroup::allCurveIds().size();
}
BENCHMARK(BM_PlotGroupBuild)->Unit(benchmark::kMillisecond);

void redraw(benchmark::State &state, const QList<FullCurveId> &keys)
{
    Scene scene(keys);
    PlotGroup group(&scene.simulation, nullptr, nullptr, nullptr);
    group.control()->setCheckedCurves(QSet<FullCurveId>(keys.cbegin(), keys.cend()));
    group.resize(1400, 900);
    group.show();
    int pass = 0;
    for (auto _ : state) {
        scene.deliver(pass);
        benchmark::DoNotOptimize(group.grab());
        pass = 1 - pass;
    }
    state.counters["curves"] = keys.size();
    state.counters["points"] = keys.size() * pointCount;
}

void BM_PlotGroupRedrawEightCurves(benchmark::State &state)
{
    redraw(state, {inputCurve(CurveType::Net), inputCurve(CurveType::Sum), inputCurve(CurveType::MasterEq),
                   outputCurve(CurveType::Net, 0), outputCurve(CurveType::Fir, 0), outputCurve(CurveType::Net, 1),
                   outputCurve(CurveType::Fir, 1), outputCurve(CurveType::Net, 2)});
}
BENCHMARK(BM_PlotGroupRedrawEightCurves)->Unit(benchmark::kMillisecond);

void BM_PlotGroupRedrawEveryCurveOfOneInput(benchmark::State &state)
{
    QList<FullCurveId> keys;
    for (CurveType type : {CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net})
        keys.append(inputCurve(type));
    for (int n = 0; n < 3; ++n) {
        for (CurveType type :
             {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            keys.append(outputCurve(type, n));
    }
    redraw(state, keys);
}
BENCHMARK(BM_PlotGroupRedrawEveryCurveOfOneInput)->Unit(benchmark::kMillisecond);

QList<FullCurveId> eightCurves()
{
    return {inputCurve(CurveType::Net), inputCurve(CurveType::Sum), inputCurve(CurveType::MasterEq),
            outputCurve(CurveType::Net, 0), outputCurve(CurveType::Fir, 0), outputCurve(CurveType::Net, 1),
            outputCurve(CurveType::Fir, 1), outputCurve(CurveType::Net, 2)};
}

QList<FullCurveId> everyCurveOfOneInput()
{
    QList<FullCurveId> keys;
    for (CurveType type : {CurveType::Sum, CurveType::MasterEq, CurveType::RoomEq, CurveType::Net})
        keys.append(inputCurve(type));
    for (int n = 0; n < 3; ++n) {
        for (CurveType type :
             {CurveType::Measurement, CurveType::Iir, CurveType::Fir, CurveType::NetFilter, CurveType::Net})
            keys.append(outputCurve(type, n));
    }
    return keys;
}

// Settles the panel as a window system would: laid out and painted.
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// The landed path draws every shown curve on every replot; the new one keeps
// what unchanged curves drew (argument layers:1).
void keepLayers(PlotGroup &group, bool on)
{
    for (PlotGroupPlot *plot : group.plots())
        plot->setCurveLayersKept(on);
}

// The keys at `edited` invalidated, recomputed (the panel busy meanwhile)
// and completed one by one, as the simulation announces them; then the panel
// is painted. Not inlined, so that a profiler can single it out.
[[gnu::noinline]] void editAndPaint(Scene &scene, const QList<int> &edited, int pass)
{
    for (int k : edited)
        scene.simulation.invalidate(scene.keys.at(k));
    for (int k : edited) {
        scene.simulation.curves[scene.keys.at(k)].sampled = scene.data[pass].at(k);
        scene.simulation.complete(scene.keys.at(k));
    }
    paintPending();
}

// A crossover edit of output 1: its filter curves, its total, and the input's
// sum and total change.
void crossoverEdit(benchmark::State &state, const QList<FullCurveId> &shown)
{
    Scene scene(shown);
    PlotGroup group(&scene.simulation, nullptr, nullptr, nullptr);
    keepLayers(group, state.range(0) != 0);
    group.control()->setCheckedCurves(QSet<FullCurveId>(shown.cbegin(), shown.cend()));
    scene.deliver(0);
    group.resize(1400, 900);
    group.show();
    paintPending();
    QList<int> edited;
    for (int k = 0; k < shown.size(); ++k) {
        const FullCurveId &id = shown.at(k);
        if (id.channelKind == ChannelKind::Input ? id.curveType == CurveType::Sum || id.curveType == CurveType::Net
                                                 : id.channelIndex == 1 && id.curveType != CurveType::Measurement)
            edited.append(k);
    }
    int pass = 0;
    for (auto _ : state) {
        pass = 1 - pass;
        editAndPaint(scene, edited, pass);
    }
    state.counters["curves"] = shown.size();
    state.counters["edited"] = edited.size();
}

void BM_PlotGroupCrossoverEditEightCurves(benchmark::State &state)
{
    crossoverEdit(state, eightCurves());
}
BENCHMARK(BM_PlotGroupCrossoverEditEightCurves)->ArgName("layers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlotGroupCrossoverEditNineteenCurves(benchmark::State &state)
{
    crossoverEdit(state, everyCurveOfOneInput());
}
BENCHMARK(BM_PlotGroupCrossoverEditNineteenCurves)->ArgName("layers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every shown curve drawn anew: the panel grows and shrinks by a pixel.
void BM_PlotGroupResizeNineteenCurves(benchmark::State &state)
{
    const QList<FullCurveId> shown = everyCurveOfOneInput();
    Scene scene(shown);
    PlotGroup group(&scene.simulation, nullptr, nullptr, nullptr);
    keepLayers(group, state.range(0) != 0);
    group.control()->setCheckedCurves(QSet<FullCurveId>(shown.cbegin(), shown.cend()));
    scene.deliver(0);
    group.resize(1400, 900);
    group.show();
    paintPending();
    int height = 900;
    for (auto _ : state) {
        height = height == 900 ? 901 : 900;
        group.resize(1400, height);
        paintPending();
    }
    state.counters["curves"] = shown.size();
}
BENCHMARK(BM_PlotGroupResizeNineteenCurves)->ArgName("layers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

SORVANE_WIDGET_BENCHMARK_MAIN()
