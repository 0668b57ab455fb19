// The crossover page's editors on the maximal amplifier preset, as the page
// holds them: six FIR crossover editors and five crossover controls, shown
// offscreen with the designer's style sheet. Measured: a step of a locked
// crossover's frequency in its control (written through the rules, carried
// by the lock to the upper output, every algorithm reset, every editor's
// state rules run again), a switch of the crossover type between "Custom"
// and a FIR type, and building the eleven widgets.
//
// The form paints all six editors at once; the crossover page shows one
// output at a time (its output tabs), so a switch there paints one editor
// while the rules of all six run. The type switch is measured both ways.
#include "benchtiming.h"
#include "crossovercontrol.h"
#include "crossoverfireditor.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "treeitem.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

using namespace EditorFixtures;

namespace {

using namespace BenchTiming;

struct CrossoverPage
{
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QVector<CrossoverFirEditor *> editors;
    QVector<CrossoverControl *> controls;
};

// The editors and controls of every output and lock in one shown form.
std::unique_ptr<CrossoverPage> buildPage(DevicePreset *preset, bool withEditors = true)
{
    auto page = std::make_unique<CrossoverPage>();
    page->form->setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *layout = new QVBoxLayout(page->form.get());
    for (int lock = 0; lock < MaximalLocks; ++lock) {
        page->controls.append(new CrossoverControl(preset, lock));
        layout->addWidget(page->controls.last());
    }
    for (int n = 0; withEditors && n < MaximalOutputs; ++n) {
        page->editors.append(new CrossoverFirEditor(preset, n));
        layout->addWidget(page->editors.last());
    }
    page->form->show();
    QCoreApplication::processEvents();
    return page;
}

std::unique_ptr<DevicePreset> activePreset()
{
    auto preset = maximalAmplifierPreset();
    for (int n = 0; n < MaximalOutputs; ++n)
        preset->setValue(crossoverFirAddress(n) + TreeItemAddress{"active"}, true);
    return preset;
}

// Marks every output's FIR as designed from stored coefficients, as after
// a design, so that the next crossover change has to reset them all.
void markDesigned(DevicePreset *preset)
{
    for (int n = 0; n < MaximalOutputs; ++n)
        preset->item(crossoverFirAddress(n) + TreeItemAddress{"algorithm-id"})->setValue(2);
}

// One iteration: the up arrow of lock 2's frequency box (10 Hz more).
// Argument 0: without the FIR editors, whose state rules and boxes then
// cost nothing; the difference to argument 1 is the editors' share.
void lockedFrequencyStep(benchmark::State &state)
{
    const auto preset = activePreset();
    const auto page = buildPage(preset.get(), state.range(0) != 0);
    auto *frequency = page->controls.at(2)->findChild<QDoubleSpinBox *>(QStringLiteral("frequencyDoubleSpinBox"));
    frequency->setValue(1000);
    int changes = 0;
    QObject::connect(preset.get(), &DevicePreset::valueChanged, preset.get(),
                     [&changes](const TreeItemAddress &) { ++changes; });

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        markDesigned(preset.get());
        // Up and down in turns of a hundred steps, within the box's range.
        const int direction = (step++ / 100) % 2 ? -1 : 1;
        state.ResumeTiming();
        const auto begin = Clock::now();
        frequency->stepBy(direction);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["value changes"] = benchmark::Counter(changes, benchmark::Counter::kAvgIterations);
    const TreeItemAddress upperLow = crossoverFirAddress(3) + TreeItemAddress{"frequency", 0};
    const TreeItemAddress lowerHigh = crossoverFirAddress(2) + TreeItemAddress{"frequency", 1};
    // The lock carried every step: 1 when both edges agree at the end.
    state.counters["edges equal"] = preset->value(upperLow) == preset->value(lowerHigh);
}

// One iteration: the crossover type from "Custom" to "FIR (with Speaker
// Compensation)" or back, as the page's type box writes it, until what the
// switch posted (layouts of the shown and hidden rows, the paint of the
// form) is done. Argument 0 and 1 as above; 2: all six editors built and
// bound, only output 0's shown, as the page's output tabs show it.
void crossoverTypeSwitch(benchmark::State &state)
{
    const auto preset = activePreset();
    const auto page = buildPage(preset.get(), state.range(0) != 0);
    if (state.range(0) == 2) {
        // Within a hidden tab page an editor stays unseen even when its
        // state rule shows it again.
        auto *hiddenTabs = new QWidget(page->form.get());
        hiddenTabs->hide();
        for (int n = 1; n < page->editors.size(); ++n)
            page->editors.at(n)->setParent(hiddenTabs);
        // The form shrinks to what it shows, as it was built for six.
        page->form->layout()->activate();
        page->form->resize(page->form->width(), page->form->minimumSizeHint().height());
        QCoreApplication::processEvents();
    }
    const TreeItemAddress type{"device", "xover-type"};
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    // Until the rules and state functions are through, before the event loop.
    double cascade = 0.0;
    int n = 0;
    for (auto _ : state) {
        const int next = n++ % 2 ? 4 : 2;
        const auto begin = Clock::now();
        preset->setValue(type, next);
        cascade += millisecondsSince(begin);
        QCoreApplication::processEvents();
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["cascade_mean_ms"] = milliseconds.empty() ? 0.0 : cascade / milliseconds.size();
}

// One iteration: the six editors and five controls built and bound,
// loaded from the preset and shown.
void buildEditors(benchmark::State &state)
{
    const auto preset = activePreset();
    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        auto page = buildPage(preset.get());
        milliseconds.push_back(millisecondsSince(begin));
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    setTimingCounters(state, milliseconds);
}

} // namespace

BENCHMARK(lockedFrequencyStep)->Arg(1)->Arg(0)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(crossoverTypeSwitch)->Arg(1)->Arg(0)->Arg(2)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(buildEditors)->Iterations(20)->Unit(benchmark::kMillisecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
