/*
 * Keeps identity records as raw wire bytes and converts single fields on access. Reads go through
 * constData() and writes through data(), which decides whether an empty object stays empty or
 * gains a zeroed first record.
 */
#include "devicedata.h"

#include "zevexception.h"

#include <cstring>

namespace {

const tDeviceData &zeroRecord()
{
    static const tDeviceData zero = [] {
        tDeviceData record;
        std::memset(&record, 0, sizeof record);
        return record;
    }();
    return zero;
}

} // namespace

bool DeviceData::append(const QByteArray &bytes)
{
    if (bytes.size() < tDeviceData::size)
        return false;
    tDeviceData record;
    std::memcpy(&record, bytes.constData(), sizeof record);
    m_records.append(record);
    return true;
}

tDeviceData &DeviceData::data()
{
    if (m_records.isEmpty())
        m_records.append(zeroRecord());
    return m_records.first();
}

const tDeviceData &DeviceData::constData() const
{
    return m_records.isEmpty() ? zeroRecord() : m_records.constFirst();
}

QByteArray DeviceData::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(&constData()), tDeviceData::size);
}

VersionNumber DeviceData::firmwareVersion() const
{
    return VersionNumber::fromWord(constData().firmwareVersion);
}

void DeviceData::setVendorId(quint8 vendorId)
{
    data().vendorId = vendorId;
}

bool DeviceData::hasHwFeature(int bit) const
{
    return bit >= 0 && bit < 32 && (hwFeatures() & (quint32(1) << bit)) != 0;
}

void DeviceData::setHwFeature(int bit, bool on)
{
    if (bit < 0 || bit >= 32)
        return;
    const quint32 mask = quint32(1) << bit;
    // Fetched only after the range check, so a bad bit number adds no record to an empty object.
    // With features 5, setting bit 1 gives 7 and clearing bit 0 gives 4.
    tDeviceData &record = data();
    const quint32 features = record.hwFeatures;
    record.hwFeatures = on ? (features | mask) : (features & ~mask);
}

QString DeviceData::name() const
{
    const char *name = constData().name;
    // The length is bounded because a name filling all 32 bytes has no terminating zero.
    return QString::fromLatin1(name, int(qstrnlen(name, tDeviceData::nameSize)));
}

void DeviceData::setName(const QString &name)
{
    if (name.isEmpty() || name.size() > maxNameLength)
        throw IllegalDeviceName(name);
    const QByteArray latin1 = name.toLatin1();
    tDeviceData &record = data();
    // Clears the whole field so no tail of a longer old name remains; at most 31 bytes are then
    // copied, which leaves a terminating zero.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, latin1.constData(), size_t(latin1.size()));
}

DeviceData::NameState DeviceData::validateName(const QString &name)
{
    if (name.isEmpty())
        return Intermediate;
    return name.size() > maxNameLength ? Invalid : Acceptable;
}
