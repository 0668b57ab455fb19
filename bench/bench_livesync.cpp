// Live control of a simulated ORV device (answering every 1 ms) through the
// synchronisation manager, in the GUI thread:
//  - batch latency: from the first change of a batch to its message reaching
//    the device's communicator (the queued call of queueCmd arriving there),
//    over 1000 batches; the goal is the 120 ms window plus at most 5 ms;
//  - a slider drag: one gain at 60 Hz for 5 s; messages per batch for that
//    address (at most one) and the GUI-thread cost of one change;
//  - one batch with a crossover change: its latency and the cost of building
//    and sending its records, beside a plain gain batch.
//
//   build-release/bench/bench_livesync

#include "../tests/presetlogic/userpresetfixtures.h"
#include "benchfixture.h"
#include "builtinresources.h"
#include "corebenchmain.h"
#include "devicepreset.h"
#include "devicerequest.h"
#include "livecmd.h"
#include "livesyncer.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "syncmanager.h"
#include "v2devicecommandfactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

using namespace UserFixture;

namespace {

constexpr int deviceType = 0x84;

// Notes when a queued call reaches the communicator.
class ArrivalWatch : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && arrivalNs < 0)
            arrivalNs = clock.nsecsElapsed();
        return false;
    }
    QElapsedTimer clock;
    qint64 arrivalNs = -1;
};

struct Setup
{
    Setup()
    {
        initBuiltinDescriptions();
        registry = makeRegistry();
        OrvMockDeviceFactory factory(registry.get());
        factory.setDeviceTypeId(deviceType);
        device.reset(factory.build());
        device->setResponseInterval(1);

        // Outputs the user controls, every EQ and filter released.
        std::unique_ptr<DevicePreset> base = makePreset(*registry, AmplifierType, 2, 3);
        base->setName(QStringLiteral("Bench Base"));
        for (int k = 0; k < 3; ++k) {
            TreeItem *out = base->item(output(k));
            out->setChildValue(S("is-special"), true);
            setSpecialFlags(*base, output(k), "eq", {true, true, true});
            setSpecialFlags(*base, output(k), "filter", {true, true});
            base->item(at(output(k), "filter[0]"))->setChildValue(S("max-order"), 8);
            base->item(at(output(k), "filter[1]"))->setChildValue(S("max-order"), 4);
        }
        for (int i = 0; i < 2; ++i)
            setSpecialFlags(*base, input(i), "eq", {true, true});
        device->addPreset(base.get(), false);
        device->recallPresetAt(0, 0);
        runUntil([this] { return device->secondPosition().has_value(); });

        user.reset(registry->createPreset(UserType));
        manager = std::make_unique<SyncManager>(user.get(), device.get(), nullptr);
        manager->resyncPreset();
        runUntil([this] { return manager->presetLink() == SyncManager::LinkInSync; });
        ready = manager->presetLink() == SyncManager::LinkInSync;

        // An active Butterworth low pass of order 8 on output 0.
        const TreeItemAddress filter = at(output(0), "filter[0]");
        user->setValue(filter.subAddress("characteristic"), 2);
        user->setValue(filter.subAddress("order"), 8);
        user->setValue(filter.subAddress("active"), true);
        settle();

        device->mockCommunicator()->installEventFilter(&watch);
        watch.clock.start();
    }

    template<typename Condition>
    static void runUntil(Condition condition)
    {
        QElapsedTimer guard;
        guard.start();
        while (!condition() && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // Every live request answered and nothing queued.
    void settle()
    {
        const LiveSyncer *syncer = manager->liveSyncer();
        runUntil([syncer] {
            return syncer->state() == LiveSyncer::InSync && syncer->dirtyAddresses().isEmpty()
                && syncer->pendingRequestCount() == 0;
        });
    }

    // One batch with a single change: milliseconds from the change to the
    // message reaching the communicator.
    double batchLatencyMs(const TreeItemAddress &address, QVariant value)
    {
        // Only a change starts a batch.
        if (user->value(address) == value)
            value = value.toDouble() + 1.0;
        watch.arrivalNs = -1;
        const qint64 start = watch.clock.nsecsElapsed();
        user->setValue(address, value);
        runUntil([this] { return watch.arrivalNs >= 0; });
        const double ms = (watch.arrivalNs - start) / 1e6;
        settle();
        return ms;
    }

    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<OrvMockDevice> device;
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<SyncManager> manager;
    ArrivalWatch watch;
    bool ready = false;
};

Setup &setup()
{
    return BenchFixture::shared<Setup>();
}

void reportLatencies(benchmark::State &state, std::vector<double> latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const double mean = std::accumulate(latencies.begin(), latencies.end(), 0.0) / double(latencies.size());
    const size_t p99 = std::min(latencies.size() - 1, size_t(std::ceil(0.99 * double(latencies.size()))) - 1);
    state.counters["mean_ms"] = mean;
    state.counters["p99_ms"] = latencies[p99];
    state.counters["max_ms"] = latencies.back();
    state.counters["min_ms"] = latencies.front();
    state.counters["p99_over_window_ms"] = latencies[p99] - LiveSyncer::batchInterval;
}

void batchLatency(benchmark::State &state, const TreeItemAddress &address, bool crossover)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("the simulated device did not synchronise");
        return;
    }
    std::vector<double> latencies;
    int i = 0;
    for (auto _ : state) {
        const QVariant value = crossover ? QVariant(1000.0 + 10 * (i % 50)) : QVariant(-20.0 + (i % 100) * 0.1);
        const double ms = s.batchLatencyMs(address, value);
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        ++i;
    }
    reportLatencies(state, latencies);
}

