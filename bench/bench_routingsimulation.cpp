// The routing simulation of a 6-output ORV preset with 8193-point speaker
// measurements and direct FIR designs of 1024 taps (optimiser off), in
// wall-clock time with the 1 ms coalescing timers and queued signals:
// - a preset switch (presetChanged) until every curve is complete;
// - an input EQ gain edit until that input's curves are complete (no FIR
//   design involved).
// - an export of all curves (.spk files) with every curve complete.
// The counter "computations" is the number of results completed per run
// (one per computation that ran to its end); "curves" the number of curves.
#include "../tests/computation/calculatorfixtures.h"
#include "../tests/libquennet/algo/firdesignfixtures.h"
#include "curvewriter.h"
#include "widgetbenchmain.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int outputCount = 6;

// A preset with its own measurements, one per output. The argument scales the crossover
// frequencies, so two objects with different values give presets that differ in every output's FIR
// design.
struct SixWayPreset : OrvPresetFixture
{
    explicit SixWayPreset(double firstCrossover)
        : OrvPresetFixture(outputCount)
    {
        // Applies to the whole process: debug messages of all logging categories are off, so that
        // printing them does not add to the times.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        preset->item(TreeItemAddress{deviceAddress(), "auto-pre-delay"})->setValue(false);
        const ZevAlgo::SamplingMetaData sampling;
        // Measurement ids start at 1: output 0 uses curve 1 and output 5 uses curve 6. The id set
        // on the output must match the key in both maps. The two crossover frequencies of
        // neighbours meet: with 100.0, output 0 gets 100 and 200, output 1 gets 200 and 300, and
        // output 5 gets 600 and 700.
        for (int o = 0; o < outputCount; ++o) {
            const std::vector<std::complex<float>> speaker = speakerSpectrum(sampling, -3.0 * o);
            measurements.curves[o + 1] = SampledResult(QVector<std::complex<float>>(speaker.cbegin(), speaker.cend()), sampling);
            measurements.voltages[o + 1] = 2.83;
            set(output(o, "measurement-id"), o + 1);
            set(crossoverFir(o, "active"), true);
            set(crossoverFir(o, "use-optimizer"), false);
            set(crossoverFir(o, "taps"), 1024);
            set(crossoverFir(o, "target-delay"), 10.0);
            set(crossoverFir(o, "frequency", 0), firstCrossover * (o + 1));
            set(crossoverFir(o, "frequency", 1), firstCrossover * (o + 2));
        }
        // The four EQs have to exist before their values are set by address; they get 100, 200,
        // 300 and 400.
        preset->setChildCount(inputAddress(0), QStringLiteral("eq"), 4);
        for (int e = 0; e < 4; ++e) {
            set(inputAddress(0) + TreeItemAddress{"eq", e, "frequency"}, 100.0 * (e + 1));
            set(inputAddress(0) + TreeItemAddress{"eq", e, "active"}, true);
        }
    }
};

