/*
 * Tells devices apart by network address and serial port together, and gives that pair as text and
 * as a hash key.
 */
#include "deviceaddress.h"

DeviceAddress::DeviceAddress(const QHostAddress &ipAddress)
    : m_ipAddress(ipAddress)
{
}

DeviceAddress::DeviceAddress(const SerialPortInfo &serialPort)
    : m_serialPort(serialPort)
{
}

QString DeviceAddress::toString() const
{
    if (!m_serialPort.isNull())
        return m_serialPort.portName();
    return m_ipAddress.toString();
}

bool DeviceAddress::operator==(const DeviceAddress &other) const
{
    return m_ipAddress == other.m_ipAddress && m_serialPort == other.m_serialPort;
}

uint qHash(const DeviceAddress &address, uint seed) noexcept
{
    // Covers the same two parts that operator== compares, as hash lookups need.
    return qHash(address.ipAddress(), seed) ^ qHash(address.serialPort(), seed);
}
