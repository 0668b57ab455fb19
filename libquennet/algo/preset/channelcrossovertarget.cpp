#include "channelcrossovertarget.h"

#include "biquadfilter.h"
#include "crossoverfilters.h"
#include "devicepreset.h"
#include "iirfilter.h"
#include "serialfilter.h"

#include <QDebug>

#include <cmath>
#include <deque>
#include <typeinfo>

namespace ZevAlgo {

namespace {

// H corrected by ratio * (|pair| - (|H| + |neighbour|)) along its own phase.
std::complex<double> withOverlap(std::complex<double> h, std::complex<double> pair, std::complex<double> neighbour,
                                 double ratio)
{
    const double e = ratio * (std::abs(pair) - (std::abs(h) + std::abs(neighbour)));
    // Not std::polar: e is negative where the two bands add up to too much.
    const double phase = std::arg(h);
    return h + e * std::complex<double>(std::cos(phase), std::sin(phase));
}

// A filter's response at many frequencies. Most of the time of response(w)
// goes into the unit delays e^(-j w / rate) that every IIR filter and biquad
// computes anew; here they are computed once per frequency (and sample rate)
// and the sections take them, in the same order and by the same arithmetic
// as their response(w), so the values are the same.
class GridEvaluation
{
public:
    explicit GridEvaluation(const std::vector<double> &w) : m_w(w) {}

    std::vector<std::complex<double>> of(const Filter &filter)
    {
        std::vector<std::complex<double>> values(m_w.size(), std::complex<double>(1.0, 0.0));
        multiply(filter, values);
        return values;
    }

private:
    struct UnitDelays
    {
        double sampleRate;
        std::vector<std::complex<double>> z1;
        std::vector<std::complex<double>> z2;
    };

    // values[i] *= filter.response(w[i]).
    void multiply(const Filter &filter, std::vector<std::complex<double>> &values)
    {
        // By exact type: a derived class may answer response() otherwise.
        if (typeid(filter) == typeid(SerialFilter)) {
            for (const std::shared_ptr<Filter> &link : static_cast<const SerialFilter &>(filter).filters) {
                if (!link) // an empty slot passes the signal unchanged
                    continue;
                const std::vector<std::complex<double>> response = of(*link);
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] *= response[i];
            }
        } else if (typeid(filter) == typeid(IirFilter)) {
            const auto &iir = static_cast<const IirFilter &>(filter);
            const UnitDelays &z = delaysAt(iir.sampling().sampleRate);
            for (size_t i = 0; i < values.size(); ++i) {
                std::complex<double> product(1.0, 0.0);
                for (const std::unique_ptr<BiquadFilter> &section : iir.sections())
                    product *= section->responseAt(z.z1[i], z.z2[i]);
                values[i] *= product;
            }
        } else if (typeid(filter) == typeid(BiquadFilter)) {
            const auto &biquad = static_cast<const BiquadFilter &>(filter);
            const UnitDelays &z = delaysAt(biquad.sampling().sampleRate);
            for (size_t i = 0; i < values.size(); ++i)
                values[i] *= biquad.responseAt(z.z1[i], z.z2[i]);
        } else {
            for (size_t i = 0; i < values.size(); ++i)
                values[i] *= filter.response(m_w[i]);
        }
    }

    const UnitDelays &delaysAt(double sampleRate)
    {
        for (const UnitDelays &delays : m_delays) {
            if (delays.sampleRate == sampleRate)
                return delays;
        }
        UnitDelays delays{sampleRate, {}, {}};
        delays.z1.reserve(m_w.size());
        delays.z2.reserve(m_w.size());
        for (double w : m_w) {
            const double theta = w / sampleRate;
            delays.z1.push_back(std::polar(1.0, -theta));
            delays.z2.push_back(std::polar(1.0, -2.0 * theta));
        }
        m_delays.push_back(std::move(delays));
        return m_delays.back();
    }

    const std::vector<double> &m_w;
    std::deque<UnitDelays> m_delays;
};

}

