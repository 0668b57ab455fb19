#ifndef CHANNELCROSSOVERTARGET_H
#define CHANNELCROSSOVERTARGET_H

#include "crossovertarget.h"
#include "treeitemaddress.h"

#include <QPointer>

#include <memory>

class DevicePreset;

namespace ZevAlgo {

class Filter;
class SerialFilter;

// The target of one output's FIR design: the band and active EQs of its
// "crossover-fir" item, optionally corrected where the band overlaps a
// neighbouring output's. The correction e = ratio * (|pair| - (|own| +
// |neighbour|)) moves the magnitude, not the phase, so that two locked
// outputs whose ratios add up to 1 sum to the magnitude of their joint band.
//
// A value type: copies share the (immutable) filters, so a copy can be read
// from a worker thread while the preset changes.
class ChannelCrossoverTarget final : public CrossoverTarget
{
public:
    // The preset must be alive here; it is only guarded afterwards. Throws
    // ChildNotFoundError when the address does not resolve.
    ChannelCrossoverTarget(const DevicePreset *preset, const TreeItemAddress &crossoverFirAddress);
    ChannelCrossoverTarget(const ChannelCrossoverTarget &) = default;
    ChannelCrossoverTarget &operator=(const ChannelCrossoverTarget &) = default;
    ~ChannelCrossoverTarget();

    // Joins the output above: the pair runs from this output's low cut-off
    // to the neighbour's high cut-off. ratio: this output's share (0 to 1).
    void setFirstOverlap(const TreeItemAddress &upperNeighbourCrossoverFir, double ratio);
    // Joins the output below: the pair runs from the neighbour's low cut-off
    // to this output's high cut-off. ratio: this output's share (0 to 1).
    void setSecondOverlap(const TreeItemAddress &lowerNeighbourCrossoverFir, double ratio);

    // 0 where the response is not a number, so that a design never divides
    // by NaN.
    std::complex<double> response(double w) const override;
    // The same values, each filter's unit delays computed once per
    // frequency rather than once per filter and frequency.
    std::vector<std::complex<double>> responses(const std::vector<double> &w) const override;

    const TreeItemAddress &crossoverFirAddress() const { return m_crossoverFirAddress; }
    const std::shared_ptr<Filter> &ownFilter() const { return m_ownFilter; }
    bool hasUpperNeighbour() const { return bool(m_upperNeighbourFilter); }
    bool hasLowerNeighbour() const { return bool(m_lowerNeighbourFilter); }
    // The neighbours' crossover-fir addresses; empty without that neighbour.
    const TreeItemAddress &upperNeighbourAddress() const { return m_upperNeighbourAddress; }
    const TreeItemAddress &lowerNeighbourAddress() const { return m_lowerNeighbourAddress; }
    double upperRatio() const { return m_upperRatio; }
    double lowerRatio() const { return m_lowerRatio; }

private:
    // False (with a warning) when the preset is gone or the neighbour's
    // address does not resolve: the target then stays without that overlap.
    bool canReadNeighbour(const TreeItemAddress &neighbourCrossoverFir) const;

    QPointer<const DevicePreset> m_preset;
    TreeItemAddress m_crossoverFirAddress;
    std::shared_ptr<Filter> m_ownFilter;
    std::shared_ptr<Filter> m_lowerNeighbourFilter;
    std::shared_ptr<Filter> m_upperNeighbourFilter;
    std::shared_ptr<SerialFilter> m_lowerPairFilter;
    std::shared_ptr<SerialFilter> m_upperPairFilter;
    TreeItemAddress m_lowerNeighbourAddress;
    TreeItemAddress m_upperNeighbourAddress;
    double m_lowerRatio = 0.0;
    double m_upperRatio = 0.0;
};

}

#endif // CHANNELCROSSOVERTARGET_H
