/*
 * Turns the cut-off and EQ settings of crossover items in the preset tree into serial filter
 * chains. An address is resolved to an item, whose two sides are read into cut-off records; these
 * become a high pass and a low pass, and the active EQs are appended after them. Nothing is kept
 * between calls, so a chain reflects the tree as it was when read.
 */
#include "crossoverfilters.h"

#include "devicepreset.h"
#include "filterfromitem.h"
#include "serialfilter.h"
#include "treeitem.h"

#include <QtGlobal>

namespace {

const QString characteristicTag = QStringLiteral("characteristic");
const QString frequencyTag = QStringLiteral("frequency");
const QString orderTag = QStringLiteral("order");
const QString lowPassOnlyTag = QStringLiteral("low-pass-only");
const QString eqTag = QStringLiteral("eq");
const QString activeTag = QStringLiteral("active");

}

namespace ZevAlgo {

IirFilter::FilterChar castFilterChar(const TreeItem *characteristic)
{
    const qint32 index = characteristic->binaryValue();
    // The unsigned cast folds both range checks into one: -1 becomes 4294967295, which is above
    // the last enumerator just as 4 is.
    if (quint32(index) > quint32(IirFilter::LinkwitzRiley)) {
        qWarning("Unknown filter type encountered: %d", index);
        return IirFilter::Butterworth;
    }
    return static_cast<IirFilter::FilterChar>(index);
}

}

CutoffDescription cutoffFromItem(const TreeItem *crossoverFir, int side)
{
    CutoffDescription cutoff;
    cutoff.characteristic = ZevAlgo::castFilterChar(crossoverFir->child(characteristicTag, side));
    cutoff.frequency = crossoverFir->child(frequencyTag, side)->value().toDouble();
    cutoff.order = crossoverFir->child(orderTag, side)->value().toInt();
    // Only side 0 can be disabled. Its characteristic, frequency and order are read even then, so
    // those children must exist in a low-pass-only item too.
    cutoff.enabled = side == 0 ? !crossoverFir->childValue(lowPassOnlyTag).toBool() : true;
    return cutoff;
}

std::unique_ptr<ZevAlgo::SerialFilter> serialFilterOfCutoffs(const CutoffDescription &low,
                                                             const CutoffDescription &high)
{
    using ZevAlgo::IirFilter;
    auto chain = std::make_unique<ZevAlgo::SerialFilter>();
    // A disabled side adds no filter, so the chain may hold two, one or none.
    if (low.enabled) {
        chain->filters.push_back(
            std::make_shared<IirFilter>(low.frequency, IirFilter::HighPass, low.characteristic, low.order));
    }
    if (high.enabled) {
        chain->filters.push_back(
            std::make_shared<IirFilter>(high.frequency, IirFilter::LowPass, high.characteristic, high.order));
    }
    return chain;
}

std::unique_ptr<ZevAlgo::SerialFilter> crossoverPairFilter(const TreeItem *lowCutItem,
                                                           const TreeItem *highCutItem)
{
    // Items with bands of 100 to 1000 Hz and 1000 to 8000 Hz, passed in that order, give 100 to
    // 8000 Hz.
    return serialFilterOfCutoffs(cutoffFromItem(lowCutItem, 0), cutoffFromItem(highCutItem, 1));
}

std::unique_ptr<ZevAlgo::SerialFilter> channelTargetFilter(const DevicePreset *preset,
                                                           const TreeItemAddress &crossoverFirAddress)
{
    const TreeItem *item = preset->item(crossoverFirAddress);
    std::unique_ptr<ZevAlgo::SerialFilter> chain = crossoverPairFilter(item, item);
    for (const TreeItem *eq : item->children(eqTag)) {
        if (eq->childValue(activeTag).toBool())
            chain->filters.push_back(filterFromItem(eq));
    }
    return chain;
}
