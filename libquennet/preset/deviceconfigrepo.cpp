/*
 * Builds presets from the descriptions that a subclass supplies and answers component counts from
 * a table filled once in the constructor.
 */
#include "deviceconfigrepo.h"

#include "devicepreset.h"

DeviceConfigRepo::DeviceConfigRepo(QObject *parent)
    : QObject(parent)
    , m_componentCounts{{4, 2},  {5, 3},  {8, 4},  {9, 5},  {10, 6}, {11, 7}, {12, 8}, {13, 9},
                        {14, 10}, {15, 2}, {16, 4}, {17, 8}, {18, 16}, {19, 24}, {20, 36}}
{
}

DeviceConfigRepo::~DeviceConfigRepo() = default;

DevicePreset *DeviceConfigRepo::createPreset(int presetTypeId, QObject *parent) const
{
    PresetDescription *description = presetDescription(presetTypeId);
    if (!description) {
        qWarning() << "No description for preset type" << presetTypeId;
        return nullptr;
    }
    auto *preset = new DevicePreset(description, parent);
    // The constructor leaves the id at NoPresetType, so it is stored here.
    preset->setPresetTypeId(presetTypeId);
    return preset;
}

int DeviceConfigRepo::componentCount(quint16 deviceTypeId, quint8 reportedComponentCount) const
{
    if (deviceTypeId >= 256)
        return reportedComponentCount;
    // Type 18 gives 16 and type 7, which has no entry, gives 1, whatever count was reported.
    return m_componentCounts.value(deviceTypeId, 1);
}
