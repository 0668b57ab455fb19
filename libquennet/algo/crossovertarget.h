#ifndef CROSSOVERTARGET_H
#define CROSSOVERTARGET_H

#include <complex>
#include <vector>

namespace ZevAlgo {

// The response that a FIR design aims at. Targets are values: owners hold and
// destroy the concrete class, hence no deletion through this interface.
class CrossoverTarget
{
public:
    // Linear complex response at the angular frequency w (rad/s).
    virtual std::complex<double> response(double w) const = 0;
    // response() at each of the angular frequencies, in order. Targets that
    // can share work between the frequencies (a plot asks for hundreds at
    // every edit) do so; the values are response()'s.
    virtual std::vector<std::complex<double>> responses(const std::vector<double> &w) const;

protected:
    CrossoverTarget() = default;
    CrossoverTarget(const CrossoverTarget &) = default;
    CrossoverTarget &operator=(const CrossoverTarget &) = default;
    ~CrossoverTarget() = default;
};

inline std::vector<std::complex<double>> CrossoverTarget::responses(const std::vector<double> &w) const
{
    std::vector<std::complex<double>> values;
    values.reserve(w.size());
    for (double x : w)
        values.push_back(response(x));
    return values;
}

}

#endif // CROSSOVERTARGET_H
