// The controller window on a simulated device holding a maximal base preset
// (4 inputs, 6 outputs, 20 EQs per channel, three stereo links, released
// crossover filters, configurable limiters), offscreen:
//  - opening: the window made and given the base preset as a
//    resynchronisation gives it, up to its first paint; the goal is under
//    300 ms;
//  - one monitoring message fanned out to every meter and the visible tab
//    repainted; the goal is under 16 ms (mean and 95th percentile), with
//    only "Main" built as at opening and with all eleven tabs built, as
//    after the user has been to each;
//  - a tab brought to the front for the first time and painted ("In 1",
//    "Out 1"), reported;
//  - from opening to in sync on a device answering as the demo devices do
//    (every 50 ms), reported.
//
//   build-release/bench/bench_controllerwindow

#include "../tests/presetlogic/userpresetfixtures.h"
#include "benchtiming.h"
#include "devicepreset.h"
#include "livesyncer.h"
#include "monitoringdata.h"
#include "orvcontrollerwindow.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "syncmanager.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>

#include <memory>
#include <utility>
#include <vector>

using namespace UserFixture;

namespace {

constexpr int deviceType = 0x84;
constexpr int inputs = 4;
constexpr int outputs = 6;
constexpr int eqsPerChannel = 20;

std::unique_ptr<DevicePreset> maximalBasePreset(const ORVDeviceConfigRepo &registry)
{
    std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, inputs, outputs);
    base->setName(QStringLiteral("Bench Base"));
    for (int i = 0; i < inputs; ++i)
        setSpecialFlags(*base, input(i), "eq", QVector<bool>(eqsPerChannel, true));
    for (int k = 0; k < outputs; ++k) {
        TreeItem *out = base->item(output(k));
        out->setChildValue(S("is-special"), true);
        out->setChildValue(S("limiter-configurable"), true);
        out->setChildValue(S("iirs-configurable"), true);
        setSpecialFlags(*base, output(k), "eq", QVector<bool>(eqsPerChannel, true));
        setSpecialFlags(*base, output(k), "filter", {true, true});
        base->item(at(output(k), "filter[0]"))->setChildValue(S("max-order"), 8);
        base->item(at(output(k), "filter[1]"))->setChildValue(S("max-order"), 4);
    }
    return base;
}

struct Setup
{
    explicit Setup(int responseInterval)
    {
        registry = makeRegistry();
        OrvMockDeviceFactory factory(registry.get());
        factory.setDeviceTypeId(deviceType);
        device.reset(factory.build());
        device->setResponseInterval(responseInterval);
        base = maximalBasePreset(*registry);
        device->addPreset(base.get(), false);
        device->recallPresetAt(0, 0);
        QElapsedTimer clock;
        clock.start();
        while (!device->secondPosition() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The window as the manager opens it, with the base preset brought in
    // as a resynchronisation brings it (three stereo links set).
    std::unique_ptr<OrvControllerWindow> openWithBasePreset() const
    {
        auto window = std::make_unique<OrvControllerWindow>(registry.get(), device.get(), nullptr, false);
        std::unique_ptr<DevicePreset> copy(base->clone());
        std::unique_ptr<DevicePreset> working(base->clone());
        window->syncManager()->liveSyncer()->updateBasePreset(std::move(copy), working.get(), PresetPosition(0, false));
        for (int link = 0; link < 3; ++link) {
            if (window->preset()->hasItem(stereoLink(link)))
                window->preset()->setValue(stereoLink(link), true);
        }
        return window;
    }

    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<OrvMockDevice> device;
    std::unique_ptr<DevicePreset> base;
};

// The window painted, the time since `begin` noted; then, untimed, the
// window closed and its deferred deletions done.
void paintAndClose(benchmark::State &state, std::unique_ptr<OrvControllerWindow> window,
                   BenchTiming::Clock::time_point begin, std::vector<double> &times)
{
    QPixmap painted = window->grab();
    benchmark::DoNotOptimize(painted);
    times.push_back(BenchTiming::millisecondsSince(begin));
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_OpenToFirstPaint(benchmark::State &state)
{
    Setup setup(1000);
    std::vector<double> times;
    for (auto _ : state) {
        const auto begin = BenchTiming::Clock::now();
        paintAndClose(state, setup.openWithBasePreset(), begin, times);
    }
    BenchTiming::setTimingCounters(state, times);
}
BENCHMARK(BM_OpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MonitoringMessage(benchmark::State &state)
{
    Setup setup(1000);
    std::unique_ptr<OrvControllerWindow> window = setup.openWithBasePreset();
    if (state.range(0)) {
        for (int i = 0; i < window->tabs()->count(); ++i)
            window->ensureTabBuilt(i);
    }
    window->show();
    QCoreApplication::processEvents();
    QWidget *visible = window->tabs()->currentWidget();
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        const MonitoringData data(setup.device->monitoringMessage());
        state.ResumeTiming();
        const auto begin = BenchTiming::Clock::now();
        emit setup.device->receivedMonitoringData(setup.device.get(), data, 0);
        visible->repaint();
        times.push_back(BenchTiming::millisecondsSince(begin));
    }
    BenchTiming::setTimingCounters(state, times);
}
BENCHMARK(BM_MonitoringMessage)->ArgName("allTabsBuilt")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(500);

void BM_FirstShowOfTab(benchmark::State &state)
{
    Setup setup(1000);
    const int tab = int(state.range(0));
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<OrvControllerWindow> window = setup.openWithBasePreset();
        window->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto begin = BenchTiming::Clock::now();
        window->tabs()->setCurrentIndex(tab);
        paintAndClose(state, std::move(window), begin, times);
    }
    BenchTiming::setTimingCounters(state, times);
}
BENCHMARK(BM_FirstShowOfTab)->ArgName("tab")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenToInSync(benchmark::State &state)
{
    // As the demo devices answer.
    Setup setup(50);
    std::vector<double> times;
    for (auto _ : state) {
        const auto begin = BenchTiming::Clock::now();
        auto window = std::make_unique<OrvControllerWindow>(setup.registry.get(), setup.device.get(), nullptr, false);
        SyncManager *sync = window->syncManager();
        // Without a pulser the connection counts as lost; the preset link
        // alone tells when the preset is in step.
        QElapsedTimer clock;
        clock.start();
        while (sync->presetLink() != SyncManager::LinkInSync && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(BenchTiming::millisecondsSince(begin));
        if (sync->presetLink() != SyncManager::LinkInSync)
            state.SkipWithError("not in sync within 30 s");
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    BenchTiming::setTimingCounters(state, times);
}
BENCHMARK(BM_OpenToInSync)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

SORVANE_WIDGET_BENCHMARK_MAIN();
