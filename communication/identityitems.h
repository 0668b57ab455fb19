#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tDeviceData;

// The extension items that give a device its vendor and its model identity,
// as a device-data submission of items carries them. Multi-byte fields are
// little-endian.
namespace IdentityItems {

// The 18-byte vendor data item (tag 2): the whole 32-bit hardware feature
// word, the device type id, the serial number, the vendor id (255: no vendor
// set) and seven zero bytes. The device takes all four fields from it.
QByteArray vendorData(quint32 hwFeatures, quint16 deviceTypeId, quint16 serial, quint8 vendorId);
// The item with the record's feature word, device type id and serial number.
QByteArray vendorData(const tDeviceData &record, quint8 vendorId);

// The 50-byte model identity item (tag 4): the first 24 bytes of the name in
// Latin-1, zero-padded (no terminating zero for a name of 24 or more), the
// model id, then 22 zero bytes.
QByteArray modelIdentity(const QString &modelName, quint16 modelId);

} // namespace IdentityItems
