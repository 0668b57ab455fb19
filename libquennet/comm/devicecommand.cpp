/*
 * Holds a command's address, header and payload together and answers questions about it from the
 * header, guarding against a missing one.
 */
#include "devicecommand.h"

DeviceCommand::DeviceCommand(const DeviceAddress &deviceAddress, const AbstractHeaderPtr &header,
                             const QByteArray &payload)
    : m_deviceAddress(deviceAddress)
    , m_header(header)
    , m_payload(payload)
{
}

int DeviceCommand::seqNo() const
{
    return m_header ? int(m_header->seqNo()) : -1;
}

int DeviceCommand::component() const
{
    return m_header ? int(m_header->component()) : -1;
}

bool DeviceCommand::operator==(const DeviceCommand &other) const
{
    // Two commands without a header both give -1 for number and component, so they are equal when
    // address and payload match.
    return m_deviceAddress == other.m_deviceAddress && seqNo() == other.seqNo()
        && component() == other.component() && m_payload == other.m_payload;
}

QString DeviceCommand::toString() const
{
    if (!m_header)
        return QString();
    // Type and sequence number are printed in base 16: number 5000 shows as 0x1388.
    return QStringLiteral("DeviceCommand(%1, ver=%2, type=0x%3, seq=0x%4, cpnt=%5, %6)")
        .arg(m_deviceAddress.toString())
        .arg(m_header->protocolVersion())
        .arg(m_header->msgType(), 0, 16)
        .arg(m_header->seqNo(), 0, 16)
        .arg(m_header->component())
        .arg(m_header->isRequest() ? QStringLiteral("REQ") : QStringLiteral("CMD"));
}
