// One poll of the device manager with the system's serial port lister: it
// runs in the GUI thread every second, so it has to stay well below a frame
// (goal: under 5 ms). Also the listing alone, which is most of a poll.

#include "builtinregistry.h"
#include "orvdevicemanager.h"
#include "serialportlister.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void pollWithSystemLister(benchmark::State &state)
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    OrvDeviceManager manager(registry.get(), QHostAddress());
    int ports = 0;
    for (auto _ : state) {
        manager.poll();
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
