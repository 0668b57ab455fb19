/*
 * Connects the generic preset description to the rule functions in namespace Orv. The overrides
 * let code that knows only the base class reach those rules, while writeValue(), writeValues() and
 * applyLock() expose their smaller steps separately. The methods are const and hold no state of
 * their own; changes go into the preset passed in, so one description can serve several presets.
 */
#include "orvpresetdescription.h"

#include "orvderivedvalues.h"
#include "orvpresetissues.h"
#include "orvvaluerules.h"

OrvPresetDescription::OrvPresetDescription(const QString &path)
    : PresetDescription(path)
{
}

OrvPresetDescription::~OrvPresetDescription() = default;

bool OrvPresetDescription::setValue(DevicePreset *preset, const TreeItemAddress &address,
                                    const QVariant &value) const
{
    // The result is passed on unchanged, so what counts as a change is decided by the rule
    // function.
    return Orv::setValueWithRules(preset, address, value);
}

void OrvPresetDescription::setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                                         const QString &childTag, int n) const
{
    Orv::setChildCountWithRules(preset, parentAddress, childTag, n);
}

QPair<double, double> OrvPresetDescription::recommendedRange(const DevicePreset *preset,
                                                             const TreeItemAddress &address) const
{
    return Orv::recommendedRangeWithRules(preset, address);
}

QList<PresetIssue> OrvPresetDescription::findIssues(const DevicePreset *preset) const
{
    return Orv::findPresetIssues(preset);
}

// Takes no preset: the answer depends on the changed address alone, not on current values.
QList<TreeItemAddress> OrvPresetDescription::dependentAddresses(const TreeItemAddress &changed) const
{
    return Orv::dependentAddresses(changed);
}

bool OrvPresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address,
                                      const QVariant &value) const
{
    return Orv::writeValueWithRules(preset, address, value);
}

bool OrvPresetDescription::writeValues(DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                                       const QVariant &value) const
{
    // The same value goes to all selected addresses.
    return Orv::writeValuesWithRules(preset, patterns, value);
}

bool OrvPresetDescription::applyLock(DevicePreset *preset, const TreeItemAddress &written,
                                     const TreeItemAddress &lock, const QVariant &value) const
{
    return Orv::applyLock(preset, written, lock, value);
}
