#pragma once

#include "commonconstants.h"
#include "devicedataextension.h"

#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>

class Device;
class DeviceData;
class ORVDeviceConfigRepo;
class PresetDescription;

// What a connected device tells about itself, in the terms of the preset
// model and of the windows: master gain and mute, the selected user input,
// model name and id, and the inputs the device has. The readers take what
// the device object holds; none sends a request. A damaged or missing
// extension item gives the defaults named below.
namespace Orv {

// The input a user can choose on the device.
enum UserInputType : quint8 {
    UserInputOff = 0,
    UserInputAnalog = 1,
    UserInputAes = 2,
    UserInputDante12 = 3,
    UserInputDante34 = 4,
};

using UserInputTypeList = QVector<UserInputType>;

// Model id of a device that is assigned to no model.
constexpr quint16 noModelId = 0xFFFF;

// Master gain in the unit of the description's "gain" element (dB) and the
// mute state, from the master gain item. (0.0, false) without a device or
// without the item (then with a warning).
QPair<double, bool> gainAndMuteForDevice(const Device *device, const PresetDescription &description);

// The selected user input; UserInputOff without a device or without the
// input selection item.
UserInputType userInputForDevice(const Device *device);
// "..." without a device, else the name of its selected user input.
QString userInputNameForDevice(const Device *device);
// "Off", "Analog", "AES", "Dante 1+2", "Dante 3+4" (translated); "?" for any
// other value.
QString userInputName(int userInput);
// The user inputs the device offers: Analog always, AES with the AES
// feature, the two Dante pairs with the Dante (Ultimo) feature.
UserInputTypeList userInputsForDevice(const DeviceData &deviceData);

// Model id of the model identity item; noModelId without the item.
quint16 modelId(const DeviceDataExtension &extension);
// Model name of the model identity item (Latin-1, at most 23 characters);
// empty without the item.
QString modelName(const DeviceDataExtension &extension);
// "?" without a device; the model name the device carries, else the
// registry's name of its device type.
QString modelNameForDevice(const ORVDeviceConfigRepo &repo, const Device *device);
// "0x<vendor id>:<device type id>:<model id>" in lower-case hexadecimal of
// 2, 4 and 4 digits; "0x??:????:????" without a device.
QString modelIdText(const Device *device);

// The input sources that the device's hardware features provide.
HardwareInputList installedInputsFromFeatures(const DeviceData &deviceData);
// The input sources the device has: fixed for the WMBR (64) and the VT3 FIR
// export (134), from the hardware features for every other type.
HardwareInputList installedInputs(const DeviceData &deviceData);

} // namespace Orv

Q_DECLARE_METATYPE(Orv::UserInputType)
