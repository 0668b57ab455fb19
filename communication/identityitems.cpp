/*
 * Builds the two extension items as byte arrays. Each builder fills a zeroed array of the item's
 * full length at the offsets below, which count from the item's start, and item() then writes the
 * tag and the length into bytes 0 and 1. Bytes that no field covers stay zero.
 */
#include "identityitems.h"

#include "devicedata.h"
#include "devicedataextension.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace IdentityItems {

namespace {

constexpr int vendorFeaturesOffset = 2;
constexpr int vendorTypeOffset = 6;
constexpr int vendorSerialOffset = 8;
constexpr int vendorIdOffset = 10;
constexpr int modelNameOffset = 2;
constexpr int modelNameSize = 24;
constexpr int modelIdOffset = 26;

// The fields are written into a fixed array first: the compiler cannot see
// the size of a QByteArray's buffer and warns about writes into it.
template<size_t Length>
QByteArray item(quint8 tag, const std::array<char, Length> &fields)
{
    QByteArray bytes(fields.data(), int(Length));
    bytes[0] = char(tag);
    // The length counts these two header bytes as well, so a vendor data item says 18.
    bytes[1] = char(Length);
    return bytes;
}

} // namespace

QByteArray vendorData(quint32 hwFeatures, quint16 deviceTypeId, quint16 serial, quint8 vendorId)
{
    std::array<char, ExtensionItem::VendorDataLength> fields{};
    qToLittleEndian<quint32>(hwFeatures, fields.data() + vendorFeaturesOffset);
    qToLittleEndian<quint16>(deviceTypeId, fields.data() + vendorTypeOffset);
    qToLittleEndian<quint16>(serial, fields.data() + vendorSerialOffset);
    fields[vendorIdOffset] = char(vendorId);
    return item(ExtensionItem::VendorData, fields);
}

QByteArray vendorData(const tDeviceData &record, quint8 vendorId)
{
    return vendorData(record.hwFeatures, record.deviceTypeId, record.serial, vendorId);
}

QByteArray modelIdentity(const QString &modelName, quint16 modelId)
{
    std::array<char, ExtensionItem::ModelIdentityLength> fields{};
    // Cut to 24 bytes, since the name starts at 2 and a longer one would run into the model id at
    // 26.
    const QByteArray name = modelName.toLatin1().left(modelNameSize);
    std::copy(name.cbegin(), name.cend(), fields.begin() + modelNameOffset);
    qToLittleEndian<quint16>(modelId, fields.data() + modelIdOffset);
    return item(ExtensionItem::ModelIdentity, fields);
}

} // namespace IdentityItems
