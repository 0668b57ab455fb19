/*
 * Decodes what a device reports into values for the preset model and for display. The readers of
 * gain, selected input and model identity fetch their item through itemRecord, test it for empty
 * and then pick bytes at fixed offsets. That test is enough, because a found item is padded to its
 * full length. The input lists are built from hardware feature flags and the device type instead.
 */
#include "orvdevicehelpers.h"

#include "device.h"
#include "devicedata.h"
#include "orvdeviceconfigrepo.h"
#include "presetdescription.h"
#include "treeitemdescription.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace Orv {

namespace {

// Offsets count from the start of the record that itemRecord returns. The model name takes bytes 2
// to 24, its terminator is byte 25, and the id follows in bytes 26 and 27.
constexpr int modelNameOffset = 2;
constexpr int modelNameLength = 23; // the 24th byte is always taken as the terminator
constexpr int modelIdOffset = 26;
// The gain is the 16-bit value in bytes 2 and 3, with the status byte right behind it.
constexpr int masterGainOffset = 2;
constexpr int masterGainStatusOffset = 4;
constexpr int selectedInputOffset = 2;

// The first item with the tag as a zero-filled record of its fixed length;
// empty when the extension holds no usable item of the tag. The length bytes
// come from the device, so ExtensionItem does the bounds-checked scan.
QByteArray itemRecord(const DeviceDataExtension &extension, quint8 tag, int fixedLength)
{
    QByteArray record = ExtensionItem::find(extension, tag, fixedLength);
    if (record.isEmpty())
        return record;
    // Fields missing from a short item read as 0, so a gain item without its status byte counts as
    // not muted. Without the padding, the callers' offsets could lie beyond the data.
    record.append(QByteArray(fixedLength - record.size(), '\0'));
    return record;
}

quint16 u16At(const QByteArray &record, int offset)
{
    // The bytes 0x34 0x12 give 0x1234 on any host. The caller must make sure that both bytes lie
    // within the record.
    return qFromLittleEndian<quint16>(record.constData() + offset);
}

} // namespace

QPair<double, bool> gainAndMuteForDevice(const Device *device, const PresetDescription &description)
{
    if (!device)
        return {0.0, false};
    const QByteArray record = itemRecord(device->deviceDataExtension(), ExtensionItem::MasterGain,
                                         ExtensionItem::MasterGainLength);
    if (record.isEmpty()) {
        qWarning().noquote() << "Received no Master Gain Extension from device" << device->name()
                             << "Assuming defaults.";
        return {0.0, false};
    }
    // The gain element of the given description converts the raw number, so the result depends on
    // which description the caller passes.
    const TreeItemDescription *gain = description.itemDescription(QStringLiteral("gain"));
    if (!gain) {
        qWarning() << "No gain element to read the master gain of" << device->name();
        return {0.0, false};
    }
    const double value = gain->variantFromBinaryValue(u16At(record, masterGainOffset)).toDouble();
    // Only bit 0 counts as mute: status 0x03 is muted, 0x02 is not.
    const bool mute = quint8(record.at(masterGainStatusOffset)) & 0x01;
    return {value, mute};
}

UserInputType userInputForDevice(const Device *device)
{
    if (!device)
        return UserInputOff;
    const QByteArray record = itemRecord(device->deviceDataExtension(), ExtensionItem::InputSelection,
                                         ExtensionItem::InputSelectionLength);
    if (record.isEmpty())
        return UserInputOff;
    // The enum is based on quint8, so it can hold any byte. A value without an enumerator, such as
    // 9, passes through and is shown as "?" by userInputName.
    return UserInputType(quint8(record.at(selectedInputOffset)));
}

QString userInputNameForDevice(const Device *device)
{
    if (!device)
        return QStringLiteral("...");
    return userInputName(userInputForDevice(device));
}

QString userInputName(int userInput)
{
    // A free function has no tr(), so the context is named in each call. Translations are looked
    // up by context and source text; changing either one loses them.
    switch (userInput) {
    case UserInputOff:
        return QCoreApplication::translate("Orv", "Off");
    case UserInputAnalog:
        return QCoreApplication::translate("Orv", "Analog");
    case UserInputAes:
        return QCoreApplication::translate("Orv", "AES");
    case UserInputDante12:
        return QCoreApplication::translate("Orv", "Dante 1+2");
    case UserInputDante34:
        return QCoreApplication::translate("Orv", "Dante 3+4");
    default:
        return QStringLiteral("?");
    }
}

