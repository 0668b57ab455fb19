#pragma once

#include "crossovertarget.h"

#include <memory>
#include <vector>

namespace ZevAlgo {
struct SamplingMetaData;
}

// A crossover target with its responses at every bin of one grid computed
// up front by responses(), which works out each frequency's unit delays once
// rather than once per biquad section and bin. The FIR design asks its
// target bin by bin through response(); handed this instead, it gets the
// same values (responses() promises response()'s) in a fraction of the time.
// A frequency off the grid is passed on to the target.
//
// Holds the target: the design runs on a worker thread with its own copy.
class TabulatedCrossoverTarget final : public ZevAlgo::CrossoverTarget
{
public:
    // Bins i * grid.angularStep, i = 0 to grid.pointCount - 1.
    TabulatedCrossoverTarget(std::shared_ptr<const ZevAlgo::CrossoverTarget> target,
                             const ZevAlgo::SamplingMetaData &grid);
    ~TabulatedCrossoverTarget();

    std::complex<double> response(double w) const override;

private:
    std::shared_ptr<const ZevAlgo::CrossoverTarget> m_target;
    double m_step;
    std::vector<std::complex<double>> m_values;
};
