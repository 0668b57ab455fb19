#ifndef FIRDESIGNCONTEXT_H
#define FIRDESIGNCONTEXT_H

#include "armadillofwd.h"
#include "realfft.h"
#include "samplingmetadata.h"

#include <complex>
#include <memory>
#include <vector>

namespace ZevAlgo {

class FirFilter;

// What the optimiser's objective needs to rate thousands of trial taps: the
// design grid and one transform of its size, made once for the whole search.
// Used by one thread at a time.
struct FirDesignContext
{
    // sampling: at least 2 points (RealFft throws std::invalid_argument).
    explicit FirDesignContext(const SamplingMetaData &sampling);

    // A FIR filter of the taps on the held sampling, through the held transform.
    std::unique_ptr<FirFilter> makeFirFilter(const std::vector<float> &taps);

    // The response that makeFirFilter(taps) would have, bit for bit, computed
    // in buffers of the context and valid until the next call: rating a trial
    // then allocates nothing.
    const std::vector<std::complex<float>> &sampledResponse(const arma::fvec &taps);

    SamplingMetaData sampling;
    RealFft fft;

private:
    std::vector<std::complex<float>> m_response;
};

}

#endif // FIRDESIGNCONTEXT_H
