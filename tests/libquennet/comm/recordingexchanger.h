#pragma once

// A transport for protocol engines that moves no bytes: it records what an
// engine sends and which commands it gives up, so that engine rules that
// need no wire (timers, resends, cancel, unique id, block bookkeeping) can be
// checked message by message.

#include "abstractdataexchanger.h"
#include "basicheader.h"
#include "devicecommand.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>

class RecordingExchanger : public AbstractDataExchanger
{
public:
    bool transmit(AbstractDEProtocol *, const QByteArray &bytes) override
    {
        if (!open)
            return false;
        sent.append(bytes);
        return true;
    }
    bool reachable(AbstractDEProtocol *) override { return open; }
    void reportCmdTimeout(const DeviceCommand &command) override { timedOut.append(command); }
    void rememberRoute(AbstractDEProtocol *, const DeviceCommand &command) override { routed.append(command); }

    BasicHeader lastSent() const { return BasicHeader(sent.isEmpty() ? QByteArray() : sent.last()); }

    bool open = true;
    QList<QByteArray> sent;
    QList<DeviceCommand> timedOut;
    QList<DeviceCommand> routed;
};

// A second-generation command as the command factories build it: type,
// flags, component, arguments, sequence number, and for a block transfer the
// data size in front of the arguments.
inline DeviceCommand v2Command(quint8 type, std::initializer_list<int> flags, quint16 seqNo,
                               const QByteArray &arguments = QByteArray(4, '\0'),
                               const QByteArray &blockData = QByteArray(), quint8 component = 0,
                               const DeviceAddress &address = DeviceAddress(SerialPortInfo(QStringLiteral("/dev/ttyTEST0"))))
{
    auto header = QSharedPointer<BasicHeader>::create();
    header->setMsgType(type);
    for (int flag : flags)
        header->setFlag(flag);
    header->setComponent(component);
    header->appendPayload(arguments);
    if (header->hasBlockFlag())
        header->prependPayloadUint32(quint32(blockData.size()));
    header->setSeqNo(seqNo);
    return DeviceCommand(address, header, blockData);
}

// A device's answer to a command: its header with RES set, the given flags
// and unique id, and the given payload.
inline QByteArray v2Answer(const DeviceCommand &command, std::initializer_list<int> flags,
                           const QByteArray &payload = QByteArray(), quint32 uniqueId = 0x1234)
{
    BasicHeader header(command.header()->bytes());
    header.truncatePayload();
    header.clearFlags();
    header.setFlag(BasicHeader::RES);
    for (int flag : flags)
        header.setFlag(flag);
    header.setUniqueId(uniqueId);
    header.appendPayload(payload);
    return header.bytes();
}
