// Conversions of a maximal ORV preset: every child count at the ORV
// description's maximum and 2048 FIR taps per output.

#include "../tests/libquennet/binary/presetfixture.h"

#include "binaryconverter.h"
#include "builtinresources.h"

#include <benchmark/benchmark.h>

namespace {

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
