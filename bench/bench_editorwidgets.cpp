// The editors of the configuration pages bound to the maximal amplifier
// preset as their hosts bind them: steps of the pre-FIR delay's samples box
// and threshold writes (each written through the amplifier rules and shown
// again in every unit box), the channel editor's refresh after an output is
// added, and painting a 20-band designer EQ table with its delegate and the
// designer's style sheet. Offscreen.
#include "benchtiming.h"
#include "amplifiercharacteristic.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "eqtabledelegate.h"
#include "limitereditor.h"
#include "limiterthresholdcomponent.h"
#include "orvchanneleditor.h"
#include "orvdeviceconfigrepo.h"
#include "prefirdelaycomponent.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "uipresetconnector.h"
#include "widgetbenchmain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QTableView>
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

// A form with the designer's look holding the editor, shown.
std::unique_ptr<QWidget> hostForm(QWidget *editor)
{
    auto form = std::make_unique<QWidget>();
    form->setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *layout = new QVBoxLayout(form.get());
    layout->addWidget(editor);
    form->resize(450, 80);
    form->show();
    QCoreApplication::processEvents();
    return form;
}

// Counts the preset's changes of the value at the address into *writes.
void countWrites(DevicePreset *preset, const TreeItemAddress &address, int *writes)
{
    QObject::connect(preset, &DevicePreset::valueChanged, preset,
                     [address, writes](const TreeItemAddress &changed) { *writes += changed == address; });
}

