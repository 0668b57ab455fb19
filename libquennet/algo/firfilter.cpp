/*
 * Computes an FIR filter's response once, at construction, and answers later questions from the
 * stored spectrum. A frequency becomes a bin position by division by the angular step; one method
 * rounds it, the other interpolates, and both warn and return 0 outside the grid. The transform is
 * used in the constructor alone and need not outlive the filter.
 */
#include "firfilter.h"

#include "realfft.h"
#include "spectrumhelpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace ZevAlgo {

FirFilter::FirFilter(const SamplingMetaData &sampling, const std::vector<float> &taps,
                     RealFft &fft, const std::vector<float> &window)
    : Filter(sampling)
    , m_taps(taps)
    , m_window(window)
{
    if (fft.bins() != sampling.pointCount)
        throw std::invalid_argument("FirFilter: the FFT's bin count differs from the point count");
    // Straight from the transform's buffer: no zeroed vector to overwrite.
    const std::complex<float> *spectrum = fft.forwardZeroPadded(taps.data(), taps.size());
    // Copied, because the buffer belongs to the transform, which other filters may share.
    m_response.assign(spectrum, spectrum + fft.bins());
}

std::complex<double> FirFilter::response(double w) const
{
    const double x = w / m_sampling.angularStep;
    // The negated test also catches NaN. With 5 bins, 4.49 still rounds to bin 4, while 4.5 would
    // round to 5, past the end.
    if (!(x >= 0.0) || x >= m_response.size() - 0.5) {
        warnOutOfRange(w);
        return {0.0, 0.0};
    }
    // lround: halves away from zero.
    const std::complex<float> &value = m_response[static_cast<size_t>(std::lround(x))];
    return {value.real(), value.imag()};
}

std::complex<double> FirFilter::interpolatedResponse(double w) const
{
    try {
        const std::complex<float> value = interpolateSpectrum(m_response, w / m_sampling.angularStep);
        return {value.real(), value.imag()};
    } catch (const std::out_of_range &) {
        warnOutOfRange(w);
        return {0.0, 0.0};
    }
}

std::vector<std::complex<float>> FirFilter::sampledResponse() const
{
    return m_response;
}

void FirFilter::warnOutOfRange(double w) const
{
    // Deliberately on standard error, outside the Qt log.
    std::cerr << "WARNING: requested filter frequency " << w << " out of range." << std::endl;
}

}
