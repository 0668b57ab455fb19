#pragma once

#include "devicedataextension.h"
#include "helddevice.h"

#include <QtEndian>

// A device that answers with the identity record and extension a test gives it.
class FakeDevice : public HeldDevice
{
public:
    void setIdentity(const QString &name, quint16 deviceTypeId, quint8 vendorId = 0, quint32 hwFeatures = 0)
    {
        data.setName(name);
        data.data().deviceTypeId = deviceTypeId;
        data.data().hwFeatures = hwFeatures;
        data.setVendorId(vendorId);
    }
};

// Extension items as a device of the family sends them.
namespace ExtensionBytes {

inline QByteArray inputSelectionItem(quint8 userInput)
{
    return ExtensionItem::make(ExtensionItem::InputSelection, QByteArray(1, char(userInput)) + '\0');
}

inline QByteArray masterGainItem(quint16 rawGain, quint8 status)
{
    QByteArray data(4, '\0');
    qToLittleEndian<quint16>(rawGain, data.data());
    data[2] = char(status);
    return ExtensionItem::make(ExtensionItem::MasterGain, data);
}

// The name is written as given (Latin-1), cut or zero-padded to 24 bytes.
inline QByteArray modelIdentityItem(const QByteArray &name, quint16 modelId)
{
    QByteArray data = name.left(24);
    data.append(QByteArray(24 - data.size(), '\0'));
    QByteArray id(2, '\0');
    qToLittleEndian<quint16>(modelId, id.data());
    data.append(id);
    data.append(QByteArray(ExtensionItem::ModelIdentityLength - 2 - data.size(), '\0'));
    return ExtensionItem::make(ExtensionItem::ModelIdentity, data);
}

} // namespace ExtensionBytes
