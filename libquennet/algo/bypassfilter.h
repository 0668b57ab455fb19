#ifndef BYPASSFILTER_H
#define BYPASSFILTER_H

#include "filter.h"

namespace ZevAlgo {

// A gain times a pure delay. The unity bypass (gain 1, delay 0) stands for
// the absence of a filter.
class BypassFilter : public Filter
{
public:
    // gain: linear factor (default 1); delay: s (default 0).
    explicit BypassFilter(double gain = 1.0, double delay = 0.0,
                          const SamplingMetaData &sampling = SamplingMetaData());

    std::complex<double> response(double w) const override;

    double gain() const { return m_gain; }
    double delay() const { return m_delay; }

private:
    double m_delay;
    double m_gain;
};

}

#endif // BYPASSFILTER_H
