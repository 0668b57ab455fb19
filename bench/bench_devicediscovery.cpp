// One poll of the device manager with the system's serial port lister, from
// poll() until the manager has taken the list: the poll timer fires in the
// GUI thread every second, so what the poll costs that thread has to stay
// well below a frame (goal: under 5 ms). The GUI thread only starts the
// listing and takes its result; it sleeps in its event loop meanwhile, so
// the CPU column is the GUI thread's cost and the time column the whole
// cycle. Also the listing alone, as a worker thread runs it.

#include "builtinregistry.h"
#include "corebenchmain.h"
#include "orvdevicemanager.h"
#include "serialportlister.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace {

void pollWithSystemLister(benchmark::State &state)
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    OrvDeviceManager manager(registry.get(), QHostAddress());
    QEventLoop loop;
    QObject::connect(&manager, &OrvDeviceManager::pollCompleted, &loop, &QEventLoop::quit);
    int ports = 0;
    for (auto _ : state) {
        manager.poll();
        loop.exec();
        ports = manager.activeSerialPorts().size();
    }
    state.counters["device ports"] = ports;
}

void listSystemPorts(benchmark::State &state)
{
    const SystemSerialPortLister lister;
    int ports = 0;
    for (auto _ : state) {
        const QList<SerialPortInfo> listed = lister.availablePorts();
        ports = listed.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["ports"] = ports;
}

} // namespace

BENCHMARK(pollWithSystemLister)->Unit(benchmark::kMillisecond);
BENCHMARK(listSystemPorts)->Unit(benchmark::kMillisecond);

SORVANE_CORE_BENCHMARK_MAIN()
