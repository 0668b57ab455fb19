// .spk curve files: reading and writing, through a file and in memory (the
// measurement list keeps .spk bytes in the project database).
#include "spkreader.h"
#include "spkwriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

using ZevAlgo::SamplingMetaData;
using Values = std::vector<std::complex<float>>;

namespace {

// The fixed seed gives the same values on every run, so timings of different builds compare the
// same data. The braces evaluate left to right, so the real part is drawn before the imaginary
// one.
Values noise(std::size_t count)
{
    std::mt19937 generator(42);
    std::normal_distribution<float> normal;
    Values values(count);
    for (auto &v : values)
        v = {normal(generator), normal(generator)};
    return values;
}

// Computed, not read from disk: 256 bytes, plus 8 per point and channel, the size of one
// complex<float>. Two channels of 65537 points make 256 + 2 * 8 * 65537 = 1048848 bytes. The cast
// comes first so that the product is formed in 64 bits.
int64_t fileSize(int channels, int points)
{
    return 256 + int64_t(channels) * 8 * points;
}

// The write and the read benchmark use the same path and each removes the file when done, so two
// runs of this program at once would disturb each other.
std::string benchPath()
{
    return (std::filesystem::temp_directory_path() / "bench_measurementfiles.spk").string();
}

// Puts the same values in each channel. The channel count and the number of values must match what
// the writer was constructed with.
void writeSpk(SpkWriter &writer, int channels, const Values &values)
{
    for (int c = 0; c < channels; ++c)
        writer.writeChannel(values);
}

// Arguments: channels, points.
void BM_SpkWriteFile(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    const Values values = noise(points);
    const std::string path = benchPath();
    for (auto _ : state) {
        // A new file each time: truncating the last one would wait for its
        // write-back to the disk, which is not the writer's work.
        state.PauseTiming();
        std::remove(path.c_str());
        state.ResumeTiming();
        // Constructed inside the timed part, so opening the file counts, as does the writer's
        // destruction at the end of the pass.
        SpkWriter writer(path, SamplingMetaData(48000.0, points, 0.0), channels);
        writeSpk(writer, channels, values);
        writer.flush();
    }
    state.SetBytesProcessed(state.iterations() * fileSize(channels, points));
    std::remove(path.c_str());
}
// Wall-clock time, because waiting for the file system would not show up as CPU time.
BENCHMARK(BM_SpkWriteFile)->Args({2, 65537})->Args({1, 1000000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpkReadFile(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    const std::string path = benchPath();
    {
        // The block destroys the writer before the first read; there is no explicit flush here, so
        // the complete file depends on that.
        SpkWriter writer(path, SamplingMetaData(48000.0, points, 0.0), channels);
        writeSpk(writer, channels, noise(points));
    }
    for (auto _ : state) {
        // The reader takes over the stream and reading uses it up, so each pass opens the file
        // again.
        SpkReader reader(std::make_unique<std::ifstream>(path, std::ios::binary));
        for (int c = 0; c < reader.channelCount(); ++c)
            benchmark::DoNotOptimize(reader.readChannel().data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(channels, points));
    std::remove(path.c_str());
}
BENCHMARK(BM_SpkReadFile)->Args({2, 65537})->Args({1, 1000000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpkWriteMemory(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    const Values values = noise(points);
    for (auto _ : state) {
        // A fresh stream each pass, so the growth of its buffer is part of the time. Ownership is
        // shared with the writer, which lets the position be read afterwards.
        auto memory = std::make_shared<std::ostringstream>();
        SpkWriter writer(memory, SamplingMetaData(48000.0, points, 0.0), channels);
        writeSpk(writer, channels, values);
        benchmark::DoNotOptimize(memory->tellp());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(channels, points));
}
BENCHMARK(BM_SpkWriteMemory)->Args({2, 65537})->Args({1, 1000000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpkReadMemory(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int points = int(state.range(1));
    auto memory = std::make_shared<std::ostringstream>();
    {
        SpkWriter writer(memory, SamplingMetaData(48000.0, points, 0.0), channels);
        writeSpk(writer, channels, noise(points));
    }
    const std::string bytes = memory->str();
    for (auto _ : state) {
        // The string stream copies the bytes, and that copy is timed with the reading.
        SpkReader reader(std::make_unique<std::istringstream>(bytes));
        for (int c = 0; c < reader.channelCount(); ++c)
            benchmark::DoNotOptimize(reader.readChannel().data());
    }
    state.SetBytesProcessed(state.iterations() * fileSize(channels, points));
}
BENCHMARK(BM_SpkReadMemory)->Args({2, 65537})->Args({1, 1000000})->Unit(benchmark::kMillisecond)->UseRealTime();

}

BENCHMARK_MAIN();
