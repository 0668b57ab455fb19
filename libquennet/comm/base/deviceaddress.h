#pragma once

#include "serialportinfo.h"

#include <QHostAddress>
#include <QMetaType>
#include <QString>

// Where a device is reached: an IP address (null for a serial device) or a
// serial port (null for a network device); both null for an address not yet
// known.
class DeviceAddress
{
public:
    DeviceAddress() = default;
    explicit DeviceAddress(const QHostAddress &ipAddress);
    explicit DeviceAddress(const SerialPortInfo &serialPort);

    QHostAddress ipAddress() const { return m_ipAddress; }
    SerialPortInfo serialPort() const { return m_serialPort; }
    bool isNull() const { return m_ipAddress.isNull() && m_serialPort.isNull(); }

    // The serial port's name when a port is set, else the IP address text.
    QString toString() const;

    // Equal IP addresses and equal serial port system locations.
    bool operator==(const DeviceAddress &other) const;
    bool operator!=(const DeviceAddress &other) const { return !(*this == other); }

private:
    QHostAddress m_ipAddress;
    SerialPortInfo m_serialPort;
};

uint qHash(const DeviceAddress &address, uint seed = 0) noexcept;

Q_DECLARE_METATYPE(DeviceAddress)
