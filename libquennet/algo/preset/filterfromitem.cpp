/*
 * Builds a filter object from the settings stored in a tree item, with the item's XML tag choosing
 * between a biquad and an IIR filter.
 */
#include "filterfromitem.h"

#include "biquadfilter.h"
#include "iirfilter.h"
#include "treeitem.h"

std::unique_ptr<ZevAlgo::Filter> filterFromItem(const TreeItem *item)
{
    if (item->xmlTag() == QLatin1String("eq")) {
        // The type is passed as the raw position from binaryValue(), while the other three
        // settings are converted to numbers.
        return std::make_unique<ZevAlgo::BiquadFilter>(item->childValue(QStringLiteral("frequency")).toDouble(),
                                                       item->child(QStringLiteral("eqtype"))->binaryValue(),
                                                       item->childValue(QStringLiteral("quality")).toDouble(),
                                                       item->childValue(QStringLiteral("gain")).toDouble());
    }
    // Any tag other than "eq" ends up here, so such an item needs the characteristic, filtertype,
    // frequency and order children.
    return iirFilterFromItem(item);
}

std::unique_ptr<ZevAlgo::IirFilter> iirFilterFromItem(const TreeItem *item)
{
    const auto characteristic =
        static_cast<ZevAlgo::IirFilter::FilterChar>(item->child(QStringLiteral("characteristic"))->binaryValue());
    return std::make_unique<ZevAlgo::IirFilter>(item->childValue(QStringLiteral("frequency")).toDouble(),
                                                item->child(QStringLiteral("filtertype"))->binaryValue(),
                                                characteristic,
                                                item->childValue(QStringLiteral("order")).toInt());
}
