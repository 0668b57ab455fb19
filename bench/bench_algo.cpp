// DSP foundation: filter responses, the real FFT and the simplex search.
#include "firfilter.h"
#include "iirfilter.h"
#include "realfft.h"
#include "simplexsearch.h"

#include <benchmark/benchmark.h>

#include <armadillo>

#include <cmath>
#include <random>
#include <vector>

using namespace ZevAlgo;

namespace {

// The routing simulation's logarithmic grid: 20 e^(i / 145) Hz, 1000 points.
std::vector<double> logGridAngular()
{
    std::vector<double> w;
    // The factor 2 pi turns Hz into the angular frequency the filters take. The grid runs from 20
    // Hz at i = 0 to about 19.6 kHz at i = 999.
    for (int i = 0; i < 1000; ++i)
        w.push_back(2 * M_PI * 20.0 * std::exp(i / 145.0));
    return w;
}

std::vector<float> noise(size_t length)
{
    // The fixed seed gives the same samples on each call, so that runs can be compared.
    std::mt19937 generator(42);
    std::normal_distribution<float> normal;
    std::vector<float> x(length);
    for (float &v : x)
        v = normal(generator);
    return x;
}

// 16 sections: Butterworth order 32.
void BM_Iir16SectionsSampledResponse(benchmark::State &state)
{
    const IirFilter filter(1000.0, IirFilter::HighPass, IirFilter::Butterworth, 32);
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.sampledResponse());
}
BENCHMARK(BM_Iir16SectionsSampledResponse)->Unit(benchmark::kMicrosecond);

void BM_Iir16SectionsLogGrid(benchmark::State &state)
{
    const IirFilter filter(1000.0, IirFilter::HighPass, IirFilter::Butterworth, 32);
    const std::vector<double> grid = logGridAngular();
    // Allocated once outside the loop, so that an iteration times only the 1000 evaluations.
    std::vector<std::complex<double>> out(grid.size());
    for (auto _ : state) {
        for (size_t i = 0; i < grid.size(); ++i)
            out[i] = filter.response(grid[i]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Iir16SectionsLogGrid)->Unit(benchmark::kMicrosecond);

void BM_Fir2048TapsConstruct(benchmark::State &state)
{
    const SamplingMetaData sampling;
    // One transform serves all iterations; its setup stays out of the time, which covers building
    // and destroying the filter.
    RealFft fft(sampling.pointCount);
    const std::vector<float> taps = noise(2048);
    for (auto _ : state) {
        FirFilter filter(sampling, taps, fft);
        benchmark::DoNotOptimize(filter.coefficients().data());
    }
}
BENCHMARK(BM_Fir2048TapsConstruct)->Unit(benchmark::kMicrosecond);

void BM_Fir2048TapsLogGrid(benchmark::State &state)
{
    const SamplingMetaData sampling;
    RealFft fft(sampling.pointCount);
    const FirFilter filter(sampling, noise(2048), fft);
    const std::vector<double> grid = logGridAngular();
    std::vector<std::complex<double>> out(grid.size());
    for (auto _ : state) {
        for (size_t i = 0; i < grid.size(); ++i)
            out[i] = filter.interpolatedResponse(grid[i]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Fir2048TapsLogGrid)->Unit(benchmark::kMicrosecond);

void BM_RealFftForwardInverse(benchmark::State &state)
{
    const int size = int(state.range(0));
    // RealFft is sized by its number of bins, not of samples: a real signal of 16384 samples has
    // 16384 / 2 + 1 = 8193 distinct ones.
    RealFft fft(size / 2 + 1);
    const std::vector<float> x = noise(size);
    std::vector<std::complex<float>> spectrum(fft.bins());
    std::vector<float> back(size);
    for (auto _ : state) {
        // Forward refills the spectrum from the unchanged x, and the inverse writes to a buffer of
        // its own, so each iteration starts from the same input.
        fft.forward(x.data(), spectrum.data());
        fft.inverse(spectrum.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_RealFftForwardInverse)->Arg(16384)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_Simplex9Quadratic(benchmark::State &state)
{
    // A weighted bowl in nine dimensions with its minimum, 0, at centre. The search starts with
    // all coordinates at 1, where the value is about 10.62.
    const arma::vec centre = arma::linspace(-0.4, 0.8, 9);
    const arma::vec weights = arma::linspace(1.0, 3.0, 9);
    auto objective = [&](arma::vec x) { return arma::accu(weights % arma::square(x - centre)); };
    unsigned evaluations = 0;
    for (auto _ : state) {
        const SimplexResult result = simplexSearch(objective, arma::vec(9, arma::fill::ones), 1e-4, 1e-4);
        // Overwritten, not summed: the counter reports the evaluations of the last search alone,
        // which helps tell a slower step from a longer search.
        evaluations = result.evaluations;
        benchmark::DoNotOptimize(result.value);
    }
    state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_Simplex9Quadratic)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
