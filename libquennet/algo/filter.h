#ifndef FILTER_H
#define FILTER_H

#include "samplingmetadata.h"

#include <complex>
#include <vector>

namespace ZevAlgo {

// A linear filter known by its complex frequency response. Filters never
// change after construction and are shared read-only between threads.
class Filter
{
public:
    explicit Filter(const SamplingMetaData &sampling);
    virtual ~Filter();

    Filter(const Filter &) = delete;
    Filter &operator=(const Filter &) = delete;

    // Response at the angular frequency w (rad/s), linear.
    virtual std::complex<double> response(double w) const = 0;
    // response(i * angularStep) for every bin of the filter's sampling.
    virtual std::vector<std::complex<float>> sampledResponse() const;

    const SamplingMetaData &sampling() const { return m_sampling; }

protected:
    SamplingMetaData m_sampling;
};

}

#endif // FILTER_H
