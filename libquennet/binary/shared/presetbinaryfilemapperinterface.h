#pragma once

#include <QByteArray>

#include <memory>

class DevicePreset;

// Converts the presets of one preset type to and from binary preset images.
// Mappers are made per conversion by the device-type registry.
class PresetBinaryFileMapperInterface
{
public:
    // A new preset read from the image. Throws TreeImportFailure when the
    // image cannot be turned into a preset tree.
    virtual std::unique_ptr<DevicePreset> binaryToPreset(const QByteArray &image) const = 0;
    // The image of the preset. Throws TreeImportFailure when the preset does
    // not fit the layout, and tree errors for an element it lacks.
    virtual QByteArray presetToBinary(const DevicePreset &preset) const = 0;
    virtual ~PresetBinaryFileMapperInterface();
};
