#pragma once

#include <QList>

class DevicePreset;
class DeviceData;

// Derives the presets that a device's components receive from the preset
// that is sent to the device. The device-type registry hands one out per
// device type.
class AbstractPresetPreprocessor
{
public:
    virtual ~AbstractPresetPreprocessor();
    // One new preset per device component (the caller takes ownership); an
    // empty list sends the preset itself. May throw PresetIncompatible.
    virtual QList<DevicePreset *> process(const DevicePreset &preset, const DeviceData &deviceData) const = 0;
};
