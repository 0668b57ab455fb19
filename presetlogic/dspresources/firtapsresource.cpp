/*
 * Counts the FIR taps of the preset by passing its outputs and the set's output groups to
 * sumOfGroupMaxima, and picks the capacity by preset type.
 */
#include "firtapsresource.h"

#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "resourceset.h"
#include "treeitem.h"
#include "treeitemsearch.h"

int FirTapsResource::used() const
{
    const DevicePreset *preset = m_set->preset();
    const QList<TreeItem *> outputs = preset->deviceItem()->children(QStringLiteral("output"));
    return sumOfGroupMaxima(outputs, m_set->outputGroups(), activeFirTapCount);
}

int FirTapsResource::capacity() const
{
    return m_set->preset()->presetTypeId() == Orv::Vt3FirPresetType ? vt3Capacity : defaultCapacity;
}
