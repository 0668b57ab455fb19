#pragma once

// Second-generation commands and answers built by hand, for tests that run
// below the command factories.

#include "basicheader.h"
#include "devicecommand.h"

#include <QSharedPointer>

#include <initializer_list>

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
