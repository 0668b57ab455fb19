// The signal-flow window on the real routing simulation of a maximal ORV
// preset (8 inputs, each feeding all 6 outputs: 8 diagrams of 6 chains, 208
// boxes), shown offscreen with every preview's curve complete:
// - a rebuild of all diagrams after a routing change, with the previews
//   redrawn, the deferred size adjustment and the first paint of the window;
// - one crossover preview from its completed result to the repainted boxes
//   (the output's box sits in all 8 diagrams: one picture, 8 boxes; and, on
//   a preset whose inputs feed one output each, 1 box);
// - the master-EQ previews after one input's EQ result completes (every
//   input's box is refreshed: 8 pictures).
#include "../tests/signalflow/flowpresets.h"
#include "abstractsignalflowdiagram.h"
#include "signalflowwindow.h"
#include "widgetbenchmain.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace {

using namespace FlowPresets;

constexpr int inputCount = 8;
constexpr int outputCount = 6;

// Every input of type User1 feeds every output: 8 diagrams of 6 chains. Or,
// spread, each input of its own type: the outputs of types User1, User2,
// Analog 1, Analog 2, AES 1 and AES 2 in one diagram each.
struct MaximalPreset : OrvPresetFixture
{
    explicit MaximalPreset(bool spread)
        : OrvPresetFixture(outputCount)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        if (spread)
            setLayout(*this, {0, 1, 3, 4, 7, 8, 10, 11}, {0, 1, 3, 4, 7, 8});
        else
            setLayout(*this, QVector<int>(inputCount, 0).toList(), QVector<int>(outputCount, 0).toList());
        const int kinds[] = {FirOnly, IirOnly, FirAndIir, NoFilter};
        for (int o = 0; o < outputCount; ++o) {
            setCrossover(*this, o, kinds[o % 4], 50.0 * (o + 1), 400.0 * (o + 1));
            if (o % 4 != 3)
                set(output(o, "limiter-type"), o % 3);
        }
        for (int i = 0; i < inputCount; ++i)
            setInputEq(*this, i, 100.0 * (i + 1), i % 2 ? 6.0 : -6.0);
    }
};

// Runs the event loop until every id is complete; false after 60 s.
bool completeAll(RoutingSimulation &simulation, const QList<FullCurveId> &ids)
{
    for (const FullCurveId &id : ids) {
        if (!simulation.isComplete(id))
            simulation.triggerComputation(id);
    }
    QElapsedTimer timer;
    timer.start();
    while (!allComplete(simulation, ids)) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

// Counts the paints of diagram views while it lives.
struct PaintCounter : QObject
{
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *diagram = qobject_cast<AbstractSignalFlowDiagram *>(watched->parent());
        if (event->type() == QEvent::Paint && diagram && diagram->viewport() == watched)
            ++count;
        return false;
    }
    int count = 0;
};

// The window shown, its previews complete.
struct Scene
{
    explicit Scene(bool spread = false)
        : preset(spread)
        , simulation(preset.preset.get(), &preset.measurements)
        , window(&simulation, preset.preset.get())
    {
        window.show();
        for (int i = 0; i < inputCount; ++i)
            watched.append(inputEqCurve(i));
        for (int o = 0; o < outputCount; ++o)
            watched.append(crossoverCurve(o));
        ready = completeAll(simulation, watched) && window.diagrams().size() == inputCount;
        QCoreApplication::processEvents();
    }

    // Lets the queued scene updates reach the views and the views paint.
    static void paintPending()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    MaximalPreset preset;
    RoutingSimulation simulation;
    SignalFlowWindow window;
    QList<FullCurveId> watched;
    bool ready = false;
};

void BM_RebuildDiagrams(benchmark::State &state)
{
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the previews' curves did not complete");
        return;
    }
    PaintCounter paints;
    for (auto _ : state) {
        emit scene.simulation.routingChanged();
        // The deferred size adjustment, the layout and the paint.
        QCoreApplication::processEvents();
    }
    int boxes = 0;
    for (const AbstractSignalFlowDiagram *diagram : scene.window.diagrams())
        boxes += diagram->elements().size();
    state.counters["boxes"] = boxes;
    // Paints of diagram views per rebuild: one per view.
    state.counters["paints"] = benchmark::Counter(paints.count, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RebuildDiagrams)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the number of diagrams that show each output (8 or 1).
void BM_CrossoverPreviewUpdate(benchmark::State &state)
{
    Scene scene(state.range(0) == 1);
    if (!scene.ready) {
        state.SkipWithError("the previews' curves did not complete");
        return;
    }
    int output = 0;
    for (auto _ : state) {
        emit scene.simulation.resultCompleted(crossoverCurve(output));
        Scene::paintPending();
        output = (output + 1) % outputCount;
    }
}
BENCHMARK(BM_CrossoverPreviewUpdate)->Arg(8)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MasterEqPreviewsUpdate(benchmark::State &state)
{
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the previews' curves did not complete");
        return;
    }
    for (auto _ : state) {
        emit scene.simulation.resultCompleted(inputEqCurve(0));
        Scene::paintPending();
    }
}
BENCHMARK(BM_MasterEqPreviewsUpdate)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

SORVANE_WIDGET_BENCHMARK_MAIN();
