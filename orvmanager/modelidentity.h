#pragma once

#include <QString>

class Device;
class ORVDeviceConfigRepo;
class ProjectSettings;

// Which model a device or a device-definition file (DDD) stands for: vendor
// id, device type id and model id (0xFFFF: not assigned to a model), with
// the model's name. The manager window decides with it whether a DDD may go
// onto a device.
struct ModelIdentity
{
    static constexpr int noModelId = 0xFFFF;
    static constexpr int noVendorId = 255;

    int vendorId = noVendorId;
    int deviceTypeId = 0;
    int modelId = noModelId;
    QString modelName;

    // From the device's record and model identity item; the model name falls
    // back to the registry's name of the device type.
    static ModelIdentity ofDevice(const ORVDeviceConfigRepo &registry, const Device &device);
    // From a project's settings row, as stored: a vendor id outside 0 to 255
    // is kept, so that the identity text shows it.
    static ModelIdentity ofProject(const ProjectSettings &settings);

    // "0x<vendor>:<device type>:<model>" in lower-case hexadecimal of at
    // least 2, 4 and 4 digits.
    QString identityText() const;
    // The vendor as a decision takes it: outside 0 to 255, no vendor (255).
    int effectiveVendorId() const;
    bool isAssigned() const { return modelId != noModelId; }

    // Whether a DDD of identity `ddd` may go onto a device of identity
    // `device`: the same device type, and either the same vendor and model,
    // or a device not assigned to a model that has the DDD's vendor, no
    // vendor (255) or vendor 1.
    static bool dddFitsDevice(const ModelIdentity &device, const ModelIdentity &ddd);
};
