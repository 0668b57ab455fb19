// The designer window over a maximal working preset of device type 135 (8
// inputs, 6 outputs each playing its own measured speaker through a FIR, 20
// EQs on every channel, the designed FIR taps stored), drawn offscreen, with
// the total and the FIR curve of every output ticked:
// - opening: the window built and shown until its first paint (goal: under
//   300 ms); the time until its curves are complete is reported as
//   "to_curves_ms" (the simulation keeps results, so only the first window
//   computes them: "first_to_curves_ms"); "to_paint_ms" and
//   "to_paint_cpu_ms" (the GUI thread's CPU time) are the medians to the
//   first paint without the closing of the window, which the benchmark's
//   own time holds too;
// - the first showing of each page behind a tab, which fills it
//   ("tabN_ms", reported);
// - a FIR redesign: one output's upper crossover frequency moved, until the
//   FIR is designed anew and the curves are redrawn (goal: under 50 ms);
// - an output gain change until the curves of all six outputs are redrawn
//   (reported);
// - the write of the working preset that follows a pause in the editing
//   (the designed taps stored, the row written and committed), which the
//   GUI thread spends once the user has stopped for a second (reported);
// - the same FIR edit at the paces of a user, in a real event loop that
//   sleeps between events: the time from the last change until the curves
//   show the FIR designed from the last settings (goal: under 50 ms at every
//   pace), and, for a held spin button, how many new curves came while it
//   was held ("curves_while_held", per hold).
#include "benchfixture.h"
#include "benchtiming.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "devicepreset.h"
#include "orvdeveloperwindow.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "presetaddresses.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "routingsimulation.h"
#include "treeitem.h"
#include "widgetbenchmain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include <time.h>

