#ifndef CROSSOVERTARGET_H
#define CROSSOVERTARGET_H

#include <complex>

namespace ZevAlgo {

// The response that a FIR design aims at. Targets are values: owners hold and
// destroy the concrete class, hence no deletion through this interface.
class CrossoverTarget
{
public:
    // Linear complex response at the angular frequency w (rad/s).
    virtual std::complex<double> response(double w) const = 0;

protected:
    CrossoverTarget() = default;
    CrossoverTarget(const CrossoverTarget &) = default;
    CrossoverTarget &operator=(const CrossoverTarget &) = default;
    ~CrossoverTarget() = default;
};

}

#endif // CROSSOVERTARGET_H
