// Conversions of a maximal ORV preset: every child count at the ORV
// description's maximum and 2048 FIR taps per output. Besides, the work of
// one input of the binary-image fuzz target on the default image of each
// preset type, and building the default preset of each type.

#include "../tests/libquennet/binary/presetfixture.h"

#include "benchfixture.h"
#include "binaryconverter.h"
#include "builtinresources.h"
#include "corebenchmain.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemodels.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

// Writers log every element they skip; the fuzz target drops that output too.
[[maybe_unused]] const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return true;
}();

struct Setup
{
    Setup()
    {
        initBuiltinDescriptions();
        repo = std::make_unique<Fixture::AmplifierRepo>();
        converter = std::make_unique<BinaryConverter>(repo.get());
        preset = Fixture::maximalOrvPreset(*repo);
    }
    std::unique_ptr<Fixture::AmplifierRepo> repo;
    std::unique_ptr<BinaryConverter> converter;
    std::unique_ptr<DevicePreset> preset;
};

Setup &setup()
{
    return BenchFixture::shared<Setup>();
}

void toBinaryMaximalOrv(benchmark::State &state)
{
    Setup &s = setup();
    QByteArray image;
    for (auto _ : state) {
        image = s.converter->toBinary(*s.preset);
        benchmark::DoNotOptimize(image.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.size());
    state.counters["image_bytes"] = double(image.size());
}

void toPresetMaximalOrv(benchmark::State &state)
{
    Setup &s = setup();
    const QByteArray image = s.converter->toBinary(*s.preset);
    for (auto _ : state) {
        std::unique_ptr<DevicePreset> read = s.converter->toPreset(image);
        benchmark::DoNotOptimize(read.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.size());
}

// The program's registry, as the fuzz targets and the program build it.
const ORVDeviceConfigRepo &registry()
{
    static const ORVDeviceConfigRepo instance(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                              QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                              QStringLiteral(":/vmconfig"));
    return instance;
}

// One input of the binary-image fuzz target that reads: image, preset,
// image, preset, image, then the deletes that the reading deferred.
void fuzzInputOfDefaultImage(benchmark::State &state)
{
    const int type = int(state.range(0));
    const BinaryConverter &converter = *registry().binaryConverter();
    const std::unique_ptr<DevicePreset> preset(registry().createPreset(type));
    const QByteArray image = converter.toBinary(*preset);
    for (auto _ : state) {
        const std::unique_ptr<DevicePreset> read = converter.toPreset(image);
        const QByteArray written = converter.toBinary(*read);
        const std::unique_ptr<DevicePreset> again = converter.toPreset(written);
        benchmark::DoNotOptimize(converter.toBinary(*again));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["image_bytes"] = double(image.size());
}

void createDefaultPreset(benchmark::State &state)
{
    const int type = int(state.range(0));
    for (auto _ : state) {
        const std::unique_ptr<DevicePreset> preset(registry().createPreset(type));
        benchmark::DoNotOptimize(preset.get());
    }
}

} // namespace

BENCHMARK(toBinaryMaximalOrv)->Unit(benchmark::kMicrosecond);
BENCHMARK(toPresetMaximalOrv)->Unit(benchmark::kMicrosecond);
BENCHMARK(fuzzInputOfDefaultImage)
    ->Arg(Orv::WmbrPresetType)
    ->Arg(Orv::AmplifierPresetType)
    ->Arg(Orv::UserPresetType)
    ->Arg(Orv::TRowPresetType)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(createDefaultPreset)
    ->Arg(Orv::Vt3FirPresetType)
    ->Arg(Orv::WmbrPresetType)
    ->Arg(Orv::AmplifierPresetType)
    ->Arg(Orv::UserPresetType)
    ->Arg(Orv::VirtualMatrixPresetType)
    ->Arg(Orv::TRowPresetType)
    ->Unit(benchmark::kMicrosecond);
SORVANE_CORE_BENCHMARK_MAIN()
