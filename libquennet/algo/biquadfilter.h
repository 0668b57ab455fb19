#ifndef BIQUADFILTER_H
#define BIQUADFILTER_H

#include "filter.h"

namespace ZevAlgo {

// Coefficients of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct BiquadCoefficients
{
    double a1 = 0.0;
    double a2 = 0.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

// Biquad types, numbered as the preset's "eqtype" value list.
enum BiquadType {
    LowPass6 = 0,
    LowPass12 = 1,
    HighPass6 = 2,
    HighPass12 = 3,
    Bell = 4,
    LowShelf6 = 5,
    LowShelf12 = 6,
    HighShelf6 = 7,
    HighShelf12 = 8,
    Allpass6 = 9,
    Allpass12 = 10,
};

// Designs one section from its analog prototype by the bilinear transform
// prewarped at the design frequency. frequency and sampleRate in Hz, gain in
// dB, quality Q. Throws FilterDesignError("Illegal Biquad Type") for a type
// outside 0 to 10.
BiquadCoefficients designBiquad(int type, double frequency, double gainDb, double quality,
                                double sampleRate);

// One first- or second-order section. The design values stay readable because
// devices receive sections by type, frequency and quality, not coefficients.
class BiquadFilter : public Filter
{
public:
    // frequency: Hz; type: BiquadType; quality: Q; gainDb: dB (may be negative).
    BiquadFilter(double frequency, int type, double quality, double gainDb,
                 const SamplingMetaData &sampling = SamplingMetaData());

    std::complex<double> response(double w) const override;
    // The response for z1 = e^(-j theta), z2 = e^(-2j theta), theta = w / sample rate.
    std::complex<double> responseAt(const std::complex<double> &z1,
                                    const std::complex<double> &z2) const;

    double frequency() const { return m_frequency; }
    int type() const { return m_type; }
    double quality() const { return m_quality; }
    double gain() const { return m_gain; }
    const BiquadCoefficients &coefficients() const { return m_coefficients; }

private:
    BiquadCoefficients m_coefficients;
    double m_frequency;
    int m_type;
    double m_quality;
    double m_gain;
};

}

#endif // BIQUADFILTER_H
