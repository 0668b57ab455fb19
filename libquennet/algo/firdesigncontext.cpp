#include "firdesigncontext.h"

#include "firfilter.h"

namespace ZevAlgo {

FirDesignContext::FirDesignContext(const SamplingMetaData &sampling)
    : sampling(sampling)
    , fft(sampling.pointCount)
{
}

std::unique_ptr<FirFilter> FirDesignContext::makeFirFilter(const std::vector<float> &taps)
{
    return std::make_unique<FirFilter>(sampling, taps, fft);
}

}