namespace {

constexpr int inputCount = 8;
constexpr int outputCount = 6;
constexpr int waitLimitMs = 120000;

// A driver measured at 48 kHz on 8192 bins: band-limited around its own
// centre, about 90 dB SPL at 1 V in its band.
SampledResult driverSpectrum(int n)
{
    const int points = 8192;
    const ZevAlgo::SamplingMetaData sampling(48000.0, points);
    const double centre = 60.0 * std::pow(3.0, n);
    QVector<std::complex<float>> values(points);
    for (int i = 0; i < points; ++i) {
        const double f = std::max(1.0, 24000.0 * i / (points - 1));
        const double octaves = std::log2(f / centre);
        const double db = 90 - 3 * octaves * octaves;
        values[i] = std::polar(float(20e-6 * std::pow(10.0, db / 20)), float(-2 * M_PI * f * 0.0005));
    }
    return SampledResult(values, sampling);
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the event loop until the condition holds; false after the limit.
template <typename Condition>
bool waitFor(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > waitLimitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Notes the first paint of the window it watches.
struct PaintWatch : QObject
{
    explicit PaintWatch(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }
    QWidget *m_window;
    bool painted = false;
};

struct Designer
{
    QTemporaryDir folder;
    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<DbManager> db;
    std::unique_ptr<PresetManager> manager;
    bool ready = false;
    double firstToCurvesMs = 0;

    Designer()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("share"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        registry = std::make_unique<ORVDeviceConfigRepo>(
            QStringLiteral(":/config"), QStringLiteral(":/vt3config"), QStringLiteral(":/wmbrconfig"),
            QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
        db = DbManager::openWorkingProject(registry.get());
        db->setDeviceTypeId(135);
        QList<int> measurementIds;
        for (int n = 0; n < outputCount; ++n) {
            const int row = db->measurementListModel()->importCurve(QStringLiteral("Driver %1").arg(n + 1),
                                                                    driverSpectrum(n));
            measurementIds << db->measurementListModel()->index(row, 0).data().toInt();
        }

        std::unique_ptr<DevicePreset> preset(registry->createPreset(6500));
        preset->setContext(db->presetContext());
        preset->setOutputCount(outputCount);
        preset->deviceItem()->setChildCount(QStringLiteral("input"), inputCount);
        for (TreeItem *channel : preset->deviceItem()->children(QStringLiteral("output"))
                                     + preset->deviceItem()->children(QStringLiteral("input")))
            channel->setChildCount(QStringLiteral("eq"), 20);
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        preset->setValue(TreeItemAddress{"device", "xover-type"}, 1);
        for (int n = 0; n < outputCount; ++n) {
            const TreeItemAddress fir = outputAddress(n) + TreeItemAddress{"crossover-fir"};
            preset->setValue(outputAddress(n).subAddress(QStringLiteral("measurement-id")), measurementIds.at(n));
            preset->setValue(fir + TreeItemAddress{"taps"}, 256);
            preset->setValue(fir + TreeItemAddress{"frequency", 0}, 40.0 * std::pow(3.0, n));
            preset->setValue(fir + TreeItemAddress{"frequency", 1}, 120.0 * std::pow(3.0, n));
        }
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        PresetListSqlModel *presets = db->presetList();
        presets->appendEmptyRow();
        presets->savePresetToNewRow(QStringLiteral("Maximal"), preset.get());
        db->refreshTableObjects();

        // The FIRs designed once and stored with the preset, as a saved
        // design is opened.
        manager = std::make_unique<PresetManager>(registry.get(), db.get(), 16);
        manager->setWorkingPresetAddr(Orv::PresetAddr{nullptr, presets->rowCount() - 1});
        const auto start = BenchTiming::Clock::now();
        {
            auto window = open();
            if (!window)
                return;
            firstToCurvesMs = BenchTiming::millisecondsSince(start);
        }
        // An edit, so that the preset is written with its designs.
        manager->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("gain")), -0.5);
        bool written = false;
        manager->writeWorkingPresetChangesToDb([&written] { written = true; });
        ready = waitFor([&written] { return written; })
                && manager->workingPreset()->value(outputAddress(0) + TreeItemAddress{"crossover-fir", "algorithm-id"})
                           .toInt()
                       == 2;
    }

    // A window shown with the total and FIR curves of every output ticked,
    // its curves complete; null when they do not complete.
    std::unique_ptr<OrvDeveloperWindow> open()
    {
        auto window = std::make_unique<OrvDeveloperWindow>(registry.get(), db.get(), manager.get(), nullptr, false);
        tick(window.get());
        window->show();
        PlotGroup *plots = window->plotGroup();
        if (!waitFor([plots] { return plots->allCurvesAvailable() && !plots->isBusy(); }))
            return nullptr;
        QCoreApplication::processEvents();
        return window;
    }

    static void tick(OrvDeveloperWindow *window)
    {
        QSet<FullCurveId> ticked{FullCurveId(CurveType::Net, ChannelKind::Input, 0)};
        for (int n = 0; n < outputCount; ++n) {
            ticked.insert(FullCurveId(CurveType::Net, ChannelKind::Output, n));
            ticked.insert(FullCurveId(CurveType::Fir, ChannelKind::Output, n));
        }
        window->plotGroup()->control()->setCheckedCurves(ticked);
    }
};

Designer &designer()
{
    return BenchFixture::shared<Designer>();
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    Designer &d = designer();
    if (!d.ready) {
        state.SkipWithError("the designs did not complete");
        return;
    }
    std::vector<double> toCurves;
    std::vector<double> toPaint;
    std::vector<double> toPaintCpu;
    for (auto _ : state) {
        const auto start = BenchTiming::Clock::now();
        const double startCpu = threadCpuMilliseconds();
        OrvDeveloperWindow window(d.registry.get(), d.db.get(), d.manager.get(), nullptr, false);
        Designer::tick(&window);
        PaintWatch paint(&window);
        window.show();
        while (!paint.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.PauseTiming();
        toPaint.push_back(BenchTiming::millisecondsSince(start));
        toPaintCpu.push_back(threadCpuMilliseconds() - startCpu);
        PlotGroup *plots = window.plotGroup();
        waitFor([plots] { return plots->allCurvesAvailable() && !plots->isBusy(); });
        toCurves.push_back(BenchTiming::millisecondsSince(start));
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.at(v.size() / 2);
    };
    state.counters["to_curves_ms"] = median(toCurves);
    // The benchmark's own time also holds the closing of the window at the
    // end of each iteration; these do not.
    state.counters["to_paint_ms"] = median(toPaint);
    state.counters["to_paint_cpu_ms"] = median(toPaintCpu);
    state.counters["first_to_curves_ms"] = d.firstToCurvesMs;
}

// The pages behind the tabs are filled when they first come to the front:
// each page's first showing until painted, in tab order, in a window freshly
// opened (median per page).
void BM_FirstShowOfEachPage(benchmark::State &state)
{
    Designer &d = designer();
    if (!d.ready) {
        state.SkipWithError("the designs did not complete");
        return;
    }
    std::vector<std::vector<double>> perTab;
    for (auto _ : state) {
        state.PauseTiming();
        const auto window = d.open();
        if (!window) {
            state.SkipWithError("the curves did not complete");
            break;
        }
        QTabWidget *tabs = window->pageTabs();
        perTab.resize(size_t(tabs->count()));
        state.ResumeTiming();
        for (int tab = 1; tab < tabs->count(); ++tab) {
            const auto start = BenchTiming::Clock::now();
            PaintWatch paint(window.get());
            tabs->setCurrentIndex(tab);
            while (!paint.painted)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            perTab[size_t(tab)].push_back(BenchTiming::millisecondsSince(start));
        }
    }
    for (size_t tab = 1; tab < perTab.size(); ++tab) {
        std::vector<double> times = perTab[tab];
        std::sort(times.begin(), times.end());
        if (!times.empty())
            state.counters["tab" + std::to_string(tab) + "_ms"] = times.at(times.size() / 2);
    }
}

// The designer window with its curves in; null, the benchmark skipped with
// the reason, when the designs or the curves did not complete.
std::unique_ptr<OrvDeveloperWindow> openForBenchmark(Designer &d, benchmark::State &state)
{
    if (!d.ready) {
        state.SkipWithError("the designs did not complete");
        return nullptr;
    }
    auto window = d.open();
    if (!window)
        state.SkipWithError("the curves did not complete");
    return window;
}

// The window as openForBenchmark() opens it, with `completed` set at each
// completion of its plot group's curves.
std::unique_ptr<OrvDeveloperWindow> openWatchingRedraws(Designer &d, benchmark::State &state, bool &completed)
{
    auto window = openForBenchmark(d, state);
    if (window) {
        QObject::connect(window->plotGroup(), &PlotGroup::curveComputationCompleted, window->plotGroup(),
                         [&completed] { completed = true; });
    }
    return window;
}

// Waits for the plot group's next completion and the repaint after it.
bool untilRedrawn(bool &completed)
{
    const bool ok = waitFor([&completed] { return completed; });
    QCoreApplication::processEvents();
    return ok;
}

void BM_FirRedesign(benchmark::State &state)
{
    Designer &d = designer();
    bool completed = false;
    const auto window = openWatchingRedraws(d, state, completed);
    if (!window)
        return;
    DevicePreset *preset = d.manager->workingPreset();
    const TreeItemAddress frequency = outputAddress(2) + TreeItemAddress{"crossover-fir", "frequency", 1};
    const double base = preset->value(frequency).toDouble();
    std::vector<double> steps;
    int k = 0;
    for (auto _ : state) {
        completed = false;
        const auto start = BenchTiming::Clock::now();
        preset->setValue(frequency, base * (k++ % 2 ? 1.0 : 1.05));
        if (!untilRedrawn(completed)) {
            state.SkipWithError("the redesign did not complete");
            break;
        }
        steps.push_back(BenchTiming::millisecondsSince(start));
    }
    BenchTiming::setTimingCounters(state, steps);
}

void BM_OutputGainChange(benchmark::State &state)
{
    Designer &d = designer();
    bool completed = false;
    const auto window = openWatchingRedraws(d, state, completed);
    if (!window)
        return;
    DevicePreset *preset = d.manager->workingPreset();
    const TreeItemAddress gain = outputAddress(0).subAddress(QStringLiteral("gain"));
    std::vector<double> steps;
    int k = 0;
    for (auto _ : state) {
        completed = false;
        const auto start = BenchTiming::Clock::now();
        preset->setValue(gain, k++ % 2 ? 0.0 : -1.5);
        if (!untilRedrawn(completed)) {
            state.SkipWithError("the curves did not complete");
            break;
        }
        steps.push_back(BenchTiming::millisecondsSince(start));
    }
    BenchTiming::setTimingCounters(state, steps);
}

// The write that stores the edits once the user pauses, timed alone: an
// output gain edited (no FIR to design anew), its curves drawn, then the
// write.
void BM_WriteAfterPause(benchmark::State &state)
{
    Designer &d = designer();
    bool completed = false;
    const auto window = openWatchingRedraws(d, state, completed);
    if (!window)
        return;
    PresetManager *manager = d.manager.get();
    const TreeItemAddress gain = outputAddress(0).subAddress(QStringLiteral("gain"));
    std::vector<double> writes;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        completed = false;
        manager->workingPreset()->setValue(gain, k++ % 2 ? 0.0 : -1.5);
        if (!untilRedrawn(completed) || !manager->isWorkingPresetDirty()) {
            state.SkipWithError("the edit did not come through");
            break;
        }
        state.ResumeTiming();
        const auto start = BenchTiming::Clock::now();
        bool written = false;
        manager->writeWorkingPresetChangesToDb([&written] { written = true; });
        writes.push_back(BenchTiming::millisecondsSince(start));
        if (!written) {
            state.SkipWithError("the write waited");
            break;
        }
    }
    BenchTiming::setTimingCounters(state, writes);
}

// A user's pace of edits: the first edit leadMs after the previous curve was
// drawn, then edits - 1 more, one every stepMs (a double click on a spin
// arrow, key steps, a held spin button's repeat).
struct EditPace
{
    int leadMs;
    int edits;
    int stepMs;
};

// One round of a pace on output 2's upper crossover frequency, each edit a
// spin step of 10 Hz away from the last (up in one round, down in the next).
// A curve counts when the plot group completes while every FIR is complete:
// a FIR still waiting for or designing older settings is not, so a
// superseded design's curves do not count. The final curve is the first
// after the last change.
class PaceRound : public QObject
{
public:
    PaceRound(Designer &d, PlotGroup *plots, const TreeItemAddress &frequency, const EditPace &pace, double base,
              double direction)
        : m_preset(d.manager->workingPreset())
        , m_simulation(d.manager->routingSimulation())
        , m_pace(pace)
        , m_base(base)
        , m_direction(direction)
        , m_frequency(frequency)
    {
        connect(plots, &PlotGroup::curveComputationCompleted, this, &PaceRound::onCompleted);
        connect(&m_steps, &QTimer::timeout, this, &PaceRound::edit);
        m_steps.setTimerType(Qt::PreciseTimer);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, &m_loop, [this] { m_loop.exit(1); });
    }

    // False when the final curve did not come.
    bool run()
    {
        m_limit.start(waitLimitMs);
        QTimer::singleShot(m_pace.leadMs, Qt::PreciseTimer, this, [this] {
            edit();
            if (m_pace.edits > 1)
                m_steps.start(m_pace.stepMs);
        });
        if (m_loop.exec() != 0)
            return false;
        // The repaint the completion asked for.
        QCoreApplication::processEvents();
        m_toFinalMs = BenchTiming::millisecondsSince(m_lastChange);
        return true;
    }

    double toFinalCurveMs() const { return m_toFinalMs; }
    int curvesWhileEditing() const { return m_curvesWhileEditing; }

private:
    void edit()
    {
        ++m_made;
        m_preset->setValue(m_frequency, m_base + m_direction * 10.0 * m_made);
        m_lastChange = BenchTiming::Clock::now();
        if (m_made == m_pace.edits)
            m_steps.stop();
    }

    void onCompleted()
    {
        if (m_made == 0 || !m_simulation->areAllFirsComplete())
            return;
        if (m_made < m_pace.edits) {
            // One curve per edit, however often the plots complete.
            if (m_counted != m_made) {
                m_counted = m_made;
                ++m_curvesWhileEditing;
            }
            return;
        }
        m_loop.exit(0);
    }

    DevicePreset *m_preset;
    RoutingSimulation *m_simulation;
    EditPace m_pace;
    double m_base;
    double m_direction;
    TreeItemAddress m_frequency;
    QEventLoop m_loop;
    QTimer m_steps;
    QTimer m_limit;
    int m_made = 0;
    int m_counted = 0;
    BenchTiming::Clock::time_point m_lastChange;
    double m_toFinalMs = 0;
    int m_curvesWhileEditing = 0;
};

void BM_FirEditPace(benchmark::State &state, EditPace pace)
{
    Designer &d = designer();
    const auto window = openForBenchmark(d, state);
    if (!window)
        return;
    const TreeItemAddress frequency = outputAddress(2) + TreeItemAddress{"crossover-fir", "frequency", 1};
    double value = d.manager->workingPreset()->value(frequency).toDouble();
    std::vector<double> toFinal;
    double curvesWhileEditing = 0;
    int round = 0;
    for (auto _ : state) {
        const double direction = round++ % 2 ? -1.0 : 1.0;
        PaceRound paceRound(d, window->plotGroup(), frequency, pace, value, direction);
        if (!paceRound.run()) {
            state.SkipWithError("the final curve did not come");
            break;
        }
        value += direction * 10.0 * pace.edits;
        toFinal.push_back(paceRound.toFinalCurveMs());
        curvesWhileEditing += paceRound.curvesWhileEditing();
    }
    BenchTiming::setTimingCounters(state, toFinal);
    if (pace.edits > 2 && !toFinal.empty())
        state.counters["curves_while_held"] = curvesWhileEditing / toFinal.size();
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstShowOfEachPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirRedesign)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OutputGainChange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WriteAfterPause)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FirEditPace, one_edit_0ms_after_curve, EditPace{0, 1, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FirEditPace, one_edit_300ms_after_curve, EditPace{300, 1, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_FirEditPace, two_edits_100ms_apart, EditPace{0, 2, 100})
    ->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_FirEditPace, held_button_40ms_steps_1s, EditPace{0, 25, 40})
    ->Unit(benchmark::kMillisecond)->Iterations(6);

SORVANE_WIDGET_BENCHMARK_MAIN();
