/*
 * Finds the biquad need of the most demanding output in use. used() merges the set's output groups
 * into one, so that sumOfGroupMaxima() yields a single maximum instead of a sum, with
 * biquadsOfOutput() rating each output.
 */
#include "biquadsresource.h"

#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "resourceset.h"
#include "treeitem.h"

namespace {

bool childTrue(const TreeItem *item, const QString &tag)
{
    return item->childValue(tag).toBool();
}

} // namespace

int BiquadsResource::used() const
{
    const DevicePreset *preset = m_set->preset();
    if (preset->presetTypeId() == Orv::Vt3FirPresetType)
        return 0;
    OutputGroup used;
    for (const OutputGroup &group : m_set->outputGroups())
        used.unite(group);
    // The group indices refer to positions in this list, so it must keep the order of the device's
    // output children.
    const QList<TreeItem *> outputs = preset->deviceItem()->children(QStringLiteral("output"));
    return sumOfGroupMaxima(outputs, {used}, biquadsOfOutput);
}

int BiquadsResource::biquadsOfOutput(const TreeItem *output)
{
    static const QString activeTag = QStringLiteral("active");
    static const QString specialTag = QStringLiteral("is-special");
    int sections = 0;
    for (const TreeItem *eq : output->children(QStringLiteral("eq"))) {
        if (childTrue(eq, activeTag) || childTrue(eq, specialTag))
            ++sections;
    }
    // A special filter keeps its sections reserved at its maximum order.
    for (const TreeItem *filter : output->children(QStringLiteral("filter"))) {
        // Special is tested first, so an active special filter counts by its maximum order. The
        // integer division rounds odd orders up: order 3 needs 2 sections and so does order 4.
        if (childTrue(filter, specialTag))
            sections += (filter->childValue(QStringLiteral("max-order")).toInt() + 1) / 2;
        else if (childTrue(filter, activeTag))
            sections += (filter->childValue(QStringLiteral("order")).toInt() + 1) / 2;
    }
    return sections;
}
