// Datagrams from the network as the UDP exchanger takes them from its
// sockets: each from one of four senders, classified, ping answers of either
// generation starting, replacing or refreshing the sender's engine, anything
// else handed to that engine. Once a sender has an engine, a device-data
// command of its generation is queued for it, so that later datagrams can
// answer it, and an engine replaced or dropped under it must fail it. Every
// command ends at most once, and only with its own answer.

#include "fuzzsupport.h"

#include "basicheader.h"
#include "ipdataexchanger.h"
#include "v1datagram.h"
#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"

#include <QHash>
#include <QtEndian>

namespace {

constexpr int maxDatagram = 1024;
constexpr int senders = 4;

QHostAddress sender(int index)
{
    return QHostAddress(quint32(0x7F000002 + index));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    IpDataExchanger exchanger{QHostAddress(QStringLiteral("127.0.0.1"))};
    QHash<quint16, int> answers;
    QObject::connect(&exchanger, &DeviceCommunicator::receivedResponse,
                     [&](const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &) {
                         FUZZ_CHECK(header);
                         FUZZ_CHECK(header->seqNo() == cmd.seqNo());
                         ++answers[quint16(cmd.seqNo())];
                     });
    QObject::connect(&exchanger, &DeviceCommunicator::receivedNonResponse, [](const BasicHeader &header) {
        FUZZ_CHECK(header.bytes().size() >= BasicHeader::headerSize);
        FUZZ_CHECK(!header.flag(BasicHeader::RES));
    });
    QHash<int, int> queuedVersion;
    quint16 v2SeqNo = 0x4000;
    while (!input.atEnd()) {
        const int from = input.intInRange(0, senders - 1);
        const QByteArray datagram = input.block(maxDatagram);
        exchanger.processIncomingData(datagram, sender(from));
        const int version = exchanger.protocolVersion(sender(from));
        FUZZ_CHECK(version >= -1 && version <= 1);
        if (version >= 0 && queuedVersion.value(from, -1) != version) {
            queuedVersion.insert(from, version);
            const DeviceAddress address(sender(from));
            const QList<DeviceCommand> commands = version == 1
                ? V2DeviceCommandFactory(address, 1, v2SeqNo++).retrieveDeviceDataCmds()
                : V1DeviceCommandFactory(address, 1).retrieveDeviceDataCmds();
            for (const DeviceCommand &command : commands)
                exchanger.queueCmd(command);
        }
    }
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        FUZZ_CHECK(it.value() <= 1);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto u32 = &Fuzz::uint32Bytes;
    // One datagram as the input carries it: the sender, its size, its bytes.
    const auto datagram = [&](int from, const QByteArray &bytes) -> QByteArray {
        return u32(quint32(from)) + u32(quint32(bytes.size())) + bytes;
    };
    const auto v2Answer = [](quint8 type, quint16 seqNo, quint32 uniqueId, const QByteArray &payload = QByteArray()) {
        BasicHeader header;
        header.setMsgType(type);
        header.setFlag(BasicHeader::RES);
        header.setUniqueId(uniqueId);
        header.setSeqNo(seqNo);
        header.appendPayload(payload);
        return header.bytes();
    };
    const auto v1PingAnswer = [](quint32 uniqueId, quint8 version) {
        QByteArray bytes(12, '\0');
        qToLittleEndian<quint16>(0x8000 | 0x4000, bytes.data() + 2);
        qToLittleEndian(uniqueId, bytes.data() + 4);
        bytes[10] = char(version);
        return bytes;
    };
    QByteArray monitoring(12, '\0');
    monitoring[0] = 10;
    monitoring[1] = 1;
    return {
        {QStringLiteral("v2-ping-and-answer"),
         datagram(0, v2Answer(0, 0, 0x2222)) + datagram(0, v2Answer(2, 0x4000, 0x2222, QByteArray(4, '\0')))},
        {QStringLiteral("v1-ping-and-blocks"),
         datagram(1, v1PingAnswer(0x1111, 0)) + datagram(1, V1Datagram::blockTxResponse(0x1))
             + datagram(1, V1Datagram::blockData(0, QByteArray(68, 'd')))},
        {QStringLiteral("generation-switch"),
         datagram(2, v1PingAnswer(0x3333, 0)) + datagram(2, v2Answer(0, 1, 0x3333))
             + datagram(2, v1PingAnswer(0x3333, 1)) + datagram(2, v1PingAnswer(0x3333, 7))},
        {QStringLiteral("changed-id-and-strangers"),
         datagram(3, v2Answer(0, 0, 0x4444)) + datagram(3, v2Answer(0, 1, 0x5555)) + datagram(0, "short")
             + datagram(1, monitoring) + datagram(2, V1Datagram::blockData(3, "stray"))},
    };
}
