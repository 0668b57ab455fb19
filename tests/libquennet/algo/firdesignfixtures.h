#ifndef FIRDESIGNFIXTURES_H
#define FIRDESIGNFIXTURES_H

#include "biquadfilter.h"
#include "bypassfilter.h"
#include "crossovertarget.h"
#include "iirfilter.h"
#include "samplingmetadata.h"
#include "serialfilter.h"

#include <complex>
#include <memory>
#include <vector>

// Targets and speakers for the FIR design tests and benchmarks.

// A band target: the high pass of the low cut-off (when its order is above
// 0) times the low pass of the high cut-off (likewise). A value whose copies
// share their filters, as the targets handed to design tasks do.
class BandTarget : public ZevAlgo::CrossoverTarget
{
public:
    struct Cut
    {
        ZevAlgo::IirFilter::FilterChar characteristic = ZevAlgo::IirFilter::Butterworth;
        int order = 0;  // 0: no cut-off on this side
        double frequency = 1000.0;
    };

    BandTarget(const Cut &low, const Cut &high)
        : m_low(low)
        , m_high(high)
        , m_chain(std::make_shared<ZevAlgo::SerialFilter>())
    {
        if (low.order > 0) {
            m_chain->filters.push_back(std::make_shared<ZevAlgo::IirFilter>(
                low.frequency, ZevAlgo::IirFilter::HighPass, low.characteristic, low.order));
        }
        if (high.order > 0) {
            m_chain->filters.push_back(std::make_shared<ZevAlgo::IirFilter>(
                high.frequency, ZevAlgo::IirFilter::LowPass, high.characteristic, high.order));
        }
    }

    std::complex<double> response(double w) const override { return m_chain->response(w); }

    const Cut &low() const { return m_low; }
    const Cut &high() const { return m_high; }

private:
    Cut m_low;
    Cut m_high;
    std::shared_ptr<ZevAlgo::SerialFilter> m_chain;
};

// A speaker's half spectrum on a sampling: a second-order roll-off at 60 Hz,
// a first-order one at 12 kHz, 1 ms of flight time and a pressure of 2 Pa in
// the pass band; with notchDb below 0 also a narrow dip of that depth at
// 2.5 kHz.
inline std::vector<std::complex<float>> speakerSpectrum(const ZevAlgo::SamplingMetaData &sampling,
                                                        double notchDb = 0.0)
{
    ZevAlgo::SerialFilter speaker(sampling);
    speaker.filters.push_back(
        std::make_shared<ZevAlgo::BiquadFilter>(60.0, ZevAlgo::HighPass12, 0.8, 0.0, sampling));
    speaker.filters.push_back(
        std::make_shared<ZevAlgo::BiquadFilter>(12000.0, ZevAlgo::LowPass6, 0.7, 0.0, sampling));
    speaker.filters.push_back(std::make_shared<ZevAlgo::BypassFilter>(2.0, 0.001, sampling));
    if (notchDb < 0.0) {
        speaker.filters.push_back(
            std::make_shared<ZevAlgo::BiquadFilter>(2500.0, ZevAlgo::Bell, 12.0, notchDb, sampling));
    }
    return speaker.sampledResponse();
}

#endif // FIRDESIGNFIXTURES_H
