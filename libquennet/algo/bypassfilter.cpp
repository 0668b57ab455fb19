/*
 * Evaluates a gain and delay as a complex response.
 */
#include "bypassfilter.h"

#include <cmath>

namespace ZevAlgo {

BypassFilter::BypassFilter(double gain, double delay, const SamplingMetaData &sampling)
    : Filter(sampling)
    , m_delay(delay)
    , m_gain(gain)
{
}

std::complex<double> BypassFilter::response(double w) const
{
    // A delay only turns the phase: 0.25 ms at 1000 Hz gives -pi / 2.
    const double phase = -m_delay * w;
    return m_gain * std::complex<double>(std::cos(phase), std::sin(phase));
}

}
