#include "tabulatedcrossovertarget.h"

#include "samplingmetadata.h"

#include <algorithm>
#include <cmath>

TabulatedCrossoverTarget::TabulatedCrossoverTarget(std::shared_ptr<const ZevAlgo::CrossoverTarget> target,
                                                   const ZevAlgo::SamplingMetaData &grid)
    : m_target(std::move(target))
    , m_step(grid.angularStep)
{
    std::vector<double> w(size_t(std::max(grid.pointCount, 0)));
    // As a design steps through its grid: bin number times step.
    for (int i = 0; i < grid.pointCount; ++i)
        w[size_t(i)] = i * grid.angularStep;
    m_values = m_target->responses(w);
}

TabulatedCrossoverTarget::~TabulatedCrossoverTarget() = default;

std::complex<double> TabulatedCrossoverTarget::response(double w) const
{
    // Only a frequency that is exactly a bin takes the table (NaN is none).
    const double bin = std::nearbyint(w / m_step);
    if (bin >= 0.0 && bin < double(m_values.size()) && int(bin) * m_step == w)
        return m_values[size_t(bin)];
    return m_target->response(w);
}
