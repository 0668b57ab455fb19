// A maximal ORV preset up to a device and back: a DirectlyConnectedDevice
// on the serial transport and a pty, with the Python device peer pacing
// both directions to a 115200-baud line (10 bits per byte). Reported: the
// round trip (upload, then download) and the share of it that our side
// spends converting the preset (toBinary for the upload, toPreset for the
// download), measured on the same preset outside the transfer.

#include "../tests/communication/devicelink.h"
#include "../tests/libquennet/binary/presetfixture.h"

#include "benchfixture.h"
#include "binaryconverter.h"
#include "devicepreset.h"
#include "retrievepresetrequest.h"
#include "submitpresetrequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

struct Setup
{
    Setup()
    {
        registry = DeviceLink::makeRegistry();
        link = std::make_unique<DeviceLink>(QStringList{QStringLiteral("--baud"), QStringLiteral("115200")});
        connected = link->connect(*registry);
        preset = Fixture::maximalOrvPreset(*registry);
    }
    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<DevicePreset> preset;
    bool connected = false;
};

Setup &setup()
{
    return BenchFixture::shared<Setup>();
}

// Median-free, plain mean of a few runs: the line dominates.
double conversionSeconds(const Setup &s, int runs)
{
    const BinaryConverter *converter = s.registry->binaryConverter();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i) {
        const QByteArray image = converter->toBinary(*s.preset);
        std::unique_ptr<DevicePreset> back = converter->toPreset(image);
        benchmark::DoNotOptimize(back.get());
    }
    return timer.nsecsElapsed() / 1e9 / runs;
}

void maximalPresetRoundTrip(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.connected) {
        state.SkipWithError("the device peer did not start");
        return;
    }
    DirectlyConnectedDevice *device = s.link->device.get();
    const qint64 imageSize = s.registry->binaryConverter()->toBinary(*s.preset).size();
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!DeviceLink::finishes(device->overwritePreset(s.preset.get(), PresetPosition(0, true)), 120000)) {
            state.SkipWithError("upload failed");
            return;
        }
        if (!DeviceLink::finishes(device->retrievePreset(PresetPosition(0, true), 254), 120000)) {
            state.SkipWithError("download failed");
            return;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double roundTrip = total / double(state.iterations());
    const double conversion = conversionSeconds(s, 5);
    state.counters["image_bytes"] = double(imageSize);
    state.counters["round_trip_s"] = roundTrip;
    state.counters["conversion_ms"] = conversion * 1e3;
    state.counters["conversion_share_pct"] = 100.0 * conversion / roundTrip;
}

} // namespace

BENCHMARK(maximalPresetRoundTrip)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    BenchFixture::endAll();
    benchmark::Shutdown();
    return 0;
}
