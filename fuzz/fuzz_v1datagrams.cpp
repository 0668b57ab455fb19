// First-generation datagrams from a device, as a network transport hands them
// to a V1 protocol engine: a command is in flight (a download, an upload of a
// few blocks, or a plain query, chosen by the input), and the input's
// datagrams arrive one after the other. The engine may ignore them, but
// what it sends back stays well formed, nothing is written outside a
// transfer's buffer, a command ends at most once, and a download accepted
// as done holds only blocks that arrived, and every block of each
// announcement that reached it before its first block.

#include "fuzzprotocol.h"

#include "blocktransfer.h"
#include "dataexchangerprotocol.h"
#include "responseheader.h"
#include "v1datagram.h"
#include "v1devicecommandfactory.h"

#include <QSet>
#include <QtEndian>

namespace {

constexpr int maxDatagram = 1024;

void checkSent(const QByteArray &bytes)
{
    switch (V1Datagram::classify(bytes)) {
    case V1Datagram::BlockTxResponse:
        FUZZ_CHECK(bytes.size() == V1Datagram::headerSize);
        break;
    case V1Datagram::BlockData:
        FUZZ_CHECK(bytes.size() <= V1Datagram::blockHeadSize + V1Datagram::blockDataSize);
        FUZZ_CHECK(V1Datagram::blockIndex(bytes) < V1Datagram::maxBlocks);
        break;
    default:
        // The command itself: its record, behind the prefix or not.
        FUZZ_CHECK(bytes.size() == 12 || bytes.size() == 16);
    }
}

const DeviceAddress fuzzAddress(QHostAddress(QStringLiteral("127.0.0.1")));

DeviceCommand command(int kind)
{
    const V1DeviceCommandFactory factory(fuzzAddress, 2);
    if (kind == 0)
        return factory.retrievePresetCmd(3, 1, false);
    if (kind == 1)
        return factory.submitPresetCmd(3, QByteArray(1300, 'u'), 1, false);
    return factory.activePresetIdCmd();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int kind = input.intInRange(0, 2);

    Fuzz::CheckingExchanger exchanger(checkSent);
    DataExchangerProtocol protocol(&exchanger);
    const DeviceCommand cmd = command(kind);
    // Block counts of the masks of blocks 0 .. n-1 (as a device announces a
    // download) that arrived before any block.
    QList<int> announced;
    bool blockArrived = false;
    QSet<int> arrivedBlocks;
    Fuzz::CommandInFlight inFlight(protocol, exchanger, cmd,
                                   [&](const AbstractHeaderPtr &header, const QByteArray &blockData) {
                                       FUZZ_CHECK(header && header->isFinalResponse());
                                       FUZZ_CHECK(blockData.size() <= V1Datagram::maxTransferSize);
                                       if (kind != 0 || header->isError())
                                           return;
                                       for (int block = 0; block * V1Datagram::blockDataSize < blockData.size(); ++block)
                                           FUZZ_CHECK(arrivedBlocks.contains(block));
                                       for (int blocks : announced) {
                                           FUZZ_CHECK(blockData.size() >= (blocks - 1) * V1Datagram::blockDataSize);
                                           FUZZ_CHECK(blockData.size() <= blocks * V1Datagram::blockDataSize);
                                       }
                                   });
    while (!input.atEnd()) {
        QByteArray datagram = input.block(maxDatagram);
        const V1Datagram::Kind arriving = V1Datagram::classify(datagram);
        if (arriving == V1Datagram::BlockData) {
            blockArrived = true;
            arrivedBlocks.insert(V1Datagram::blockIndex(datagram));
        }
        if (arriving == V1Datagram::BlockTxResponse && !blockArrived) {
            const quint64 mask = V1Datagram::blockTxMask(datagram);
            if (mask && (mask & (mask + 1)) == 0)
                announced << 64 - int(qCountLeadingZeroBits(mask));
        }
        // Answers carry the command's sequence number, so that inputs reach
        // what follows a matching answer.
        if (datagram.size() >= 10 && V1Datagram::classify(datagram) == V1Datagram::Response)
            qToLittleEndian(quint16(cmd.seqNo()), datagram.data() + 8);
        const V1Datagram::Kind datagramKind = V1Datagram::classify(datagram);
        if (datagramKind == V1Datagram::Response) {
            const ResponseHeader header(datagram);
            FUZZ_CHECK(header.bytes().size() == ResponseHeader::size);
            FUZZ_CHECK(header.payload().size() == 2);
        }
        protocol.processIncomingData(datagram);
        if (const BlockTransfer *transfer = protocol.blockTransfer()) {
            FUZZ_CHECK(transfer->data().size() <= V1Datagram::maxTransferSize);
            FUZZ_CHECK(transfer->progress() >= 0.0 && transfer->progress() <= 1.0);
        }
    }
    inFlight.end();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto u32 = Fuzz::uint32Bytes;
    // One datagram as the input carries it.
    const auto datagram = Fuzz::sizedBlock;
    const auto response = [&](quint16 code, quint16 flags, const QByteArray &payload) -> QByteArray {
        QByteArray bytes(12, '\0');
        qToLittleEndian(code, bytes.data());
        qToLittleEndian(flags, bytes.data() + 2);
        qToLittleEndian<quint32>(0x0BADC0DE, bytes.data() + 4);
        bytes.replace(10, 2, payload.left(2));
        return datagram(bytes);
    };
    QByteArray download = u32(0) + datagram(V1Datagram::blockTxResponse(0x7));
    download += datagram(V1Datagram::blockData(0, QByteArray(504, 'a')));
    download += datagram(V1Datagram::blockData(2, QByteArray(100, 'c')));
    download += datagram(V1Datagram::blockData(2, QByteArray(100, 'c')));
    download += datagram(V1Datagram::blockData(1, QByteArray(504, 'b')));
    download += response(1, 0xC000, QByteArray(2, '\0'));
    QByteArray upload = u32(1) + datagram(V1Datagram::blockTxResponse(0x7));
    upload += datagram(V1Datagram::blockTxResponse(0x6)) + datagram(V1Datagram::blockTxResponse(0x4));
    upload += datagram(V1Datagram::blockTxResponse(0)) + response(1, 0xC000, QByteArray(2, '\0'));
    QByteArray command(12, '\0');
    qToLittleEndian<quint16>(47, command.data());
    qToLittleEndian(V1Datagram::crc16(command.constData(), 10), command.data() + 10);
    return {
        {QStringLiteral("download"), download},
        {QStringLiteral("upload"), upload},
        {QStringLiteral("active-preset"), u32(2) + response(47, 0xC000, QByteArray::fromHex("0501"))},
        {QStringLiteral("rejected"), u32(2) + response(47, 0xE000, QByteArray(2, '\0'))},
        {QStringLiteral("bad-blocks"), u32(0) + datagram(V1Datagram::blockTxResponse(0x3))
                                           + datagram(V1Datagram::blockData(5, "far"))
                                           + datagram(V1Datagram::blockData(1, QByteArray(505, 'x')))
                                           + datagram(V1Datagram::blockTxResponse(0))},
        {QStringLiteral("command-and-noise"), u32(2) + datagram(command) + datagram("short")
                                                  + datagram(QByteArray::fromHex("060100000000000000000000"))},
    };
}
