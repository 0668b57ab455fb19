#ifndef CROSSOVERFILTERS_H
#define CROSSOVERFILTERS_H

#include "iirfilter.h"

#include <memory>

class DevicePreset;
class TreeItem;
class TreeItemAddress;

namespace ZevAlgo {
class SerialFilter;

// The "characteristic" item's position in its value list. A position outside
// 0 to 3 is logged ("Unknown filter type encountered: %d") and taken as
// Butterworth.
IirFilter::FilterChar castFilterChar(const TreeItem *characteristic);
}

// One cut-off of a "crossover-fir" item. Side 0 is the low cut-off (a high
// pass), side 1 the high cut-off (a low pass).
struct CutoffDescription
{
    bool enabled = true;    // side 0: not "low-pass-only"; side 1: always
    double frequency = 0.0; // Hz
    ZevAlgo::IirFilter::FilterChar characteristic = ZevAlgo::IirFilter::Butterworth;
    int order = 0;
};

// Side `side` of a "crossover-fir" item: the side-th "characteristic",
// "frequency" and "order" children. Throws ChildNotFoundError when the item
// has fewer of them.
CutoffDescription cutoffFromItem(const TreeItem *crossoverFir, int side);

// The high pass of `low` (when enabled), then the low pass of `high` (when
// enabled), on the default sampling (48000 Hz, 8193 points).
std::unique_ptr<ZevAlgo::SerialFilter> serialFilterOfCutoffs(const CutoffDescription &low,
                                                             const CutoffDescription &high);

// The band from the low cut-off of one "crossover-fir" item to the high
// cut-off of another (the same item gives that output's own band).
std::unique_ptr<ZevAlgo::SerialFilter> crossoverPairFilter(const TreeItem *lowCutItem,
                                                           const TreeItem *highCutItem);

// The target filter of one output: its own band, then each "eq" child of the
// crossover-fir item whose "active" is true, in child order. Throws
// ChildNotFoundError when the address does not resolve.
std::unique_ptr<ZevAlgo::SerialFilter> channelTargetFilter(const DevicePreset *preset,
                                                           const TreeItemAddress &crossoverFirAddress);

#endif // CROSSOVERFILTERS_H
