#include "biquadfilter.h"

#include "filterdesignerror.h"

#include <cmath>
#include <utility>

namespace ZevAlgo {

namespace {

struct Prototype
{
    // H(s) = (B2 s^2 + B1 s + B0) / (A2 s^2 + A1 s + A0)
    double B2, B1, B0, A2, A1, A0;
};

bool isFirstOrder(int type)
{
    return type == LowPass6 || type == HighPass6 || type == LowShelf6 || type == HighShelf6
        || type == Allpass6;
}

bool usesGain(int type)
{
    return type >= Bell && type <= HighShelf12;
}

Prototype prototypeFor(int type, double V, double Q, double bellQ)
{
    switch (type) {
    case LowPass6:    return {0, 0, 1, 0, 1, 1};
    case LowPass12:   return {0, 0, 1, 1, 1 / Q, 1};
    case HighPass6:   return {0, 1, 0, 0, 1, 1};
    case HighPass12:  return {1, 0, 0, 1, 1 / Q, 1};
    case Bell:        return {1, V / bellQ, 1, 1, 1 / bellQ, 1};
    case LowShelf6:   return {0, 1, V, 0, 1, 1};
    case LowShelf12:  return {1, std::sqrt(V) / Q, V, 1, 1 / Q, 1};
    case HighShelf6:  return {0, V, 1, 0, 1, 1};
    case HighShelf12: return {V, std::sqrt(V) / Q, 1, 1, 1 / Q, 1};
    case Allpass6:    return {0, -1, 1, 0, 1, 1};
    case Allpass12:   return {1, -1 / Q, 1, 1, 1 / Q, 1};
    default:
        throw FilterDesignError(QStringLiteral("Illegal Biquad Type"));
    }
}

}

BiquadCoefficients designBiquad(int type, double frequency, double gainDb, double quality,
                                double sampleRate)
{
    const double V = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double phi = M_PI * frequency / sampleRate;
    const double t = std::sin(phi) / std::cos(phi);
    // Bell form of the device DSP: its Q scaled by cos(phi), not the textbook bell.
    const double bellQ = quality * std::cos(phi);

    Prototype p = prototypeFor(type, V, quality, bellQ);
    if (gainDb < 0 && usesGain(type)) {
        // A cut is the exact inverse of the boost of the same size.
        std::swap(p.B2, p.A2);
        std::swap(p.B1, p.A1);
        std::swap(p.B0, p.A0);
    }

    // Bilinear transform s -> (1 - z^-1) / (t (1 + z^-1)), prewarped at frequency.
    const double t2 = t * t;
    const double D = p.A0 * t2 + p.A1 * t + p.A2;
    BiquadCoefficients c;
    c.b0 = (p.B0 * t2 + p.B1 * t + p.B2) / D;
    c.b1 = 2 * (p.B0 * t2 - p.B2) / D;
    c.b2 = (p.B0 * t2 - p.B1 * t + p.B2) / D;
    c.a1 = 2 * (p.A0 * t2 - p.A2) / D;
    c.a2 = (p.A0 * t2 - p.A1 * t + p.A2) / D;

    if (isFirstOrder(type)) {
        // With A2 = B2 = 0 the z^-2 terms carry the first-order section.
        c.b1 = c.b2;
        c.a1 = c.a2;
        c.b2 = 0.0;
        c.a2 = 0.0;
    }

    if (usesGain(type) && std::fabs(gainDb) < 0.01) {
        // Neutral section. b0 is 1.000000238 on purpose, not 1.0.
        c.b0 = 1.000000238;
        c.b1 = c.b2 = c.a1 = c.a2 = 0.0;
    }
    return c;
}

BiquadFilter::BiquadFilter(double frequency, int type, double quality, double gainDb,
                           const SamplingMetaData &sampling)
    : Filter(sampling)
    , m_coefficients(designBiquad(type, frequency, gainDb, quality, sampling.sampleRate))
    , m_frequency(frequency)
    , m_type(type)
    , m_quality(quality)
    , m_gain(gainDb)
{
}

std::complex<double> BiquadFilter::response(double w) const
{
    const double theta = w / m_sampling.sampleRate;
    return responseAt(std::polar(1.0, -theta), std::polar(1.0, -2.0 * theta));
}

std::complex<double> BiquadFilter::responseAt(const std::complex<double> &z1,
                                              const std::complex<double> &z2) const
{
    const BiquadCoefficients &c = m_coefficients;
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
    // Plain complex division: a zero denominator gives NaN in both parts.
    const double norm = den.real() * den.real() + den.imag() * den.imag();
    return {(num.real() * den.real() + num.imag() * den.imag()) / norm,
            (num.imag() * den.real() - num.real() * den.imag()) / norm};
}

}
