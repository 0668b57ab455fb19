#include "firdesigncontext.h"

#include "firfilter.h"

#include <armadillo>

#include <algorithm>

namespace ZevAlgo {

FirDesignContext::FirDesignContext(const SamplingMetaData &sampling)
    : sampling(sampling)
    , fft(sampling.pointCount)
    , m_response(fft.bins())
{
}

std::unique_ptr<FirFilter> FirDesignContext::makeFirFilter(const std::vector<float> &taps)
{
    return std::make_unique<FirFilter>(sampling, taps, fft);
}

const std::vector<std::complex<float>> &FirDesignContext::sampledResponse(const arma::fvec &taps)
{
    // As FirFilter does: the taps zero-padded to the transform, taps beyond
    // it left out.
    fft.forwardZeroPadded(taps.memptr(), taps.n_elem, m_response.data());
    return m_response;
}

}
