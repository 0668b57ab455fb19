#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct tDeviceData;

// The extension items that give a device its vendor and its model identity,
// as a device-data submission of items carries them. Multi-byte fields are
// little-endian.
namespace IdentityItems {

// The 18-byte vendor data item (tag 2): the record's hardware feature bits,
// device type id and serial number, then the vendor id and seven zero bytes.
QByteArray vendorData(const tDeviceData &record, quint8 vendorId);

// The 50-byte model identity item (tag 4): the first 24 bytes of the name in
// Latin-1, zero-padded (no terminating zero for a name of 24 or more), the
// model id, then 22 zero bytes.
QByteArray modelIdentity(const QString &modelName, quint16 modelId);

} // namespace IdentityItems
