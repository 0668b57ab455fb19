#pragma once

#include "abstractheader.h"
#include "deviceaddress.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QString>

// One command for a device, as requests queue it and protocol engines send
// it. Copies share the header.
class DeviceCommand
{
public:
    static constexpr int defaultTimeout = 500;

    DeviceCommand() = default;
    // Local address null, both time-outs 500 ms.
    DeviceCommand(const DeviceAddress &deviceAddress, const AbstractHeaderPtr &header,
                  const QByteArray &payload = QByteArray());

    DeviceAddress deviceAddress() const { return m_deviceAddress; }
    void setDeviceAddress(const DeviceAddress &address) { m_deviceAddress = address; }
    // The local interface to send from; null unless a request retained one.
    QHostAddress localAddress() const { return m_localAddress; }
    void setLocalAddress(const QHostAddress &address) { m_localAddress = address; }
    // Null for a command built without a header. A second-generation header
    // carries the whole message.
    AbstractHeaderPtr header() const { return m_header; }
    // Data that is not part of the header: for a command that starts a block
    // transfer, the data to transfer.
    QByteArray payload() const { return m_payload; }
    // Milliseconds per attempt, and per attempt while a block transfer runs;
    // only first-generation engines wait by them.
    int cmdTimeout() const { return m_cmdTimeout; }
    void setCmdTimeout(int ms) { m_cmdTimeout = ms; }
    int blockTimeout() const { return m_blockTimeout; }
    void setBlockTimeout(int ms) { m_blockTimeout = ms; }

    // The header's sequence number and component, -1 without a header.
    int seqNo() const;
    int component() const;

    // Equal addresses, sequence numbers, components and payloads; the message
    // type is not compared.
    bool operator==(const DeviceCommand &other) const;
    bool operator!=(const DeviceCommand &other) const { return !(*this == other); }

    // "DeviceCommand(address, ver=1, type=0x6, seq=0x1388, cpnt=0, REQ)";
    // empty for a command without header.
    QString toString() const;

private:
    DeviceAddress m_deviceAddress;
    QHostAddress m_localAddress;
    AbstractHeaderPtr m_header;
    QByteArray m_payload;
    int m_cmdTimeout = defaultTimeout;
    int m_blockTimeout = defaultTimeout;
};

Q_DECLARE_METATYPE(DeviceCommand)
// A local address crosses threads in the call "localIpForIpAddr".
Q_DECLARE_METATYPE(QHostAddress)