// Runs the event loop until every curve is complete; false after 30 s.
bool completeAll(RoutingSimulation &simulation, const QList<FullCurveId> &ids)
{
    // Asks only for curves that are not complete, so a finished one is not computed again.
    for (const FullCurveId &id : ids) {
        if (!simulation.isComplete(id))
            simulation.triggerComputation(id);
    }
    QElapsedTimer timer;
    timer.start();
    // Timers and queued signals are delivered only while events are processed, so the loop keeps
    // doing that in turns of about 5 ms. Completeness is tested before the time limit: an empty or
    // finished list returns true at once.
    while (!std::all_of(ids.cbegin(), ids.cend(), [&](const FullCurveId &id) { return simulation.isComplete(id); })) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The simulation watches one preset, and each pass copies one of two prepared presets into it. The
// simulation keeps pointers to that preset and its measurements, so it is declared after them and
// destroyed first.
void BM_PresetSwitchToAllCurvesComplete(benchmark::State &state)
{
    SixWayPreset working(100.0);
    const SixWayPreset first(100.0);
    const SixWayPreset second(120.0);
    RoutingSimulation simulation(working.preset.get(), &working.measurements);
    int completed = 0;
    QObject::connect(&simulation, &RoutingSimulation::resultCompleted, [&completed] { ++completed; });
    // The first full computation happens outside the timing, so each pass starts from complete
    // curves.
    if (!completeAll(simulation, simulation.curveIds())) {
        state.SkipWithError("the first curves did not complete");
        return;
    }
    // The working preset starts equal to the first one, so the first copy must be the second;
    // otherwise that pass would change nothing.
    bool toSecond = true;
    // The counter was already connected during the first computation; those results must not
    // count.
    completed = 0;
    for (auto _ : state) {
        // The member access binds before the star, so this dereferences the chosen object's preset
        // pointer.
        working.preset->copyFrom(*(toSecond ? second : first).preset);
        toSecond = !toSecond;
        if (!completeAll(simulation, simulation.curveIds())) {
            state.SkipWithError("the curves did not complete");
            return;
        }
    }
    // Divided by the number of iterations when reported: 120 results in 10 passes show as 12.
    state.counters["computations"] = benchmark::Counter(completed, benchmark::Counter::kAvgIterations);
    state.counters["curves"] = simulation.curveIds().size();
}
// Real time also decides how many iterations run; by default that would follow the CPU time of
// this thread.
BENCHMARK(BM_PresetSwitchToAllCurvesComplete)->Unit(benchmark::kMillisecond)->UseRealTime();

// Edits one gain of input 0 and waits for that input's curves alone. Output curves are not waited
// for.
void BM_InputEqGainEditToInputCurvesComplete(benchmark::State &state)
{
    SixWayPreset working(100.0);
    RoutingSimulation simulation(working.preset.get(), &working.measurements);
    if (!completeAll(simulation, simulation.curveIds())) {
        state.SkipWithError("the first curves did not complete");
        return;
    }
    const QList<FullCurveId> inputCurves{
        FullCurveId(CurveType::Sum, ChannelKind::Input, 0), FullCurveId(CurveType::Net, ChannelKind::Input, 0),
        FullCurveId(CurveType::MasterEq, ChannelKind::Input, 0), FullCurveId(CurveType::RoomEq, ChannelKind::Input, 0),
        FullCurveId(CurveType::Iir, ChannelKind::Input, 0)};
    int completed = 0;
    // Connected after the first computation, so the count needs no reset. It takes in every result
    // that completes, whichever curve it belongs to.
    QObject::connect(&simulation, &RoutingSimulation::resultCompleted, [&completed] { ++completed; });
    double gain = 3.0;
    for (auto _ : state) {
        // Goes to -3 first, then back to 3, so each edit after the first is sure to change the
        // value.
        gain = gain == 3.0 ? -3.0 : 3.0;
        working.set(inputAddress(0) + TreeItemAddress{"eq", 1, "gain"}, gain);
        if (!completeAll(simulation, inputCurves)) {
            state.SkipWithError("the input's curves did not complete");
            return;
        }
    }
    state.counters["computations"] = benchmark::Counter(completed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InputEqGainEditToInputCurvesComplete)->Unit(benchmark::kMillisecond)->UseRealTime();

// Computes the curves once before the timing, so the loop measures the export and not the
// simulation.
void BM_ExportAllCurves(benchmark::State &state)
{
    SixWayPreset working(100.0);
    RoutingSimulation simulation(working.preset.get(), &working.measurements);
    if (!completeAll(simulation, simulation.curveIds())) {
        state.SkipWithError("the curves did not complete");
        return;
    }
    CurveWriter writer(&simulation);
    // Every pass exports into this folder, which is deleted with its files when the function
    // returns.
    QTemporaryDir folder;
    for (auto _ : state) {
        bool written = false;
        writer.saveCurves(folder.path(), [&written] { written = true; }, [](const QString &) {});
        // No events are processed in between, so the callback must have run before saveCurves()
        // returned. An export that reports an error through the second callback alone ends here
        // too.
        if (!written) {
            state.SkipWithError("the export did not end at once");
            return;
        }
    }
    state.counters["files"] = QDir(folder.path()).entryList(QDir::Files).size();
}
BENCHMARK(BM_ExportAllCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

}

SORVANE_WIDGET_BENCHMARK_MAIN()
