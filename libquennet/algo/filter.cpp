/*
 * Samples a response on the filter's own grid through the virtual response().
 */
#include "filter.h"

namespace ZevAlgo {

Filter::Filter(const SamplingMetaData &sampling)
    : m_sampling(sampling)
{
}

Filter::~Filter() = default;

std::vector<std::complex<float>> Filter::sampledResponse() const
{
    std::vector<std::complex<float>> values;
    // Returns early because reserve would turn a negative count into a huge size.
    if (m_sampling.pointCount <= 0)
        return values;
    values.reserve(m_sampling.pointCount);
    for (int i = 0; i < m_sampling.pointCount; ++i) {
        const std::complex<double> h = response(i * m_sampling.angularStep);
        values.emplace_back(static_cast<float>(h.real()), static_cast<float>(h.imag()));
    }
    return values;
}

}
