// The Inputs page on a maximal preset (six outputs, eight inputs, 20 EQs on
// each channel) of the generic device type, over the preset manager of the
// benchmark project (benchproject.h): a full refresh as a loaded preset
// causes it, an output added and removed with the page listening, and a
// copy of the page's settings into a stored preset (parse, copy, encipher,
// write). Goals: refresh and each output change under 50 ms, a copy under
// 200 ms.
#include "basicconfigurationwidget.h"
#include "benchfixture.h"
#include "benchproject.h"
#include "benchtiming.h"
#include "cautiousdoublespinbox.h"
#include "eqconfigurationwidget.h"
#include "inputconfigurationwidget.h"
#include "limiterconfigurationwidget.h"
#include "limitereditor.h"
#include "presetaddresses.h"
#include "presetmanager.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "widgetbenchmain.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>

// EQ / Gain and Speakers pages
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTabWidget>

#include <algorithm>
#include <vector>

using namespace BenchProject;

namespace {

std::unique_ptr<DevicePreset> maximalPreset(const Project &p)
{
    std::unique_ptr<DevicePreset> preset(p.registry->createPreset(6500));
    preset->setContext(p.db->presetContext());
    preset->setOutputCount(6);
    preset->deviceItem()->setChildCount(QStringLiteral("input"), 8);
    for (TreeItem *channel : preset->deviceItem()->children(QStringLiteral("output"))
                                 + preset->deviceItem()->children(QStringLiteral("input")))
        channel->setChildCount(QStringLiteral("eq"), 20);
    Orv::fixPresetIssues(preset.get(), preset->findIssues());
    return preset;
}

struct Page
{
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<InputConfigurationWidget> page;
    int targetRow = -1;

