#pragma once

#include "versionnumber.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The wire is little-endian and the record is used as it lies in memory.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "device records are read in place");

// The 68-byte device identity record of one device component, as it travels
// on the wire. Bytes that are not named here are carried and sent back
// unchanged.
#pragma pack(push, 1)
struct tDeviceData
{
    static constexpr int size = 68;
    static constexpr int nameSize = 32;

    quint16 deviceTypeId;          // 0
    quint8 reserved2[2];           // 2
    quint32 firmwareVersion;       // 4: major bits 24-31, minor 16-23, patch 8-15, build 0-7
    quint16 serial;                // 8
    quint8 reserved10[12];         // 10
    quint32 hwFeatures;            // 22: see DeviceData::HwFeature
    quint8 reserved26;             // 26
    quint8 componentCount;         // 27
    quint8 variant;                // 28
    quint8 reserved29[4];          // 29
    char name[nameSize];           // 33: Latin-1, zero-terminated, zero-padded
    quint8 vendorId;               // 65
    quint8 reserved66[2];          // 66
};
#pragma pack(pop)

static_assert(sizeof(tDeviceData) == tDeviceData::size, "tDeviceData is a 68-byte wire record");
Q_DECLARE_TYPEINFO(tDeviceData, Q_PRIMITIVE_TYPE);

// The identity records of a device, one per component that answered, in answer
// order. Copies share the records until one of them writes (copy-on-write), so
// a copy handed out never changes under its holder.
// Every accessor reads or writes the first record; an empty DeviceData reads as
// an all-zero record, and a write gives it a first record.
class DeviceData
{
public:
    enum HwFeature {
        Analog2 = 0,
        Aes = 1,
        Ultimo = 2,
        SrConverter = 3,
        IntShiftReg = 4,
        ExtShiftReg = 5,
        ExtMcu = 6,
    };

    // The states of a name being typed; the values are those of QValidator::State.
    enum NameState { Invalid = 0, Intermediate = 1, Acceptable = 2 };

    static constexpr int maxNameLength = tDeviceData::nameSize - 1;

    bool isEmpty() const { return m_records.isEmpty(); }
    int count() const { return m_records.size(); }
    const tDeviceData &record(int component) const { return m_records.at(component); }

    void append(const tDeviceData &record) { m_records.append(record); }
    // Appends the record in the first 68 bytes of `bytes`; false, and nothing
    // appended, when there are fewer.
    bool append(const QByteArray &bytes);

    // The first record, for raw writes; detaches.
    tDeviceData &data();
    const tDeviceData &constData() const;
    // The first record's 68 bytes.
    QByteArray toByteArray() const;

    quint16 deviceTypeId() const { return constData().deviceTypeId; }
    VersionNumber firmwareVersion() const;
    quint16 serial() const { return constData().serial; }
    quint8 componentCount() const { return constData().componentCount; }
    quint8 variant() const { return constData().variant; }
    quint8 vendorId() const { return constData().vendorId; }
    void setVendorId(quint8 vendorId);

    quint32 hwFeatures() const { return constData().hwFeatures; }
    // Bit 0-31 of the feature word; false for any other bit number.
    bool hasHwFeature(int bit) const;
    void setHwFeature(int bit, bool on);

    // The Latin-1 name up to its first zero byte, at most 32 bytes.
    QString name() const;
    // Stores a name of 1 to 31 characters as Latin-1, zero-padded; throws
    // IllegalDeviceName for any other length and leaves the record unchanged.
    void setName(const QString &name);
    // Empty: Intermediate; 32 characters or more: Invalid; else Acceptable.
    static NameState validateName(const QString &name);

private:
    QVector<tDeviceData> m_records;
};

Q_DECLARE_METATYPE(DeviceData)