void BM_BatchLatency_Gain(benchmark::State &state)
{
    batchLatency(state, at(output(1), "gain"), false);
}
BENCHMARK(BM_BatchLatency_Gain)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BatchLatency_Crossover(benchmark::State &state)
{
    batchLatency(state, at(output(0), "filter[0]/frequency"), true);
}
BENCHMARK(BM_BatchLatency_Crossover)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The GUI thread's work for one batch of one address: records, message and
// request, without the wait.
void batchSendCost(benchmark::State &state, const TreeItemAddress &address, bool crossover)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("the simulated device did not synchronise");
        return;
    }
    int i = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        QVariant value = crossover ? QVariant(1000.0 + 10 * (i % 50)) : QVariant(-20.0 + (i % 100) * 0.1);
        if (s.user->value(address) == value)
            value = value.toDouble() + 1.0;
        s.user->setValue(address, value);
        clock.start();
        s.manager->liveSyncer()->syncAllDirtyAddrs();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        s.settle();
        ++i;
    }
}

void BM_BatchSendCost_Gain(benchmark::State &state)
{
    batchSendCost(state, at(output(1), "gain"), false);
}
BENCHMARK(BM_BatchSendCost_Gain)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BatchSendCost_Crossover(benchmark::State &state)
{
    batchSendCost(state, at(output(0), "filter[0]/frequency"), true);
}
BENCHMARK(BM_BatchSendCost_Crossover)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One gain dragged at 60 Hz for 5 s: the messages of each batch, and the
// GUI thread's time per change (the preset write with the queueing).
void BM_SliderDrag(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ready) {
        state.SkipWithError("the simulated device did not synchronise");
        return;
    }
    const TreeItemAddress gain = at(output(2), "gain");
    for (auto _ : state) {
        // Messages per batch: the requests sent in one pass of the event loop
        // (only the gain changes, so every one is a message for it).
        QVector<int> perBatch;
        bool batchOpen = false;
        QObject scope;
        QObject::connect(s.device.get(), &Device::requestSent, &scope, [&] {
            if (!batchOpen) {
                batchOpen = true;
                perBatch << 0;
                QMetaObject::invokeMethod(&scope, [&] { batchOpen = false; }, Qt::QueuedConnection);
            }
            ++perBatch.last();
        });

        std::vector<double> costs;
        QElapsedTimer clock;
        QTimer drag;
        drag.setTimerType(Qt::PreciseTimer);
        drag.setInterval(1000 / 60);
        int changes = 0;
        QObject::connect(&drag, &QTimer::timeout, &scope, [&] {
            clock.start();
            s.user->setValue(gain, -40.0 + (changes % 300) * 0.1);
            costs.push_back(clock.nsecsElapsed() / 1e3);
            if (++changes == 300)
                drag.stop();
        });
        drag.start();
        Setup::runUntil([&] { return changes == 300; });
        s.settle();

        const double meanCost = std::accumulate(costs.begin(), costs.end(), 0.0) / double(costs.size());
        std::sort(costs.begin(), costs.end());
        state.counters["changes"] = changes;
        state.counters["batches"] = perBatch.size();
        state.counters["max_msgs_per_batch"] = perBatch.isEmpty() ? 0 : *std::max_element(perBatch.begin(), perBatch.end());
        state.counters["cost_per_change_us"] = meanCost;
        state.counters["p99_cost_per_change_us"] = costs[size_t(0.99 * double(costs.size()))];
    }
}
BENCHMARK(BM_SliderDrag)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

SORVANE_CORE_BENCHMARK_MAIN()