    Page()
    {
        Project &p = project();
        p.db->setDeviceTypeId(135);
        const std::unique_ptr<DevicePreset> maximal = maximalPreset(p);
        PresetListSqlModel *presets = p.db->presetList();
        presets->appendEmptyRow();
        presets->savePresetToNewRow(QStringLiteral("Maximal"), maximal.get());
        p.db->refreshTableObjects();
        targetRow = presets->rowCount() - 1;
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        manager->workingPreset()->copyFrom(*maximal);
        page = std::make_unique<InputConfigurationWidget>(manager.get());
        page->init();
    }
};

Page &page()
{
    return BenchFixture::shared<Page>();
}

void refreshInputsPage(benchmark::State &state)
{
    Page &pg = page();
    for (auto _ : state)
        emit pg.manager->workingPreset()->presetChanged();
    state.counters["outputs"] = pg.manager->workingPreset()->outputCount();
}

// Down to five outputs and back to six, each step with its rules and the
// page's refresh; the time per step.
void addAndRemoveOutput(benchmark::State &state)
{
    Page &pg = page();
    for (auto _ : state) {
        pg.page->removeOutput();
        pg.page->addOutput();
    }
    state.counters["outputs"] = pg.manager->workingPreset()->outputCount();
    state.counters["per step"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}

void copyIntoStoredPreset(benchmark::State &state)
{
    Page &pg = page();
    emit pg.page->copyMenu()->aboutToShow();
    QAction *target = nullptr;
    for (QAction *action : pg.page->copyMenu()->actions()) {
        if (action->data().toInt() == pg.targetRow)
            target = action;
    }
    if (!target || !target->isEnabled()) {
        state.SkipWithError("the maximal preset is not offered");
        return;
    }
    for (auto _ : state)
        target->trigger();
}

} // namespace

BENCHMARK(refreshInputsPage)->Unit(benchmark::kMillisecond);
BENCHMARK(addAndRemoveOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(copyIntoStoredPreset)->Unit(benchmark::kMillisecond);

// The Limiter page on the maximal preset of a device with four built-in
// amplifier channels (136), over a preset manager of its own: 1000 steps of
// a spin drag on an output's impedance (each one writes the impedance and
// the power into that load and updates the band editors; goals: mean under
// 4 ms, 95th percentile under 16 ms), and a full refresh on presetChanged
// (every panel bound and loaded again; goal under 200 ms).
namespace LimiterPageBench {

using namespace BenchTiming;

struct Page
{
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<LimiterConfigurationWidget> page;

    Page()
    {
        Project &p = project();
        p.db->setDeviceTypeId(136);
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        manager->workingPreset()->copyFrom(*maximalPreset(p));
        page = std::make_unique<LimiterConfigurationWidget>(manager.get());
        page->init();
        page->resize(410, 690);
        page->show();
    }
};

Page &page()
{
    return BenchFixture::shared<Page>();
}

void dragLimiterImpedance(benchmark::State &state)
{
    Page &pg = page();
    constexpr int output = 2;
    pg.page->setCurrentOutput(output);
    LimiterEditor *editor = pg.page->limiterEditor(output);
    auto *box = editor->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"));
    if (!box || !box->isVisible()) {
        state.SkipWithError("no impedance box shown");
        return;
    }
    box->setValue(8.0);
    const TreeItemAddress impedance = editor->outputAddress().subAddress(QStringLiteral("impedance"));
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int n = 0;
    for (auto _ : state) {
        // Up and down in runs of 40 steps of the box, as a drag goes.
        const int step = (n++ / 40) % 2 == 0 ? 1 : -1;
        const auto begin = Clock::now();
        box->stepBy(step);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["impedance"] = pg.manager->workingPreset()->value(impedance).toDouble();
}

void refreshLimiterPage(benchmark::State &state)
{
    Page &pg = page();
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        emit pg.manager->workingPreset()->presetChanged();
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["outputs"] = pg.manager->workingPreset()->outputCount();
}

} // namespace LimiterPageBench

BENCHMARK(LimiterPageBench::dragLimiterImpedance)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LimiterPageBench::refreshLimiterPage)->Unit(benchmark::kMillisecond);

// ---- EQ / Gain and Speakers pages ----------------------------------------
// Both pages on the maximal preset, shown offscreen with the program's style
// sheet, each output on one of the project's measurements: 1000 spin-box
// steps (as a drag on the arrows gives them) on an output gain and on an
// input gain of the EQ / Gain page, each written to the preset and painted;
// switching the Speakers page's output tabs with a forced paint; a full
// refresh of each page on presetChanged. Goals: a step under 4 ms on average
// and under 16 ms at the 95th percentile, a tab switch under 16 ms, a
// refresh under 200 ms.
namespace EqAndSpeakersBench {

struct Pages
{
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<EqConfigurationWidget> eq;
    std::unique_ptr<BasicConfigurationWidget> speakers;

    Pages()
    {
        Project &p = project();
        p.db->setDeviceTypeId(135);
        const std::unique_ptr<DevicePreset> maximal = maximalPreset(p);
        manager = std::make_unique<PresetManager>(p.registry.get(), p.db.get(), 16);
        DefaultFlatMeasurementListModel *measurements = manager->measurementModel();
        const int rows = measurements->rowCount();
        for (int output = 0; output < maximal->outputCount(); ++output) {
            const int row = rows > 1 ? 1 + output % (rows - 1) : 0;
            maximal->setValue(TreeItemAddress{outputAddress(output), "measurement-id"},
                              measurements->index(row, 0).data().toInt());
        }
        manager->workingPreset()->copyFrom(*maximal);
        const QString sheet = loadStyleSheet() + developerWindowStyleSheet;
        eq = std::make_unique<EqConfigurationWidget>(manager.get());
        speakers = std::make_unique<BasicConfigurationWidget>(manager.get(), p.db->projectSettings());
        for (AbstractConfigurationWidget *page : {static_cast<AbstractConfigurationWidget *>(eq.get()),
                                                  static_cast<AbstractConfigurationWidget *>(speakers.get())}) {
            page->setStyleSheet(sheet);
            page->resize(410, 690);
            page->init();
            page->show();
        }
        QCoreApplication::processEvents();
    }
};

Pages &pages()
{
    return BenchFixture::shared<Pages>();
}

// Mean and 95th percentile of the per-step times, ms.
void reportSteps(benchmark::State &state, std::vector<double> &ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0.0;
    for (double value : ms)
        sum += value;
    state.counters["mean_ms"] = sum / double(ms.size());
    state.counters["p95_ms"] = ms.at(size_t(0.95 * double(ms.size() - 1)));
    state.counters["max_ms"] = ms.back();
}

// Up and down by one step in turns, so that the value stays in range.
void spinSteps(benchmark::State &state, QAbstractSpinBox *box)
{
    std::vector<double> ms;
    ms.reserve(size_t(state.max_iterations));
    int step = 1;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        box->stepBy(step);
        QCoreApplication::processEvents();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        step = -step;
    }
    reportSteps(state, ms);
}

void eqPageOutputGainSteps(benchmark::State &state)
{
    Pages &pg = pages();
    pg.eq->scrollArea()->ensureWidgetVisible(pg.eq->outputGainBox(3));
    spinSteps(state, pg.eq->outputGainBox(3));
}

void eqPageInputGainSteps(benchmark::State &state)
{
    Pages &pg = pages();
    pg.eq->setCurrentInput(2);
    pg.eq->scrollArea()->ensureWidgetVisible(pg.eq->inputGainBox(2));
    spinSteps(state, pg.eq->inputGainBox(2));
}

void speakersPageOutputTabs(benchmark::State &state)
{
    Pages &pg = pages();
    const int tabs = pg.speakers->outputTabWidget()->count();
    std::vector<double> ms;
    int next = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        next = (next + 1) % tabs;
        timer.start();
        pg.speakers->setCurrentOutput(next);
        pg.speakers->repaint();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportSteps(state, ms);
}

// One presetChanged refreshes both pages (and the preset manager's own
// listeners); the time of the whole.
void refreshBothPages(benchmark::State &state)
{
    Pages &pg = pages();
    for (auto _ : state) {
        emit pg.manager->workingPreset()->presetChanged();
        QCoreApplication::processEvents();
    }
    state.counters["inputs"] = pg.eq->inputTabWidget()->count();
    state.counters["outputs"] = pg.speakers->outputTabWidget()->count();
}

} // namespace EqAndSpeakersBench

BENCHMARK(EqAndSpeakersBench::eqPageOutputGainSteps)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(EqAndSpeakersBench::eqPageInputGainSteps)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(EqAndSpeakersBench::speakersPageOutputTabs)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(EqAndSpeakersBench::refreshBothPages)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN();
