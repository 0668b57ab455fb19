#pragma once

#include "commonconstants.h"

#include <QString>
#include <QVector>

namespace Orv {

// Preset type ids: one device description plus the rules and binary mapping
// that go with it. Stored in every preset and in every binary preset image.
enum PresetTypeId : int {
    NoPresetTypeId = 0, // what an unknown device type maps to
    Vt3FirPresetType = 2000,
    WmbrPresetType = 6401,
    AmplifierPresetType = 6500,
    UserPresetType = 6501,
    VirtualMatrixPresetType = 6502,
    TRowPresetType = 6503,
};

// One amplifier model: the device type id a device reports in its identity
// record, the model name as devices and projects show it, and the preset type
// its presets use.
struct DeviceModel
{
    int deviceTypeId;
    const char *name;
    int presetTypeId;
};

// Every known model, in ascending device type id. No model uses the user
// preset or virtual-matrix types: those are reached by preset type id only.
const QVector<DeviceModel> &deviceModels();

// The hardware input sources that a device type offers, in the order the
// device lists them.
HardwareInputList availableInputs(int deviceTypeId);

} // namespace Orv
