// FIR design of one output against an 8193-point speaker measurement: the
// direct design at the tap counts the designer offers, six outputs designed
// in a row and side by side in the global thread pool, and the optimised
// design.
//
// A design allocates a few MB of spectra; glibc returns them to the kernel
// after each design, so the next one faults its pages in again. Where page
// faults are expensive (virtual machines) that dominates; run with
// MALLOC_TRIM_THRESHOLD_=268435456 MALLOC_MMAP_THRESHOLD_=67108864 to see the
// computation alone.
#include "../tests/libquennet/algo/firdesignfixtures.h"
#include "firdesign.h"
#include "firfilter.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

using namespace ZevAlgo;

namespace {

// The grid the FIR curves live on.
const SamplingMetaData outputSampling(48000.0, 32769);

struct Output
{
    BandTarget target;
    FirDesignParameters p;
};

FirDesignParameters parameters(int taps, bool optimise = false)
{
    FirDesignParameters p;
    p.targetDelay = 0.005;
    p.targetSpl = 100.0;
    p.taps = taps;
    p.useOptimizer = optimise;
    return p;
}

// Six neighbouring bands from 40 Hz to 20 kHz.
std::vector<Output> sixOutputs()
{
    const double edges[] = {40.0, 120.0, 400.0, 1200.0, 3500.0, 9000.0, 20000.0};
    std::vector<Output> outputs;
    for (int n = 0; n < 6; ++n) {
        outputs.push_back({BandTarget({IirFilter::LinkwitzRiley, 4, edges[n]}, {IirFilter::LinkwitzRiley, 4, edges[n + 1]}),
                           parameters(1024)});
    }
    return outputs;
}

const std::vector<std::complex<float>> &measurement()
{
    static const std::vector<std::complex<float>> speaker = speakerSpectrum(SamplingMetaData(), -20.0);
    return speaker;
}

std::unique_ptr<FirFilter> design(const Output &output)
{
    return designFirFilter(measurement(), SamplingMetaData(), output.p, output.target, outputSampling);
}

void BM_FirDesignDirect(benchmark::State &state)
{
    const Output output{BandTarget({IirFilter::Butterworth, 4, 100.0}, {IirFilter::LinkwitzRiley, 4, 2000.0}),
                        parameters(int(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(design(output));
}
BENCHMARK(BM_FirDesignDirect)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_FirDesignSixInRow(benchmark::State &state)
{
    const std::vector<Output> outputs = sixOutputs();
    for (auto _ : state) {
        for (const Output &output : outputs)
            benchmark::DoNotOptimize(design(output));
    }
}
BENCHMARK(BM_FirDesignSixInRow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirDesignSixInThreadPool(benchmark::State &state)
{
    const std::vector<Output> outputs = sixOutputs();
    for (auto _ : state) {
        QVector<QFuture<void>> futures;
        for (const Output &output : outputs)
            futures << QtConcurrent::run(QThreadPool::globalInstance(), [&output] { design(output); });
        for (QFuture<void> &future : futures)
            future.waitForFinished();
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}
BENCHMARK(BM_FirDesignSixInThreadPool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirDesignOptimised(benchmark::State &state)
{
    const Output output{BandTarget({IirFilter::Butterworth, 4, 100.0}, {IirFilter::LinkwitzRiley, 4, 2000.0}),
                        parameters(int(state.range(0)), true)};
    for (auto _ : state)
        benchmark::DoNotOptimize(design(output));
}
BENCHMARK(BM_FirDesignOptimised)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
