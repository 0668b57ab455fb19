// The designer's configuration pages together, as the designer window holds
// them: every page built, initialised and listening to one preset manager
// (the benchmark project's, benchproject.h) whose working preset is the
// maximal amplifier preset of the editor tests (six outputs, eight inputs,
// five crossover locks, 20 EQ bands per channel), all shown offscreen in one
// QTabWidget at the designer's page size with the program's style sheet.
//
// Measured, with the goals of the designer's responsiveness:
// - building and init() of every page (under 1 s);
// - loading a preset into the working preset until every page has refreshed
//   (under 500 ms);
// - switching pages, and the Crossover page's output tabs, each with a
//   forced paint (under 16 ms);
// - one step of a locked crossover frequency until every target curve is
//   set and the shown target plot painted (under 16 ms);
// - 1000-step spin drags: a locked crossover frequency, a limiter
//   impedance, an output gain (mean under 4 ms; p95 reported).
// The counter "pages" says how many pages took part. The limiter impedance
// and output gain drags run on stand-ins (counter "stand_in", see StandIns):
// the same editor and a bound gain box beside the pages; the drags on the
// Limiter and EQ / Gain pages themselves are in bench_configurationpages.
#include "basicconfigurationwidget.h"
#include "benchfixture.h"
#include "benchproject.h"
#include "benchtiming.h"
#include "crossoverconfigurationwidget.h"
#include "crossovercontrol.h"
#include "editorfixtures.h"
#include "eqconfigurationwidget.h"
#include "inputconfigurationwidget.h"
#include "limiterconfigurationwidget.h"
#include "limitereditor.h"
#include "orvoutputlevels.h"
#include "presetmanager.h"
#include "stylesheet.h"
#include "targetfrplot.h"
#include "treeitem.h"
#include "uipresetconnector.h"
#include "uiscalefactor.h"
#include "widgetbenchmain.h"

#include <QDoubleSpinBox>
#include <QPointer>
#include <QVBoxLayout>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <vector>

using namespace BenchProject;
using namespace BenchTiming;

namespace {

using PageFactory = std::function<AbstractConfigurationWidget *(PresetManager *)>;

// The pages in the designer's order.
const std::vector<PageFactory> &pageFactories()
{
    static const std::vector<PageFactory> factories{
        [](PresetManager *m) { return new InputConfigurationWidget(m); },
        [](PresetManager *m) { return new BasicConfigurationWidget(m, project().db->projectSettings()); },
        [](PresetManager *m) { return new CrossoverConfigurationWidget(m); },
        [](PresetManager *m) { return new EqConfigurationWidget(m); },
        [](PresetManager *m) { return new LimiterConfigurationWidget(m); },
    };
    return factories;
}

// The maximal preset in the benchmark project's context, every crossover
// FIR on; `variant` moves its crossover frequencies a little, so that two
// variants differ.
std::unique_ptr<DevicePreset> maximalPreset(const Project &p, int variant = 0)
{
    std::unique_ptr<DevicePreset> preset = EditorFixtures::maximalAmplifierPreset();
    preset->setContext(p.db->presetContext());
    for (int n = 0; n < EditorFixtures::MaximalOutputs; ++n) {
        const TreeItemAddress fir = EditorFixtures::crossoverFirAddress(n);
        preset->setValue(fir + TreeItemAddress{"active"}, true);
        preset->item(fir + TreeItemAddress{"frequency", 1})->setValue(200.0 * (n + 1) + 10 * variant);
    }
    return preset;
}

struct Pages
{
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<DevicePreset> presets[2];
    std::unique_ptr<QTabWidget> tabs;
    QList<AbstractConfigurationWidget *> pages;
    CrossoverConfigurationWidget *crossover = nullptr;

    Pages()
    {
        Project &p = project();
        p.db->setDeviceTypeId(135);
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        presets[0] = maximalPreset(p, 0);
        presets[1] = maximalPreset(p, 1);
        manager->workingPreset()->copyFrom(*presets[0]);
        tabs = std::make_unique<QTabWidget>();
        tabs->setStyleSheet(loadStyleSheet());
        for (const PageFactory &make : pageFactories()) {
            AbstractConfigurationWidget *page = make(manager.get());
            page->init();
            tabs->addTab(page, page->title());
            pages << page;
            if (auto *c = qobject_cast<CrossoverConfigurationWidget *>(page))
                crossover = c;
        }
        const double s = uiScaleFactor(tabs.get());
        tabs->resize(qRound(410 * s), qRound(690 * s));
        tabs->show();
        QCoreApplication::processEvents();
    }

    void showCrossover()
    {
        tabs->setCurrentWidget(crossover);
        crossover->setCurrentOutput(0);
        QCoreApplication::processEvents();
    }
};

Pages &pages()
{
    return BenchFixture::shared<Pages>();
}

void buildAndInitPages(benchmark::State &state)
{
    Project &p = project();
    p.db->setDeviceTypeId(135);
    PresetManager manager(p.registry.get(), p.db.get(), 16);
    manager.workingPreset()->copyFrom(*maximalPreset(p));
    for (auto _ : state) {
        QList<AbstractConfigurationWidget *> built;
        for (const PageFactory &make : pageFactories()) {
            AbstractConfigurationWidget *page = make(&manager);
            page->init();
            built << page;
        }
        state.PauseTiming();
        qDeleteAll(built);
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pageFactories().size());
}

// A preset switch as the preset manager makes it: the working preset takes
// the other preset's tree, and every page refreshes from presetChanged().
void loadPresetIntoPages(benchmark::State &state)
{
    Pages &pg = pages();
    int next = 1;
    for (auto _ : state) {
        pg.manager->workingPreset()->copyFrom(*pg.presets[next]);
        next = 1 - next;
    }
    state.counters["pages"] = double(pg.pages.size());
}

void switchPages(benchmark::State &state)
{
    Pages &pg = pages();
    std::vector<double> steps;
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % pg.tabs->count();
        const Clock::time_point begin = Clock::now();
        pg.tabs->setCurrentIndex(next);
        pg.tabs->repaint();
        steps.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, steps);
    state.counters["pages"] = double(pg.pages.size());
}