ChannelCrossoverTarget::ChannelCrossoverTarget(const DevicePreset *preset,
                                               const TreeItemAddress &crossoverFirAddress)
    : m_preset(preset)
    , m_crossoverFirAddress(crossoverFirAddress)
    , m_ownFilter(channelTargetFilter(preset, crossoverFirAddress))
{
}

ChannelCrossoverTarget::~ChannelCrossoverTarget() = default;

bool ChannelCrossoverTarget::canReadNeighbour(const TreeItemAddress &neighbourCrossoverFir) const
{
    if (!m_preset) {
        qWarning() << "Crossover target of" << m_crossoverFirAddress.toString()
                   << "outlived its preset; overlap with" << neighbourCrossoverFir.toString() << "ignored";
        return false;
    }
    if (!m_preset->hasItem(neighbourCrossoverFir)) {
        // A crossover lock may name an output that the preset does not have.
        qWarning() << "Crossover target of" << m_crossoverFirAddress.toString()
                   << "ignores the overlap with missing" << neighbourCrossoverFir.toString();
        return false;
    }
    return true;
}

void ChannelCrossoverTarget::setFirstOverlap(const TreeItemAddress &upperNeighbourCrossoverFir, double ratio)
{
    if (!canReadNeighbour(upperNeighbourCrossoverFir))
        return;
    const TreeItem *own = m_preset->item(m_crossoverFirAddress);
    const TreeItem *neighbour = m_preset->item(upperNeighbourCrossoverFir);
    m_upperNeighbourFilter = channelTargetFilter(m_preset, upperNeighbourCrossoverFir);
    m_upperPairFilter = crossoverPairFilter(own, neighbour);
    m_upperNeighbourAddress = upperNeighbourCrossoverFir;
    m_upperRatio = ratio;
}

void ChannelCrossoverTarget::setSecondOverlap(const TreeItemAddress &lowerNeighbourCrossoverFir, double ratio)
{
    if (!canReadNeighbour(lowerNeighbourCrossoverFir))
        return;
    const TreeItem *own = m_preset->item(m_crossoverFirAddress);
    const TreeItem *neighbour = m_preset->item(lowerNeighbourCrossoverFir);
    m_lowerNeighbourFilter = channelTargetFilter(m_preset, lowerNeighbourCrossoverFir);
    m_lowerPairFilter = crossoverPairFilter(neighbour, own);
    m_lowerNeighbourAddress = lowerNeighbourCrossoverFir;
    m_lowerRatio = ratio;
}

std::complex<double> ChannelCrossoverTarget::response(double w) const
{
    std::complex<double> h = m_ownFilter->response(w);
    // The lower neighbour's correction comes first, the upper one applies to
    // its result; the order is part of the designed targets.
    if (m_lowerNeighbourFilter)
        h = withOverlap(h, m_lowerPairFilter->response(w), m_lowerNeighbourFilter->response(w), m_lowerRatio);
    if (m_upperNeighbourFilter)
        h = withOverlap(h, m_upperPairFilter->response(w), m_upperNeighbourFilter->response(w), m_upperRatio);
    if (std::isnan(h.real()))
        return {0.0, 0.0};
    return h;
}

std::vector<std::complex<double>> ChannelCrossoverTarget::responses(const std::vector<double> &w) const
{
    GridEvaluation grid(w);
    std::vector<std::complex<double>> h = grid.of(*m_ownFilter);
    // As in response().
    if (m_lowerNeighbourFilter) {
        const std::vector<std::complex<double>> pair = grid.of(*m_lowerPairFilter);
        const std::vector<std::complex<double>> neighbour = grid.of(*m_lowerNeighbourFilter);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = withOverlap(h[i], pair[i], neighbour[i], m_lowerRatio);
    }
    if (m_upperNeighbourFilter) {
        const std::vector<std::complex<double>> pair = grid.of(*m_upperPairFilter);
        const std::vector<std::complex<double>> neighbour = grid.of(*m_upperNeighbourFilter);
        for (size_t i = 0; i < h.size(); ++i)
            h[i] = withOverlap(h[i], pair[i], neighbour[i], m_upperRatio);
    }
    for (std::complex<double> &value : h) {
        if (std::isnan(value.real()))
            value = {0.0, 0.0};
    }
    return h;
}

}
