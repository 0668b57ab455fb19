#ifndef FIRFILTER_H
#define FIRFILTER_H

#include "filter.h"

#include <vector>

namespace ZevAlgo {

class RealFft;

// An FIR filter given by its taps. Its response is the FFT of the taps on the
// filter's own grid, computed once at construction; later questions are
// answered by lookup or interpolation.
class FirFilter : public Filter
{
public:
    // fft: a transform with sampling.pointCount bins (throws
    // std::invalid_argument otherwise). Taps beyond 2 (pointCount - 1) stay in
    // coefficients() but do not reach the response. window: the window the
    // design applied to the taps, kept for display; empty by default.
    FirFilter(const SamplingMetaData &sampling, const std::vector<float> &taps, RealFft &fft,
              const std::vector<float> &window = std::vector<float>());

    // The stored bin nearest to w (rad/s). Outside the grid (also for w < 0):
    // a warning on standard error and 0.
    std::complex<double> response(double w) const override;
    // Log-magnitude and unwrapped phase interpolated between the two bins
    // around w (rad/s); outside the grid the same warning and 0.
    std::complex<double> interpolatedResponse(double w) const;
    // The stored response, on the filter's own grid.
    std::vector<std::complex<float>> sampledResponse() const override;

    const std::vector<float> &coefficients() const { return m_taps; }
    const std::vector<float> &window() const { return m_window; }

private:
    void warnOutOfRange(double w) const;

    std::vector<std::complex<float>> m_response;
    std::vector<float> m_taps;
    std::vector<float> m_window;
};

}

#endif // FIRFILTER_H