void switchCrossoverOutputTabs(benchmark::State &state)
{
    Pages &pg = pages();
    pg.showCrossover();
    QTabWidget *outputs = pg.crossover->outputTabWidget();
    std::vector<double> steps;
    int next = 0;
    for (auto _ : state) {
        next = (next + 1) % outputs->count();
        const Clock::time_point begin = Clock::now();
        outputs->setCurrentIndex(next);
        pg.tabs->repaint();
        steps.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, steps);
    state.counters["outputs"] = outputs->count();
}

QDoubleSpinBox *lockedFrequencyBox(Pages &pg, int lock)
{
    return pg.crossover->crossoverControl(lock)->findChild<QDoubleSpinBox *>(QStringLiteral("frequencyDoubleSpinBox"));
}

// Lock 2's frequency one step up or down (its control sits on the shown
// input tab); the step ends when the shown target plot has painted.
void lockedCrossoverStep(benchmark::State &state)
{
    Pages &pg = pages();
    pg.showCrossover();
    QDoubleSpinBox *box = lockedFrequencyBox(pg, 2);
    TargetFrPlot *plot = pg.crossover->targetPlot(pg.crossover->currentInput());
    if (!box || !box->isEnabled() || !plot) {
        state.SkipWithError("lock 2's frequency is not editable on the shown input tab");
        return;
    }
    std::vector<double> steps;
    bool up = true;
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        up ? box->stepUp() : box->stepDown();
        // The page computes the curves of the step's writes in one go.
        QCoreApplication::processEvents();
        plot->repaint();
        steps.push_back(millisecondsSince(begin));
        up = !up;
    }
    setTimingCounters(state, steps);
}

// 1000 steps of a box, 500 up and 500 down, each written through the rules
// and followed by every listening page; the time of each step.
void dragBox(benchmark::State &state, QDoubleSpinBox *box, const char *missing)
{
    if (!box) {
        state.SkipWithError(missing);
        return;
    }
    std::vector<double> steps;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const Clock::time_point begin = Clock::now();
            i < 500 ? box->stepUp() : box->stepDown();
            // What the step queued (target curves, layouts) is part of it.
            QCoreApplication::processEvents();
            steps.push_back(millisecondsSince(begin));
        }
    }
    setTimingCounters(state, steps);
}

void dragLockedCrossoverFrequency(benchmark::State &state)
{
    Pages &pg = pages();
    pg.showCrossover();
    dragBox(state, lockedFrequencyBox(pg, 2), "no crossover control");
}

// Until the Limiter and EQ / Gain pages hold them, the limiter impedance is
// dragged in the limiter editor those pages embed (output 2) and the output
// gain in a box bound as a page binds it, on a tab of their own with every
// page listening.
struct StandIns
{
    QWidget *tab = new QWidget;
    QDoubleSpinBox *impedance = nullptr;
    QDoubleSpinBox *gain = new QDoubleSpinBox;
    QPointer<UiPresetConnector> connector;

    explicit StandIns(Pages &pg)
    {
        DevicePreset *working = pg.manager->workingPreset();
        auto *layout = new QVBoxLayout(tab);
        auto *limiter = new LimiterEditor(Orv::amplifierCharacteristic(working), working, 2);
        limiter->bindBandEditors();
        layout->addWidget(limiter);
        impedance = limiter->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"));
        layout->addWidget(gain);
        connector = new UiPresetConnector(working);
        connector->setBaseAddress(deviceAddress());
        connector->connectBox(gain, {"output", 3, "gain"});
        connector->watchBoxRange(gain);
        connector->updateAllBoxes();
        pg.tabs->addTab(tab, QStringLiteral("Stand-ins"));
        pg.tabs->setCurrentWidget(tab);
        QCoreApplication::processEvents();
    }
};

StandIns &standIns()
{
    return BenchFixture::shared<StandIns>([] { return new StandIns(pages()); });
}

void dragLimiterImpedance(benchmark::State &state)
{
    StandIns &s = standIns();
    pages().tabs->setCurrentWidget(s.tab);
    dragBox(state, s.impedance, "the limiter editor has no impedance box");
    state.counters["stand_in"] = 1;
}

void dragOutputGain(benchmark::State &state)
{
    StandIns &s = standIns();
    pages().tabs->setCurrentWidget(s.tab);
    dragBox(state, s.gain, "no gain box");
    state.counters["stand_in"] = 1;
}

} // namespace

BENCHMARK(buildAndInitPages)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(loadPresetIntoPages)->Unit(benchmark::kMillisecond);
BENCHMARK(switchPages)->Unit(benchmark::kMillisecond);
BENCHMARK(switchCrossoverOutputTabs)->Unit(benchmark::kMillisecond);
BENCHMARK(lockedCrossoverStep)->Unit(benchmark::kMillisecond);
BENCHMARK(dragLockedCrossoverFrequency)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(dragLimiterImpedance)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(dragOutputGain)->Unit(benchmark::kMillisecond)->Iterations(1);

SORVANE_WIDGET_BENCHMARK_MAIN();
