#ifndef REALFFT_H
#define REALFFT_H

#include "armadillofwd.h"

#include <complex>
#include <cstddef>
#include <memory>

namespace ZevAlgo {

struct RealFftPlans;

// Real FFT between 2n - 2 time samples and the n bins of their half spectrum
// (bin 0 at 0 Hz, bin n - 1 at half the sample rate). Forward unscaled:
// X[k] = sum x[m] e^(-2 pi j k m / N); inverse scaled by 1 / N, so inverse
// undoes forward. The transform plans are made once per size and shared by all
// objects of that size, in every thread; one object is used by one thread at a
// time. Any N = 2n - 2 >= 2 is accepted.
class RealFft
{
public:
    // bins: n >= 2, the number of complex bins. Throws std::invalid_argument
    // for fewer.
    explicit RealFft(int bins);
    ~RealFft();

    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    int bins() const { return m_bins; }
    // Number of time samples, 2 * bins - 2.
    int size() const { return 2 * m_bins - 2; }

    // x: size() samples. Throws std::invalid_argument for another length.
    arma::cx_fvec forward(const arma::fvec &x);
    // half: bins() values; the imaginary parts of bins 0 and n - 1 are ignored.
    // Throws std::invalid_argument for another length.
    arma::fvec inverse(const arma::cx_fvec &half);

    // The same on raw arrays: input of size() floats, output of bins() values.
    void forward(const float *input, std::complex<float> *output);
    // The first count samples (at most size(); the rest are zeros) into
    // bins() values: a zero-padded forward transform without a padded copy.
    void forwardZeroPadded(const float *input, size_t count, std::complex<float> *output);
    // The same into the object's own buffer of bins() values, valid until
    // its next transform: for callers that copy the result anyway.
    const std::complex<float> *forwardZeroPadded(const float *input, size_t count);
    // input of bins() values, output of size() floats.
    void inverse(const std::complex<float> *input, float *output);

    // This thread's transform of the bin count, made on first use and kept
    // for the life of the thread, so that repeated transforms reuse their
    // buffers instead of mapping fresh pages. Not to be held across a call
    // that may use it too.
    static RealFft &ofThisThread(int bins);

private:
    int m_bins;
    const RealFftPlans *m_plans;  // owned by the process-wide plan cache
    float *m_time;         // size() floats, SIMD-aligned
    std::complex<float> *m_spectrum;  // bins() values, SIMD-aligned
};

// The real signal of 2n - 2 samples behind a half spectrum of n bins, in
// double precision: the inverse transform above, scaled by 1 / N, with the
// imaginary parts of bins 0 and n - 1 ignored. It equals the real part of
// the complex inverse FFT of the spectrum's Hermitian extension, at a
// fraction of its cost. Plans are made once per size, as above. Throws
// std::invalid_argument for fewer than 2 bins.
arma::vec inverseRealFft(const arma::cx_vec &half);

}

#endif // REALFFT_H