// One iteration: the up arrow of the samples box (two samples more),
// written into the preset through the rules, the unit boxes updated.
void preFirDelayStep(benchmark::State &state)
{
    const auto preset = maximalAmplifierPreset();
    auto *editor = new PreFirDelayComponent;
    const auto form = hostForm(editor);
    const TreeItemAddress address = outputAddress(2) + TreeItemAddress{"pre-fir-delay"};
    auto *connector = new UiPresetConnector(preset.get());
    connector->connectBoxWithState(editor, address, [](const UiPresetConnector::PresetProxy &) {
        return UiPresetConnector::ShownEnabled;
    });
    connector->watchBoxRange(editor);
    connector->updateAllBoxes();
    auto *samples = editor->findChild<QAbstractSpinBox *>(QStringLiteral("delaySamplesBox"));
    int writes = 0;
    countWrites(preset.get(), address, &writes);

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        samples->stepBy(1);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["preset writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
    state.counters["final samples"] = preset->value(address).toInt();
}

// One iteration: a new power in the watt box, written into the preset
// through the rules, volts and dBu recomputed, the maximum checked.
void thresholdWrite(benchmark::State &state)
{
    const auto preset = maximalAmplifierPreset();
    auto *editor = new LimiterThresholdComponent;
    const auto form = hostForm(editor);
    const TreeItemAddress address = outputAddress(1) + TreeItemAddress{"band-peaklimiter", 0, "powerthreshold"};
    auto *connector = new UiPresetConnector(preset.get());
    connector->connectBox(editor, address);
    connector->watchBoxRange(editor);
    connector->updateAllBoxes();
    editor->setImpedance(preset->value(outputAddress(1) + TreeItemAddress{"impedance"}).toDouble());
    editor->setVoltageMode(LimiterThresholdComponent::Peak);
    editor->setMaximumPower(2000);
    auto *watts = editor->findChild<QDoubleSpinBox *>(QStringLiteral("wattBox"));
    int writes = 0;
    countWrites(preset.get(), address, &writes);

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int n = 0;
    for (auto _ : state) {
        // Across the maximum power now and then, so that the mark changes too.
        const double power = 100 + (n++ % 40) * 50;
        const auto begin = Clock::now();
        watts->setValue(power);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["preset writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}

// One iteration: a sixth output added to a five-output preset, the rules'
// work included, and the bound channel editor's refresh that follows (its
// items rebuilt, every box reloaded). The refresh alone is timed between
// two receivers of the preset's structure signal around the editor's.
// Taking the output away again is not measured.
void outputInsertion(benchmark::State &state)
{
    const auto preset = maximalAmplifierPreset();
    auto *editor = new OrvChannelEditor;
    const auto form = hostForm(editor);
    preset->setOutputCount(5);
    Clock::time_point refreshBegin;
    double refreshing = 0; // ms spent in refreshes since the last reset
    int refreshes = 0;
    QObject::connect(preset.get(), &DevicePreset::structureChanged, preset.get(),
                     [&refreshBegin](const TreeItemAddress &) { refreshBegin = Clock::now(); });
    editor->setPreset(preset.get());
    QObject::connect(preset.get(), &DevicePreset::structureChanged, preset.get(),
                     [&](const TreeItemAddress &address) {
                         if (address == deviceAddress()) {
                             refreshing += millisecondsSince(refreshBegin);
                             ++refreshes;
                         }
                     });

    std::vector<double> milliseconds;
    std::vector<double> refresh;
    milliseconds.reserve(state.max_iterations);
    refresh.reserve(state.max_iterations);
    int items = 0;
    int insertionRefreshes = 0;
    for (auto _ : state) {
        refreshing = 0;
        refreshes = 0;
        const auto begin = Clock::now();
        preset->setOutputCount(6);
        milliseconds.push_back(millisecondsSince(begin));
        state.PauseTiming();
        refresh.push_back(refreshing);
        insertionRefreshes += refreshes;
        items = editor->channelBox(0)->count();
        preset->setOutputCount(5);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    setTimingCounters(state, milliseconds);
    std::sort(refresh.begin(), refresh.end());
    if (!refresh.empty()) {
        state.counters["refresh_mean_ms"] = std::accumulate(refresh.begin(), refresh.end(), 0.0) / refresh.size();
        state.counters["refresh_p95_ms"] = refresh.at(size_t(0.95 * (refresh.size() - 1)));
    }
    // "Off" and one item per output once the editor has refreshed.
    state.counters["items"] = items;
    state.counters["refreshes"] = benchmark::Counter(insertionRefreshes, benchmark::Counter::kAvgIterations);
}

// Painting a 20-band output EQ with every fourth band switched off.
void paintDeveloperEqTable(benchmark::State &state)
{
    const auto preset = maximalAmplifierPreset();
    DeveloperEqTableModel model;
    model.setParentItem(preset.get(), outputAddress(0));
    QWidget form;
    form.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    auto *layout = new QVBoxLayout(&form);
    auto *view = new QTableView(&form);
    layout->addWidget(view);
    view->setItemDelegate(new EqTableDelegate(view));
    view->setModel(&model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(27);
    const double widths[] = {0.09, 0.3, 0.22, 0.15, 0.15, 0.09};
    for (int column = 0; column < 6; ++column)
        view->setColumnWidth(column, int(widths[column] * 414));
    form.resize(450, 27 * 20 + 70);
    form.show();
    QCoreApplication::processEvents();
    // The first paint makes the index widgets; it is not measured.
    view->viewport()->repaint();

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        const auto begin = Clock::now();
        view->viewport()->repaint();
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["rows"] = model.rowCount();
}

} // namespace

BENCHMARK(preFirDelayStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(thresholdWrite)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(outputInsertion)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(paintDeveloperEqTable)->Iterations(300)->Unit(benchmark::kMillisecond);

// The limiter panel of output 1 on a built-in amplifier (device type 136),
// bound and shown.
struct LimiterPanel
{
    LimiterPanel()
        : characteristic(&registry())
        , preset(maximalAmplifierPreset())
    {
        characteristic.setDeviceType(136, 0);
        attachProjectContext(preset.get(), 136, &characteristic);
        editor = new LimiterEditor(&characteristic, preset.get(), 1);
        form = hostForm(editor);
        editor->bindBandEditors();
        QCoreApplication::processEvents();
    }

    AmplifierCharacteristic characteristic;
    std::unique_ptr<DevicePreset> preset;
    LimiterEditor *editor = nullptr;
    std::unique_ptr<QWidget> form;
};

// One iteration: one step of the speaker impedance box, as a drag over its
// arrows gives: "impedance" and then "maxw" written through the rules, the
// power box and the four band editors updated.
void limiterImpedanceStep(benchmark::State &state)
{
    LimiterPanel panel;
    auto *impedance = panel.editor->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"));
    impedance->setSingleStep(0.1);
    int writes = 0;
    countWrites(panel.preset.get(), outputAddress(1) + TreeItemAddress{"maxw"}, &writes);

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    int n = 0;
    for (auto _ : state) {
        // 2 to 22 Ω and back, across the curve's points.
        const int step = (n++ / 200) % 2 == 0 ? 1 : -1;
        const auto begin = Clock::now();
        impedance->stepBy(step);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
    state.counters["maxw changes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
}

// One iteration: the limiter type picked from "Custom" to "Simple": the
// bands adapted by the rules, the band editors' rules re-evaluated, the
// titles and the user-controllable switch updated. Going back to "Custom"
// is not timed.
void limiterTypeCustomToSimple(benchmark::State &state)
{
    LimiterPanel panel;
    auto *selector = panel.editor->findChild<QComboBox *>(QStringLiteral("limiterTypeSelector"));

    std::vector<double> milliseconds;
    milliseconds.reserve(state.max_iterations);
    for (auto _ : state) {
        state.PauseTiming();
        selector->setCurrentIndex(2);
        state.ResumeTiming();
        const auto begin = Clock::now();
        selector->setCurrentIndex(0);
        milliseconds.push_back(millisecondsSince(begin));
    }
    setTimingCounters(state, milliseconds);
}

BENCHMARK(limiterImpedanceStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(limiterTypeCustomToSimple)->Iterations(200)->Unit(benchmark::kMicrosecond);

SORVANE_WIDGET_BENCHMARK_MAIN()
