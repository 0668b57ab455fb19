// The simulated ORV device's work in the GUI thread: one meter step (every
// 100 ms per device while pulsed) and one live record, on the largest
// default working preset that the factory builds for any device type, and,
// for comparison, on the largest ORV preset there is.
//
//   build-release/bench/bench_mockdevice

#include "../tests/communication/devicelink.h"
#include "../tests/libquennet/binary/presetfixture.h"
#include "benchfixture.h"
#include "binaryconverter.h"
#include "devicepreset.h"
#include "livecmd.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "v2devicecommandfactory.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace {

struct Setup
{
    Setup()
    {
        registry = DeviceLink::makeRegistry();
        // The factory's device types: every id the registry has a description for.
        int largestSize = -1;
        for (int type = 0; type < 0x400; ++type) {
            if (!registry->descriptionForDeviceType(type))
                continue;
            OrvMockDeviceFactory factory(registry.get());
            factory.setDeviceTypeId(type);
            std::unique_ptr<OrvMockDevice> device(factory.build());
            if (!device)
                continue;
            const int size = device->storedImage(PresetPosition::workingPreset()).size();
            if (size > largestSize) {
                largestSize = size;
                largestDefaultType = type;
            }
        }
        maximal = Fixture::maximalOrvPreset(*registry);
    }

    std::unique_ptr<OrvMockDevice> device(bool maximalPreset) const
    {
        OrvMockDeviceFactory factory(registry.get());
        factory.setDeviceTypeId(maximalPreset ? 0x84 : largestDefaultType);
        std::unique_ptr<OrvMockDevice> built(factory.build());
        if (maximalPreset)
            built->setWorkingPreset(maximal.get());
        return built;
    }

    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<DevicePreset> maximal;
    int largestDefaultType = -1;
};

Setup &setup()
{
    return BenchFixture::shared<Setup>();
}

void label(benchmark::State &state, const OrvMockDevice &device)
{
    std::unique_ptr<DevicePreset> working =
        setup().registry->binaryConverter()->toPreset(device.storedImage(PresetPosition::workingPreset()));
    state.SetLabel(QStringLiteral("type 0x%1, image %2 bytes, %3 outputs")
                       .arg(device.deviceData().deviceTypeId(), 0, 16)
                       .arg(device.storedImage(PresetPosition::workingPreset()).size())
                       .arg(working->outputCount())
                       .toStdString());
}

// The monitoring timer's step as the device runs it: levels, the output
// gains of the working preset, the message parsed into MonitoringData.
void meterStep(benchmark::State &state)
{
    std::unique_ptr<OrvMockDevice> device = setup().device(state.range(0));
    for (auto _ : state) {
        const MonitoringData data(device->monitoringMessage());
        benchmark::DoNotOptimize(data.isValid());
    }
    label(state, *device);
}

// A meter step right after the working preset changed, so that it reads the
// output gains from the new image.
void meterStepAfterChange(benchmark::State &state)
{
    std::unique_ptr<OrvMockDevice> device = setup().device(state.range(0));
    const QByteArray a = device->storedImage(PresetPosition::workingPreset());
    std::unique_ptr<DevicePreset> changed = setup().registry->binaryConverter()->toPreset(a);
    changed->setName(QStringLiteral("Changed"));
    std::unique_ptr<DevicePreset> original = setup().registry->binaryConverter()->toPreset(a);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        device->setWorkingPreset(flip ? changed.get() : original.get());
        flip = !flip;
        state.ResumeTiming();
        const MonitoringData data(device->monitoringMessage());
        benchmark::DoNotOptimize(data.isValid());
    }
    label(state, *device);
}

// One 16-byte live record (a gain of the first input, or the device's
// name when the preset has no input), executed and answered.
void liveRecord(benchmark::State &state)
{
    std::unique_ptr<OrvMockDevice> device = setup().device(state.range(0));
    std::unique_ptr<DevicePreset> working =
        setup().registry->binaryConverter()->toPreset(device->storedImage(PresetPosition::workingPreset()));
    const TreeItemAddress address = working->hasItem(TreeItemAddress{"device", "input", 0, "gain"})
                                        ? TreeItemAddress{"device", "input", 0, "gain"}
                                        : TreeItemAddress{"device", "input-gain-max"};
    const V2DeviceCommandFactory &factory = static_cast<const V2DeviceCommandFactory &>(*device->commandFactories().first());
    double value = -1.0;
    for (auto _ : state) {
        value = value < -10.0 ? -1.0 : value - 0.5;
        const Orv::LiveCmd cmd = Orv::liveCmdForValue(*working->description(), address, value, false);
        const DeviceCommand command = factory.createCommand(
            V2DeviceCommandFactory::header(V2DeviceCommandFactory::LiveCommand, {BasicHeader::EXP}, 255, cmd.toByteArray()));
        const MockDevice::Answer answer = device->executeCmd(command);
        benchmark::DoNotOptimize(answer.first.data());
    }
    label(state, *device);
}

} // namespace

BENCHMARK(meterStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(meterStepAfterChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(liveRecord)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString());
    // The binary writer's warnings about default values would flood the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchFixture::endAll();
    benchmark::Shutdown();
    return 0;
}