UserInputTypeList userInputsForDevice(const DeviceData &deviceData)
{
    // The order of appending is the order of the result: with both features it is Analog, AES,
    // Dante 1+2, Dante 3+4. Off is not among the choices.
    UserInputTypeList inputs{UserInputAnalog};
    if (deviceData.hasHwFeature(DeviceData::Aes))
        inputs.append(UserInputAes);
    if (deviceData.hasHwFeature(DeviceData::Ultimo))
        inputs << UserInputDante12 << UserInputDante34;
    return inputs;
}

quint16 modelId(const DeviceDataExtension &extension)
{
    const QByteArray record =
        itemRecord(extension, ExtensionItem::ModelIdentity, ExtensionItem::ModelIdentityLength);
    // A missing item gives 0xFFFF, which keeps it apart from the id 0 that a short item padded
    // with zeros yields.
    return record.isEmpty() ? noModelId : u16At(record, modelIdOffset);
}

QString modelName(const DeviceDataExtension &extension)
{
    const QByteArray record =
        itemRecord(extension, ExtensionItem::ModelIdentity, ExtensionItem::ModelIdentityLength);
    if (record.isEmpty())
        return QString();
    const char *name = record.constData() + modelNameOffset;
    // strnlen stops at the first zero byte or after 23 bytes, so a name that fills the whole field
    // without a terminator does not run on into the model id.
    return QString::fromLatin1(name, int(strnlen(name, modelNameLength)));
}

QString modelNameForDevice(const ORVDeviceConfigRepo &repo, const Device *device)
{
    if (!device)
        return QStringLiteral("?");
    const QString name = modelName(device->deviceDataExtension());
    // The registry's name is used both when the identity item is missing and when the name in it
    // is empty.
    if (!name.isEmpty())
        return name;
    return repo.deviceTypeName(device->deviceTypeId());
}

QString modelIdText(const Device *device)
{
    if (!device)
        return QStringLiteral("0x??:????:????");
    const DeviceData data = device->deviceData();
    // Zeros fill each number up to its width: vendor id 1, device type 0x86 and no model identity
    // item give "0x01:0086:ffff".
    return QStringLiteral("0x%1:%2:%3")
        .arg(data.vendorId(), 2, 16, QLatin1Char('0'))
        .arg(data.deviceTypeId(), 4, 16, QLatin1Char('0'))
        .arg(modelId(device->deviceDataExtension()), 4, 16, QLatin1Char('0'));
}

HardwareInputList installedInputsFromFeatures(const DeviceData &deviceData)
{
    HardwareInputList inputs{InputUser1, InputUser2, InputUserSum};
    // The analog, AES and Ultimo inputs depend on the SrConverter feature: without it, a device
    // with the Aes flag set still gets the three user inputs alone.
    if (!deviceData.hasHwFeature(DeviceData::SrConverter))
        return inputs;
    // Analog2 chooses between alternatives: either the two analog inputs with their sum, or
    // InputAnalogDrc.
    if (deviceData.hasHwFeature(DeviceData::Analog2))
        inputs << InputAnalog1 << InputAnalog2 << InputAnalogSum;
    else
        inputs << InputAnalogDrc;
    if (deviceData.hasHwFeature(DeviceData::Aes))
        inputs << InputAes1 << InputAes2 << InputAesSum;
    if (deviceData.hasHwFeature(DeviceData::Ultimo))
        inputs << InputUltimo1 << InputUltimo2 << InputUltimoSum12;
    return inputs;
}

HardwareInputList installedInputs(const DeviceData &deviceData)
{
    // The lists for 64 and 134 repeat those of availableInputs and have to be kept in step with
    // them; the feature flags play no part there.
    switch (deviceData.deviceTypeId()) {
    case 64: // WMBR
        return {InputAnalog1, InputAnalog2, InputAnalogSum, InputUltimo1, InputUltimo2,
                InputUltimoSum12, InputUltimo3, InputUltimo4, InputUltimoSum34, InputOff};
    case 134: // VT3 FIR export
        return {InputUser1};
    default:
        return installedInputsFromFeatures(deviceData);
    }
}

} // namespace Orv
