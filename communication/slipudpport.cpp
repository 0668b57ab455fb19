/*
 * Wraps outgoing payloads in a port header before handing them to the serial port it owns, and
 * emits only those received payloads whose frame passes the header check. Errors and the closing
 * of the line are passed on as its own signals.
 */
#include "slipudpport.h"

#include "portheader.h"
#include "slipport.h"

#include <QDebug>

SlipUdpPort::SlipUdpPort(const SerialPortInfo &port, quint16 localPort, QObject *parent)
    : QObject(parent)
    , m_slipPort(new SlipPort(port, this))
    , m_localPort(localPort)
{
    connect(m_slipPort, &SlipPort::packetReceived, this, &SlipUdpPort::onPacketReceived);
    connect(m_slipPort, &SlipPort::error, this, &SlipUdpPort::error);
    connect(m_slipPort, &SlipPort::closedOnError, this, &SlipUdpPort::closedOnError);
}

SlipUdpPort::~SlipUdpPort() = default;

bool SlipUdpPort::isOpen() const
{
    return m_slipPort->isOpen();
}

bool SlipUdpPort::send(const QByteArray &payload, quint16 destinationPort)
{
    // Checked before the header is built, since its length field could not describe more; a
    // payload of exactly maxPayloadSize still goes out.
    if (payload.size() > PortHeader::maxPayloadSize) {
        qWarning() << "Not sending a packet of" << payload.size() << "bytes: a frame carries at most"
                   << PortHeader::maxPayloadSize;
        return false;
    }
    return m_slipPort->send(PortHeader::build(payload, m_localPort, destinationPort));
}

void SlipUdpPort::onPacketReceived(const QByteArray &frame)
{
    // A rejected frame leaves only a debug message: no signal tells the receiver of the loss, so a
    // command without an answer has to be noticed elsewhere, by a timeout for instance.
    const PortHeader::Parsed parsed = PortHeader::parse(frame, m_localPort);
    switch (parsed.result) {
    case PortHeader::Check::WrongPort:
        qDebug() << "Ignoring packet on port" << parsed.destinationPort;
        return;
    case PortHeader::Check::WrongLength:
        qDebug() << "Ignoring packet with wrong length header:" << parsed.length << ", actual size is" << frame.size();
        return;
    case PortHeader::Check::BadChecksum:
        qDebug().noquote() << "Bad UDP checksum (" + QStringLiteral("0x") + QString::number(parsed.sum, 16)
                + "), dropping packet.";
        return;
    case PortHeader::Check::Accepted:
        emit packetReceived(parsed.payload, parsed.sourcePort);
        return;
    }
}
