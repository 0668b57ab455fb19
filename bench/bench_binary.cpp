// Conversions of a maximal ORV preset: every child count at the ORV
// description's maximum and 2048 FIR taps per output.

#include "../tests/libquennet/binary/presetfixture.h"

#include "binaryconverter.h"
#include "builtinresources.h"

#include <benchmark/benchmark.h>

namespace {

std::unique_ptr<DevicePreset> maximalPreset(const Fixture::AmplifierRepo &repo)
{
    Fixture::Shape shape;
    shape.inputs = 8;
    shape.outputs = 6;
    shape.hardwareOutputs = 6;
    shape.stereoLinks = 3;
    shape.inputEqs = 20;
    shape.outputEqs = 20;
    shape.filters = 3;
    shape.taps = 2048;
    std::unique_ptr<DevicePreset> preset = Fixture::makePreset(repo, Fixture::OrvType, shape, 2024);
    TreeItem *device = preset->deviceItem();
    device->setChildCount(QStringLiteral("xover-lock"), 5);
    for (TreeItem *output : device->children(QStringLiteral("output"))) {
        output->setChildCount(QStringLiteral("active"), 1);
        output->child(QStringLiteral("crossover-fir"))->setChildCount(QStringLiteral("eq"), 10);
        // Every filter realised: four sections each besides the 20 EQs.
        for (TreeItem *filter : output->children(QStringLiteral("filter"))) {
            filter->setChildValue(QStringLiteral("active"), true);
            filter->setChildValue(QStringLiteral("is-special"), false);
            filter->setChildValue(QStringLiteral("order"), 8);
        }
    }
    return preset;
}

struct Setup
{
    Setup()
    {
        initBuiltinDescriptions();
        repo = std::make_unique<Fixture::AmplifierRepo>();
        converter = std::make_unique<BinaryConverter>(repo.get());
        preset = maximalPreset(*repo);
    }
    std::unique_ptr<Fixture::AmplifierRepo> repo;
    std::unique_ptr<BinaryConverter> converter;
    std::unique_ptr<DevicePreset> preset;
};

Setup &setup()
{
    static Setup instance;
    return instance;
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

} // namespace

BENCHMARK(toBinaryMaximalOrv)->Unit(benchmark::kMicrosecond);
BENCHMARK(toPresetMaximalOrv)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
