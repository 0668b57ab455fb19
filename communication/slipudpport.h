#pragma once

#include "serialportinfo.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

class SlipPort;

// A SLIP port whose frames carry the 8-byte port header (see PortHeader):
// received frames are checked for our port, their length and their checksum.
class SlipUdpPort : public QObject
{
    Q_OBJECT

public:
    SlipUdpPort(const SerialPortInfo &port, quint16 localPort, QObject *parent = nullptr);
    ~SlipUdpPort() override;

    bool isOpen() const;
    quint16 localPort() const { return m_localPort; }
    // Sends the payload behind a port header from the local port to the
    // given one; false when the port is closed or the payload is longer than
    // the header's length field can describe.
    bool send(const QByteArray &payload, quint16 destinationPort);

signals:
    // payload: without the header; remotePort: the packet's source port.
    void packetReceived(QByteArray payload, ushort remotePort);
    void error(QSerialPort::SerialPortError error);
    // Reading failed and the port has closed itself: the device is gone.
    void closedOnError();

private:
    void onPacketReceived(const QByteArray &frame);

    SlipPort *m_slipPort;
    quint16 m_localPort;
};
