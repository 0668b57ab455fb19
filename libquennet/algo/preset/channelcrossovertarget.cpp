#include "channelcrossovertarget.h"

#include "crossoverfilters.h"
#include "devicepreset.h"
#include "serialfilter.h"

#include <QDebug>

#include <cmath>

namespace ZevAlgo {

namespace {

// H corrected by ratio * (|pair| - (|H| + |neighbour|)) along its own phase.
std::complex<double> withOverlap(std::complex<double> h, double w, const Filter &pair,
                                 const Filter &neighbour, double ratio)
{
    const double e = ratio * (std::abs(pair.response(w)) - (std::abs(h) + std::abs(neighbour.response(w))));
    // Not std::polar: e is negative where the two bands add up to too much.
    const double phase = std::arg(h);
    return h + e * std::complex<double>(std::cos(phase), std::sin(phase));
}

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
        h = withOverlap(h, w, *m_lowerPairFilter, *m_lowerNeighbourFilter, m_lowerRatio);
    if (m_upperNeighbourFilter)
        h = withOverlap(h, w, *m_upperPairFilter, *m_upperNeighbourFilter, m_upperRatio);
    if (std::isnan(h.real()))
        return {0.0, 0.0};
    return h;
}

}
