/*
 * Judges whether a preset's use of four resources stays within their capacity, and lists the
 * outputs that form groups. The set keeps only a pointer to the preset, which therefore has to
 * stay alive while the groups are asked for. The groups follow the device's output map when there
 * is one and are otherwise picked from the outputs themselves.
 */
#include "resourceset.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "presetdescription.h"
#include "treeitem.h"

namespace {

const QString outputTag = QStringLiteral("output");
const QString outputMapTag = QStringLiteral("output-map");

bool isRealOutputItem(const TreeItem *output)
{
    static const QString virtualTag = QStringLiteral("virtual");
    return !output->hasChild(virtualTag) || !output->childValue(virtualTag).toBool();
}

// True when the description knows an input type for output i and the
// preset's is Off; a missing item reads as not Off.
bool isOutputInputOff(const DevicePreset *preset, int i)
{
    const TreeItemAddress address{"device", "output", i, "inputtype"};
    return preset->description()->isValidAddress(address) && preset->hasItem(address)
           && preset->value(address).toInt() == Orv::InputOff;
}

} // namespace

ResourceSet::ResourceSet(const DevicePreset *preset)
    : m_preset(preset), m_delayMem(this), m_firTaps(this), m_biquads(this), m_inputs(this)
{
}

double ResourceSet::ratio(const AbstractResource &resource)
{
    // Dividing as double allows a capacity of 0: 5 of 0 is infinite and 0 of 0 is NaN, and fits()
    // refuses both.
    return double(resource.used()) / double(resource.capacity());
}

bool ResourceSet::fits(const AbstractResource &resource)
{
    // Written so that NaN fails.
    return ratio(resource) <= 1.0;
}

bool ResourceSet::allFit() const
{
    return fits(m_firTaps) && fits(m_biquads) && fits(m_inputs) && fits(m_delayMem);
}

OutputGroups ResourceSet::outputGroups() const
{
    OutputGroups groups;
    const TreeItem *device = m_preset->deviceItem();
    const QList<TreeItem *> outputs = device->children(outputTag);
    const int n = outputs.size();
    // An existing map decides alone: if all its entries are out of range, the result stays empty.
    if (device->hasChild(outputMapTag)) {
        for (const TreeItem *entry : device->children(outputMapTag)) {
            const int v = entry->value().toInt();
            if (v >= 0 && v < n)
                groups.append(OutputGroup{v});
        }
        return groups;
    }
    // Of four outputs where 1 is virtual and 3 is Off, outputs 0 and 2 each get a group.
    for (int i = 0; i < n; ++i) {
        if (isRealOutputItem(outputs.at(i)) && !isOutputInputOff(m_preset, i))
            groups.append(OutputGroup{i});
    }
    return groups;
}
