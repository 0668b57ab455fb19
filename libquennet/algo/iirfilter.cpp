/*
 * Builds low and high passes as a cascade of biquads. The constructor settles the order, asks
 * prototypeSection for each normalised analog section, turns its coefficients into a frequency and
 * a quality, and hands these to a BiquadFilter. response multiplies the sections' responses, so a
 * filter without sections passes the signal unchanged. The one piece of shared state is the record
 * of Bessel orders already reported, which is atomic so that filters can be built on several
 * threads.
 */
#include "iirfilter.h"

#include "filterdesignerror.h"

#include <QtGlobal>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace ZevAlgo {

namespace {

// Bessel prototype sections, magnitude-normalised (-3 dB at 1 rad/s), orders
// 1 to 10 in section order; order N starts at besselStart[N - 1].
const PrototypeSection besselSectionTable[30] = {
    {1.0, 0.0},
    {1.3617, 0.618},
    {0.756, 0.0}, {0.9996, 0.4772},
    {1.3397, 0.4889}, {0.7743, 0.389},
    {0.6656, 0.0}, {1.1402, 0.4128}, {0.6216, 0.3245},
    {1.2217, 0.3887}, {0.9686, 0.3505}, {0.5131, 0.2756},
    {0.5937, 0.0}, {1.0944, 0.3395}, {0.8304, 0.3011}, {0.4332, 0.2381},
    {1.1112, 0.3162}, {0.9754, 0.2979}, {0.7202, 0.2621}, {0.3728, 0.2087},
    {0.5386, 0.0}, {1.0244, 0.2834}, {0.871, 0.2636}, {0.632, 0.2311}, {0.3257, 0.1854},
    {1.0215, 0.265}, {0.9393, 0.2549}, {0.7815, 0.2351}, {0.5604, 0.2059}, {0.2883, 0.1665},
};
// Order N takes (N + 1) / 2 entries, and an odd order begins with its first-order section. Order
// 4, section 2 is entry 4 + 1 = 5, {0.7743, 0.389}.
const int besselStart[IirFilter::maxBesselOrder] = {0, 1, 2, 4, 6, 9, 12, 16, 20, 25};

// Imported presets can carry Bessel orders up to 16, which the table does not
// hold. Each such order is reported once per run, not on every redesign.
int designedOrder(IirFilter::FilterChar characteristic, int order)
{
    if (characteristic != IirFilter::Bessel || order <= IirFilter::maxBesselOrder)
        return order;
    static std::atomic<std::uint64_t> reported{0};
    // Order 11 uses bit 0 and order 16 bit 5. The cap keeps the shift inside 64 bits, so orders
    // from 74 up share one report.
    const int bit = qMin(order - IirFilter::maxBesselOrder - 1, 63);
    const std::uint64_t mask = std::uint64_t(1) << bit;
    // fetch_or returns the bits as they were before, so of several threads meeting the same order
    // only one prints the warning.
    if (!(reported.fetch_or(mask) & mask))
        qWarning("Bessel order %d is above the highest Bessel order %d; designing order %d instead",
                 order, IirFilter::maxBesselOrder, IirFilter::maxBesselOrder);
    return IirFilter::maxBesselOrder;
}

}

PrototypeSection prototypeSection(int characteristic, int order, int section)
{
    const int N = order;
    const int i = section;
    switch (characteristic) {
    case IirFilter::Critical: {
        // N coincident real poles placed for -3 dB at 1 rad/s.
        const double x = std::sqrt(std::pow(2.0, 1.0 / N) - 1.0);
        // An odd order has one pole left over, which goes into section 1; the other sections hold
        // two poles each. For N = 2, x is about 0.644 and the section is {1.287, 0.414}.
        if (N % 2 == 1 && i == 1)
            return {x, 0.0};
        return {2.0 * x, x * x};
    }
    case IirFilter::Bessel:
        if (N < 1 || N > IirFilter::maxBesselOrder || i < 1 || i > (N + 1) / 2)
            throw std::out_of_range("Bessel prototype section outside the table");
        return besselSectionTable[besselStart[N - 1] + i - 1];
    case IirFilter::Butterworth:
        // Order 4 gives a = 1.848 and 0.765. An odd order puts its real pole in section 1, so
        // order 3 gives {1, 0} and {1, 1}.
        if (N % 2 == 0)
            return {2.0 * std::cos((2 * i - 1) * M_PI / (2 * N)), 1.0};
        if (i == 1)
            return {1.0, 0.0};
        return {2.0 * std::cos((i - 1) * M_PI / N), 1.0};
    case IirFilter::LinkwitzRiley: {
        // The square of the Butterworth filter of order N / 2.
        if (N % 4 == 0) {
            // The second half of the sections repeats the first: for order 4 both map to m = 1 and
            // get a = 1.414.
            const int m = i <= N / 4 ? i : i - N / 4;
            return {2.0 * std::cos((2 * m - 1) * M_PI / N), 1.0};
        }
        if (i == 1)
            return {2.0, 1.0};
        // Section 1 already holds the squared real pole, and the rest come in equal pairs: for
        // order 6, sections 2 and 3 both map to m = 2 and get a = 1.
        const int m = i <= (N + 2) / 4 ? i : i - N / 4;
        return {2.0 * std::cos((2 * m - 2) * M_PI / N), 1.0};
    }
    default:
        throw FilterDesignError(QStringLiteral("Logical error: Unknown filter type!"));
    }
}

IirFilter::IirFilter(double frequency, int passType, FilterChar characteristic, int order,
                     const SamplingMetaData &sampling)
    : Filter(sampling)
{
    const int N = designedOrder(characteristic, order);
    const int sectionCount = (N + 1) / 2;
    // Returning here keeps an order of 0 or less from reaching prototypeSection, which divides by
    // the order.
    if (sectionCount < 1)
        return;

    const bool lowPass = passType == LowPass;
    const double wn = M_PI * frequency / sampling.sampleRate;
    const double tanWn = std::tan(wn);
    m_sections.reserve(sectionCount);
    for (int i = 1; i <= sectionCount; ++i) {
        const PrototypeSection p = prototypeSection(characteristic, N, i);
        // Scale of the section's own frequency against the cut-off.
        double k = (p.a > 0 && p.b > 0) ? std::sqrt(p.b) : p.a;
        // A low-pass section has its own frequency at 1 / sqrt(b), its high-pass mirror image at
        // sqrt(b). Bessel order 2 with b = 0.618 gives k = 1.272 and 0.786.
        if (lowPass)
            k = 1.0 / k;
        const double quality = std::sqrt(p.b) / p.a;
        // Prewarped: designBiquad puts the section's analog frequency at
        // k times the prewarped cut-off.
        const double sectionFrequency = std::atan(k * tanWn) * frequency / wn;
        const int type = lowPass ? (p.b != 0 ? LowPass12 : LowPass6)
                                 : (p.b != 0 ? HighPass12 : HighPass6);
        m_sections.push_back(
            std::make_unique<BiquadFilter>(sectionFrequency, type, quality, 0.0, sampling));
    }
}

IirFilter::~IirFilter() = default;

std::complex<double> IirFilter::response(double w) const
{
    const double theta = w / m_sampling.sampleRate;
    // The delays are computed once for all sections. The grid evaluation in
    // channelcrossovertarget.cpp repeats this arithmetic and the section order to get the same
    // values, so change both together.
    const std::complex<double> z1 = std::polar(1.0, -theta);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * theta);
    std::complex<double> product(1.0, 0.0);
    for (const std::unique_ptr<BiquadFilter> &section : m_sections)
        product *= section->responseAt(z1, z2);
    return product;
}

}
