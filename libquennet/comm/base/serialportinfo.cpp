/*
 * Builds port descriptions either from what Qt reports or from a path alone. Both path
 * constructors derive the name from the path, so such a port needs no lookup in the system's port
 * list.
 */
#include "serialportinfo.h"

#include <QSerialPortInfo>

namespace {

QString portNameFromLocation(const QString &systemLocation)
{
    static const QString devPrefix = QStringLiteral("/dev/");
    // "/dev/pts/3" becomes "pts/3"; a location without the prefix, such as "COM3", is its own
    // name.
    return systemLocation.startsWith(devPrefix) ? systemLocation.mid(devPrefix.size()) : systemLocation;
}

} // namespace

SerialPortInfo::SerialPortInfo(const QSerialPortInfo &info)
    : m_portName(info.portName())
    , m_systemLocation(info.systemLocation())
    , m_vendorIdentifier(info.hasVendorIdentifier() ? info.vendorIdentifier() : 0)
    , m_productIdentifier(info.hasProductIdentifier() ? info.productIdentifier() : 0)
    , m_hasVendorIdentifier(info.hasVendorIdentifier())
    , m_hasProductIdentifier(info.hasProductIdentifier())
{
}

SerialPortInfo::SerialPortInfo(const QString &systemLocation)
    : m_portName(portNameFromLocation(systemLocation))
    , m_systemLocation(systemLocation)
{
}

// Both ids count as known here, even when one of them is 0.
SerialPortInfo::SerialPortInfo(const QString &systemLocation, quint16 vendorIdentifier, quint16 productIdentifier)
    : m_portName(portNameFromLocation(systemLocation))
    , m_systemLocation(systemLocation)
    , m_vendorIdentifier(vendorIdentifier)
    , m_productIdentifier(productIdentifier)
    , m_hasVendorIdentifier(true)
    , m_hasProductIdentifier(true)
{
}
