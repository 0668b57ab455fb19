/*
 * Turns the need and capacity of the counters into one verdict on whether the preset fits, and
 * supplies the output groups that are counted. Calls go both ways: allFit asks the counters for
 * their numbers, and the FIR tap counter comes back through the set for the preset and the groups.
 */
#include "resourceset.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "orvoutputorder.h"
#include "presetdescription.h"
#include "treeitem.h"

namespace {

const QString outputTag = QStringLiteral("output");
const QString outputMapTag = QStringLiteral("output-map");

} // namespace

// The counters receive the set while it is still being built, so their constructors may store the
// pointer but must not call through it.
ResourceSet::ResourceSet(const DevicePreset *preset)
    : m_preset(preset), m_delayMem(this), m_firTaps(this), m_biquads(this), m_inputs(this)
{
}

double ResourceSet::ratio(const AbstractResource &resource)
{
    // The casts prevent integer division, in which 2049 of 2048 taps would give 1 and pass as
    // fitting.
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
    if (device->hasChild(outputMapTag)) {
        for (const TreeItem *entry : device->children(outputMapTag)) {
            const int v = entry->value().toInt();
            if (v >= 0 && v < n)
                groups.append(OutputGroup{v});
        }
        // A map whose entries are all out of range gives no groups; the rule for devices without a
        // map is not applied then.
        return groups;
    }
    for (int i = 0; i < n; ++i) {
        if (Orv::isRealOutputItem(outputs.at(i)) && !Orv::isOutputInputOff(m_preset, i))
            groups.append(OutputGroup{i});
    }
    return groups;
}
