#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

class QSerialPortInfo;

// A serial port as the transports know it: its system location (the path the
// port is opened by), its name, and the USB vendor and product ids when the
// system reports them. Made from a QSerialPortInfo for ports the system lists;
// a pseudo-terminal, which Qt does not list, is made from its path alone.
// Ports compare and hash by system location only.
class SerialPortInfo
{
public:
    // A null port: no system location.
    SerialPortInfo() = default;
    explicit SerialPortInfo(const QSerialPortInfo &info);
    // A port known by its path, e.g. "/dev/ttyACM0" or "/dev/pts/3"; its name
    // is the path without a leading "/dev/". Ids are given only when known.
    explicit SerialPortInfo(const QString &systemLocation);
    SerialPortInfo(const QString &systemLocation, quint16 vendorIdentifier, quint16 productIdentifier);

    bool isNull() const { return m_systemLocation.isEmpty(); }
    QString portName() const { return m_portName; }
    QString systemLocation() const { return m_systemLocation; }
    bool hasVendorIdentifier() const { return m_hasVendorIdentifier; }
    bool hasProductIdentifier() const { return m_hasProductIdentifier; }
    // 0 when the system reports none.
    quint16 vendorIdentifier() const { return m_vendorIdentifier; }
    quint16 productIdentifier() const { return m_productIdentifier; }

    bool operator==(const SerialPortInfo &other) const { return m_systemLocation == other.m_systemLocation; }
    bool operator!=(const SerialPortInfo &other) const { return !(*this == other); }

private:
    QString m_portName;
    QString m_systemLocation;
    quint16 m_vendorIdentifier = 0;
    quint16 m_productIdentifier = 0;
    bool m_hasVendorIdentifier = false;
    bool m_hasProductIdentifier = false;
};

inline uint qHash(const SerialPortInfo &port, uint seed = 0) noexcept
{
    return qHash(port.systemLocation(), seed);
}

Q_DECLARE_METATYPE(SerialPortInfo)
