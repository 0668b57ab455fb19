#ifndef SERIALFILTER_H
#define SERIALFILTER_H

#include "filter.h"

#include <memory>
#include <vector>

namespace ZevAlgo {

// A chain of shared filters; the responses multiply in chain order.
class SerialFilter : public Filter
{
public:
    explicit SerialFilter(const SamplingMetaData &sampling = SamplingMetaData());

    std::complex<double> response(double w) const override;

    // The chain. Builders append to it before the filter is shared.
    std::vector<std::shared_ptr<Filter>> filters;
};

}

#endif // SERIALFILTER_H
