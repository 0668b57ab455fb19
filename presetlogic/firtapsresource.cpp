/*
 * Sums the largest active FIR tap need of each output group and selects the capacity that matches
 * the preset type.
 */
#include "firtapsresource.h"

#include "devicepreset.h"
#include "resourceset.h"
#include "treeitem.h"
#include "treeitemsearch.h"

namespace {

// Preset type id of the VT3 FIR-export presets.
constexpr int vt3FirPresetType = 2000;

} // namespace

int FirTapsResource::used() const
{
    const DevicePreset *preset = m_set->preset();
    const QList<TreeItem *> outputs = preset->deviceItem()->children(QStringLiteral("output"));
    return sumOfGroupMaxima(outputs, m_set->outputGroups(), activeFirTapCount);
}

int FirTapsResource::capacity() const
{
    // Preset type 2000 gets 5200 taps, every other type 2048.
    return m_set->preset()->presetTypeId() == vt3FirPresetType ? vt3Capacity : defaultCapacity;
}
