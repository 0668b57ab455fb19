#ifndef IIRFILTER_H
#define IIRFILTER_H

#include "biquadfilter.h"

#include <memory>
#include <vector>

namespace ZevAlgo {

// Section 1 + a s + b s^2 of a normalised analog low-pass prototype
// (cut-off 1 rad/s); b = 0 is the first-order section 1 + a s.
struct PrototypeSection
{
    double a = 0.0;
    double b = 0.0;
};

// A low or high pass of order N as a cascade of (N + 1) / 2 biquad sections,
// each the bilinear transform of one prototype section, prewarped so that the
// cascade's cut-off lands exactly on the design frequency.
class IirFilter : public Filter
{
public:
    // Numbered as the preset's "characteristic" value list.
    enum FilterChar : int { Critical = 0, Bessel = 1, Butterworth = 2, LinkwitzRiley = 3 };
    // Numbered as the preset's "filtertype" value list.
    enum PassType : int { LowPass = 0, HighPass = 1 };

    // Highest Bessel order with tabulated sections; a higher order is
    // designed as this one (with a warning).
    static constexpr int maxBesselOrder = 10;

    // frequency: Hz; passType: 0 low pass, any other value high pass; order:
    // 0 or less gives no section (response 1). Throws FilterDesignError for an
    // unknown characteristic when there is a section to design.
    IirFilter(double frequency, int passType, FilterChar characteristic, int order,
              const SamplingMetaData &sampling = SamplingMetaData());
    ~IirFilter() override;

    std::complex<double> response(double w) const override;

    const std::vector<std::unique_ptr<BiquadFilter>> &sections() const { return m_sections; }

private:
    std::vector<std::unique_ptr<BiquadFilter>> m_sections;
};

// Section i (from 1) of the normalised low-pass prototype of a characteristic
// and order. Throws FilterDesignError("Logical error: Unknown filter type!")
// for a characteristic outside 0 to 3, and std::out_of_range for a Bessel
// order or section outside the table (orders 1 to 10).
PrototypeSection prototypeSection(int characteristic, int order, int section);

}

#endif // IIRFILTER_H
