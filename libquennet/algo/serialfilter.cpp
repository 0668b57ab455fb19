/*
 * Evaluates a filter chain at one w as the running product of its members' responses; an empty
 * chain gives 1.
 */
#include "serialfilter.h"

namespace ZevAlgo {

SerialFilter::SerialFilter(const SamplingMetaData &sampling)
    : Filter(sampling)
{
}

std::complex<double> SerialFilter::response(double w) const
{
    std::complex<double> product(1.0, 0.0);
    for (const std::shared_ptr<Filter> &filter : filters) {
        if (filter) // an empty slot passes the signal unchanged
            product *= filter->response(w);
    }
    return product;
}

}
