// First-generation datagrams from a device, as a network transport hands them
// to a V1 protocol engine, in two ways chosen by the input's first number.
//
// Datagrams (0 to 2): a command is in flight (a download, an upload of a few
// blocks, or a plain query) and the input's datagrams arrive one after the
// other. The engine may ignore them, but what it sends back stays well
// formed, nothing is written outside a transfer's buffer, a command ends at
// most once, and a download accepted as done agrees with everything that
// reached it before its answer: every announcement (a mask of blocks
// 0 .. n-1, or the empty one) has its number of blocks, and every block that
// came after the first announcement lies within them and holds the bytes
// reported at its place.
//
// Device (3): a few downloads and uploads run one after the other against a
// device that knows what it sent: it announces a download's blocks, sends
// the lowest block of each mask the engine sends back, takes an upload's
// blocks, and gives its final answer once a transfer is done. The input
// plays the network: it delivers or drops what the device sent, in order,
// delivers again anything the device ever sent (a late or duplicated copy,
// of this transfer or an earlier one), and lets the command's time-out run.
// No download completes with bytes the device did not send for it, except
// where the engine cannot know: a stale block, or a stale announcement,
// taken while the device's own was missing and never followed by it.

#include "fuzzprotocol.h"

#include "blocktransfer.h"
#include "dataexchangerprotocol.h"
#include "responseheader.h"
#include "v1datagram.h"
#include "v1devicecommandfactory.h"

#include <QMap>
#include <QSet>
#include <QtEndian>

namespace {

constexpr int maxDatagram = 1024;
constexpr int blockSize = V1Datagram::blockDataSize;
constexpr quint32 deviceId = 0x0BADC0DE;

void checkSent(const QByteArray &bytes)
{
    switch (V1Datagram::classify(bytes)) {
    case V1Datagram::BlockTxResponse:
        FUZZ_CHECK(bytes.size() == V1Datagram::headerSize);
        break;
    case V1Datagram::BlockData:
        FUZZ_CHECK(bytes.size() <= V1Datagram::blockHeadSize + blockSize);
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

bool isAnnouncement(quint64 mask)
{
    return (mask & (mask + 1)) == 0;
}

int announcedBlocks(quint64 mask)
{
    return mask ? 64 - int(qCountLeadingZeroBits(mask)) : 0;
}

QByteArray answer(const DeviceCommand &command)
{
    QByteArray bytes(12, '\0');
    qToLittleEndian(quint16(command.header()->msgType()), bytes.data());
    qToLittleEndian<quint16>(0xC000, bytes.data() + 2);
    qToLittleEndian(deviceId, bytes.data() + 4);
    qToLittleEndian(quint16(command.seqNo()), bytes.data() + 8);
    return bytes;
}

// The bytes of block `index` of data cut into `blocks` blocks.
QByteArray blockOf(const QByteArray &data, int blocks, int index)
{
    return index == blocks - 1 ? data.mid(index * blockSize) : data.mid(index * blockSize, blockSize);
}

// Datagrams (0 to 2): what an accepted download must agree with.
struct ReceivedByDownload
{
    void see(const QByteArray &datagram)
    {
        switch (V1Datagram::classify(datagram)) {
        case V1Datagram::BlockTxResponse: {
            const quint64 mask = V1Datagram::blockTxMask(datagram);
            if (isAnnouncement(mask))
                announcements << announcedBlocks(mask);
            break;
        }
        case V1Datagram::BlockData:
            if (!announcements.isEmpty() && datagram.size() - V1Datagram::blockHeadSize <= blockSize)
                blocks[V1Datagram::blockIndex(datagram)].insert(datagram.mid(V1Datagram::blockHeadSize));
            break;
        default:
            break;
        }
    }

    void check(const QByteArray &data) const
    {
        if (announcements.isEmpty()) {
            FUZZ_CHECK(data.isEmpty());
            return;
        }
        const int count = announcements.first();
        for (int blocksAnnounced : announcements)
            FUZZ_CHECK(blocksAnnounced == count);
        FUZZ_CHECK(count ? data.size() >= (count - 1) * blockSize && data.size() <= count * blockSize : data.isEmpty());
        for (auto it = blocks.cbegin(); it != blocks.cend(); ++it)
            FUZZ_CHECK_MSG(it.key() < count && it.value().size() == 1, QStringLiteral("block %1").arg(it.key()));
        for (int index = 0; index < count; ++index) {
            FUZZ_CHECK(blocks.contains(index));
            const QByteArray arrived = *blocks.value(index).cbegin();
            const QByteArray reported = blockOf(data, count, index);
            // A short block other than the last leaves zeros behind it.
            FUZZ_CHECK(reported.startsWith(arrived));
            FUZZ_CHECK(reported.mid(arrived.size()).count('\0') == reported.size() - arrived.size());
        }
    }

    QList<int> announcements;
    // Distinct data of each index, from the first announcement on.
    QMap<int, QSet<QByteArray>> blocks;
};

int runDatagrams(Fuzz::Input &input, int kind)
{
    Fuzz::CheckingExchanger exchanger(checkSent);
    DataExchangerProtocol protocol(&exchanger);
    const DeviceCommand cmd = command(kind);
    ReceivedByDownload received;
    Fuzz::CommandInFlight inFlight(protocol, exchanger, cmd,
                                   [&](const AbstractHeaderPtr &header, const QByteArray &blockData) {
                                       FUZZ_CHECK(header && header->isFinalResponse());
                                       FUZZ_CHECK(blockData.size() <= V1Datagram::maxTransferSize);
                                       if (kind == 0 && !header->isError())
                                           received.check(blockData);
                                   });
    while (!input.atEnd()) {
        QByteArray datagram = input.block(maxDatagram);
        // Answers carry the command's sequence number, so that inputs reach
        // what follows a matching answer.
        if (datagram.size() >= 10 && V1Datagram::classify(datagram) == V1Datagram::Response)
            qToLittleEndian(quint16(cmd.seqNo()), datagram.data() + 8);
        if (V1Datagram::classify(datagram) == V1Datagram::Response) {
            const ResponseHeader header(datagram);
            FUZZ_CHECK(header.bytes().size() == ResponseHeader::size);
            FUZZ_CHECK(header.payload().size() == 2);
        }
        if (protocol.isBusy())
            received.see(datagram);
        protocol.processIncomingData(datagram);
        if (const BlockTransfer *transfer = protocol.blockTransfer()) {
            FUZZ_CHECK(transfer->data().size() <= V1Datagram::maxTransferSize);
            FUZZ_CHECK(transfer->progress() >= 0.0 && transfer->progress() <= 1.0);
        }
    }
    inFlight.end();
    return 0;
}

// Device (3) ---------------------------------------------------------------

struct Transfer
{
    DeviceCommand command;
    bool download = false;
    QByteArray data;   // a download's as the device holds it; an upload's payload
    int blocks = 0;    // of the data
    // What the device took of an upload, by index.
    QMap<int, QByteArray> uploaded;
    // Seen at the engine while the transfer was in flight (downloads).
    int engineBlocks = -1;
    bool staleAnnouncementTaken = false;
    bool ownAnnouncementAfterStale = false;
    QSet<int> staleBlocksTaken;
    QSet<int> ownBlockAfterStale;
    int responses = 0;
    int timeouts = 0;
};

struct Sent
{
    int transfer; // whose traffic the device sent it as
    QByteArray bytes;
};

// The device: answers what the engine sends, as a first-generation device
// does, and keeps what it sent.
class Device
{
public:
    explicit Device(QList<Transfer> &transfers) : m_transfers(transfers) {}

    void receive(const QByteArray &bytes)
    {
        const V1Datagram::Kind kind = V1Datagram::classify(bytes);
        if (kind == V1Datagram::BlockTxResponse || kind == V1Datagram::BlockData) {
            if (m_serving >= 0)
                serve(m_transfers[m_serving], kind, bytes);
            return;
        }
        for (int k = 0; k < m_transfers.size(); ++k) {
            const Transfer &transfer = m_transfers.at(k);
            if (bytes != transfer.command.header()->bytes())
                continue;
            m_serving = k;
            // A command again starts its transfer again.
            m_pending = transfer.blocks == 64 ? ~quint64(0) : (quint64(1) << transfer.blocks) - 1;
            send(V1Datagram::blockTxResponse(m_pending));
            return;
        }
    }

    QList<Sent> wire;    // sent, not yet delivered nor lost, in order
    QList<Sent> history; // everything sent

private:
    void serve(Transfer &transfer, V1Datagram::Kind kind, const QByteArray &bytes)
    {
        if (transfer.download && kind == V1Datagram::BlockTxResponse) {
            const quint64 wanted = V1Datagram::blockTxMask(bytes);
            if (!wanted) {
                send(answer(transfer.command));
                return;
            }
            const int index = int(qCountTrailingZeroBits(wanted));
            if (index < transfer.blocks)
                send(V1Datagram::blockData(index, blockOf(transfer.data, transfer.blocks, index)));
            return;
        }
        if (!transfer.download && kind == V1Datagram::BlockData) {
            const int index = V1Datagram::blockIndex(bytes);
            if (index >= transfer.blocks)
                return;
            transfer.uploaded[index] = bytes.mid(V1Datagram::blockHeadSize);
            m_pending &= ~(quint64(1) << index);
            send(V1Datagram::blockTxResponse(m_pending));
            if (!m_pending)
                send(answer(transfer.command));
        }
    }

    void send(const QByteArray &bytes)
    {
        wire.append({m_serving, bytes});
        history.append({m_serving, bytes});
    }

    QList<Transfer> &m_transfers;
    int m_serving = -1;
    quint64 m_pending = 0;
};

class DeviceExchanger : public Fuzz::CheckingExchanger
{
public:
    DeviceExchanger(Device &device, QList<Transfer> &transfers)
        : CheckingExchanger([&device](const QByteArray &bytes) {
            checkSent(bytes);
            device.receive(bytes);
        })
        , m_transfers(transfers)
    {
    }

    void reportCmdTimeout(const DeviceCommand &command) override
    {
        CheckingExchanger::reportCmdTimeout(command);
        for (Transfer &transfer : m_transfers) {
            if (transfer.command == command)
                ++transfer.timeouts;
        }
    }

private:
    QList<Transfer> &m_transfers;
};

// A download reported as done holds the device's blocks of it, but for what
// the engine could not see.
void checkDownload(const Transfer &transfer, const QByteArray &data)
{
    const int blocks = transfer.engineBlocks;
    if (blocks != transfer.blocks)
        FUZZ_CHECK_MSG(transfer.staleAnnouncementTaken && !transfer.ownAnnouncementAfterStale,
                       QStringLiteral("%1 blocks reported, %2 sent").arg(blocks).arg(transfer.blocks));
    FUZZ_CHECK(blocks ? data.size() >= (blocks - 1) * blockSize && data.size() <= blocks * blockSize : data.isEmpty());
    for (int index = 0; index < blocks; ++index) {
        const QByteArray reported = blockOf(data, blocks, index);
        const QByteArray own = blockOf(transfer.data, transfer.blocks, index);
        // Blocks counted by a stale announcement: the device's last block may
        // sit where a full one was expected, with zeros behind it.
        const bool asSent = reported == own
                            || (blocks != transfer.blocks && !own.isEmpty() && reported.startsWith(own)
                                && reported.count('\0') - own.count('\0') == reported.size() - own.size());
        if (index < transfer.blocks && asSent)
            continue;
        FUZZ_CHECK_MSG(transfer.staleBlocksTaken.contains(index) && !transfer.ownBlockAfterStale.contains(index),
                       QStringLiteral("block %1 of %2 bytes reported, not sent for this download")
                           .arg(index)
                           .arg(data.size()));
    }
}

// Before a datagram reaches the engine: what it may do to the download in
// flight, in the terms checkDownload excuses.
void noteDelivery(const DataExchangerProtocol &protocol, QList<Transfer> &transfers, const Sent &sent)
{
    const BlockTransfer *engineTransfer = protocol.blockTransfer();
    if (!engineTransfer || !protocol.isBusy())
        return;
    int current = -1;
    for (int k = 0; k < transfers.size(); ++k) {
        if (transfers.at(k).command == engineTransfer->command())
            current = k;
    }
    if (current < 0 || !transfers.at(current).download)
        return;
    Transfer &transfer = transfers[current];
    const bool own = sent.transfer == current;
    const bool initial = !engineTransfer->isFinished() && engineTransfer->blockCount() == 0;
    switch (V1Datagram::classify(sent.bytes)) {
    case V1Datagram::BlockTxResponse: {
        const quint64 mask = V1Datagram::blockTxMask(sent.bytes);
        if (!isAnnouncement(mask))
            break;
        if (!own && initial && announcedBlocks(mask) != transfer.blocks)
            transfer.staleAnnouncementTaken = true;
        else if (own && transfer.staleAnnouncementTaken)
            transfer.ownAnnouncementAfterStale = true;
        break;
    }
    case V1Datagram::BlockData: {
        const int index = V1Datagram::blockIndex(sent.bytes);
        const int size = sent.bytes.size() - V1Datagram::blockHeadSize;
        const bool wanted = !engineTransfer->isFinished() && index < engineTransfer->blockCount()
                            && (engineTransfer->pendingMask() >> index & 1);
        if (!own && wanted && size <= blockSize)
            transfer.staleBlocksTaken.insert(index);
        else if (own && transfer.staleBlocksTaken.contains(index))
            transfer.ownBlockAfterStale.insert(index);
        break;
    }
    default:
        break;
    }
}

int runDevice(Fuzz::Input &input)
{
    QList<Transfer> transfers;
    const V1DeviceCommandFactory factory(fuzzAddress, 2);
    const int count = input.intInRange(1, 4);
    for (int k = 0; k < count; ++k) {
        Transfer transfer;
        transfer.download = !(input.byte() & 1);
        const int size = input.intInRange(0, 12 * blockSize);
        const quint8 seed = input.byte();
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(seed + i * 13 + (i >> 8));
        if (transfer.download) {
            transfer.data = data;
            transfer.blocks = (size + blockSize - 1) / blockSize;
            transfer.command = factory.retrievePresetCmd(quint8(k), 0, false);
        } else {
            transfer.data = data.left(6 * blockSize);
            transfer.blocks = transfer.data.size() / blockSize + 1;
            transfer.command = factory.submitPresetCmd(quint8(k), transfer.data, 0, false);
        }
        transfers << transfer;
    }

    Device device(transfers);
    DeviceExchanger exchanger(device, transfers);
    DataExchangerProtocol protocol(&exchanger);
    protocol.disableConnectionSupervision();
    QObject::connect(&protocol, &AbstractDEProtocol::receivedResponse,
                     [&](const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &data) {
                         FUZZ_CHECK(header && header->isFinalResponse() && !header->isError());
                         for (Transfer &transfer : transfers) {
                             if (!(transfer.command == cmd))
                                 continue;
                             ++transfer.responses;
                             if (transfer.download) {
                                 checkDownload(transfer, data);
                             } else {
                                 FUZZ_CHECK(data.isEmpty());
                                 QByteArray taken;
                                 for (const QByteArray &block : qAsConst(transfer.uploaded))
                                     taken += block;
                                 FUZZ_CHECK(transfer.uploaded.size() == transfer.blocks && taken == transfer.data);
                             }
                         }
                     });
    for (const Transfer &transfer : qAsConst(transfers))
        protocol.queueCmd(transfer.command);

    const auto deliver = [&](const Sent &sent) {
        noteDelivery(protocol, transfers, sent);
        protocol.processIncomingData(sent.bytes);
        if (const BlockTransfer *engineTransfer = protocol.blockTransfer()) {
            for (Transfer &transfer : transfers) {
                if (transfer.command == engineTransfer->command())
                    transfer.engineBlocks = engineTransfer->blockCount();
            }
        }
    };
    while (!input.atEnd()) {
        switch (input.byte() % 6) {
        case 0:
        case 1:
        case 2:
            if (!device.wire.isEmpty())
                deliver(device.wire.takeFirst());
            break;
        case 3:
            if (!device.wire.isEmpty())
                device.wire.removeFirst();
            break;
        case 4: {
            const int index = input.uint16();
            if (!device.history.isEmpty())
                deliver(device.history.at(index % device.history.size()));
            break;
        }
        case 5:
            if (protocol.isBusy())
                protocol.onCmdTimeout();
            break;
        }
    }
    protocol.failAllCmds();
    FUZZ_CHECK(!protocol.isBusy());
    for (const Transfer &transfer : qAsConst(transfers))
        FUZZ_CHECK(transfer.responses + transfer.timeouts == 1);
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const int kind = input.intInRange(0, 3);
    return kind == 3 ? runDevice(input) : runDatagrams(input, kind);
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
        qToLittleEndian(deviceId, bytes.data() + 4);
        bytes.replace(10, 2, payload.left(2));
        return datagram(bytes);
    };
    const QByteArray ok = response(1, 0xC000, QByteArray(2, '\0'));
    QByteArray download = u32(0) + datagram(V1Datagram::blockTxResponse(0x7));
    download += datagram(V1Datagram::blockData(0, QByteArray(504, 'a')));
    download += datagram(V1Datagram::blockData(2, QByteArray(100, 'c')));
    download += datagram(V1Datagram::blockData(2, QByteArray(100, 'c')));
    download += datagram(V1Datagram::blockData(1, QByteArray(504, 'b')));
    download += ok;
    QByteArray upload = u32(1) + datagram(V1Datagram::blockTxResponse(0x7));
    upload += datagram(V1Datagram::blockTxResponse(0x6)) + datagram(V1Datagram::blockTxResponse(0x4));
    upload += datagram(V1Datagram::blockTxResponse(0)) + ok;
    QByteArray command(12, '\0');
    qToLittleEndian<quint16>(47, command.data());
    qToLittleEndian(V1Datagram::crc16(command.constData(), 10), command.data() + 10);
    QList<Fuzz::Seed> seeds{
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

    // A download of 2100 bytes in flight just after one of 1000 bytes, whose
    // announcement and blocks the network delivers again among its own.
    const QByteArray previous(1000, 'p');
    const QByteArray current(2100, 'c');
    const auto p = [&](int i) -> QByteArray { return datagram(V1Datagram::blockData(i, previous.mid(i * blockSize, blockSize))); };
    const auto c = [&](int i) -> QByteArray { return datagram(V1Datagram::blockData(i, current.mid(i * blockSize, blockSize))); };
    const QByteArray announcePrevious = datagram(V1Datagram::blockTxResponse(0x3));
    const QByteArray announceCurrent = datagram(V1Datagram::blockTxResponse(0x1F));
    const QByteArray announceNothing = datagram(V1Datagram::blockTxResponse(0));
    const QByteArray allOfCurrent = c(0) + c(1) + c(2) + c(3) + c(4);
    const QList<QPair<QString, QByteArray>> sequences{
        {QStringLiteral("stale-announcement-and-block-before-the-own"), announcePrevious + p(0) + announceCurrent + c(1)},
        {QStringLiteral("shorter-announcement-after-the-first-block"),
         announceCurrent + c(0) + announcePrevious + c(1) + c(2) + c(3) + c(4)},
        {QStringLiteral("empty-mask-while-receiving"), announceCurrent + c(0) + announceNothing + c(1) + c(2) + c(3) + c(4)},
        {QStringLiteral("empty-download-filled-before-its-announcement"), announcePrevious + p(0) + p(1) + announceNothing},
        {QStringLiteral("empty-download-then-a-stale-block"), announceNothing + p(0)},
        {QStringLiteral("stale-block-after-the-own"), announceCurrent + c(0) + p(0) + c(1) + c(2) + c(3) + c(4)},
        {QStringLiteral("stale-block-before-the-own"), announceCurrent + p(0) + allOfCurrent},
        {QStringLiteral("stale-block-after-the-download"), announceCurrent + allOfCurrent + p(1)},
        {QStringLiteral("block-beyond-the-announced"),
         announceCurrent + c(0) + datagram(V1Datagram::blockData(5, QByteArray(504, 'x'))) + c(1) + c(2) + c(3) + c(4)},
        {QStringLiteral("every-block-twice"), announceCurrent + c(0) + c(0) + c(1) + c(1) + c(2) + c(2) + c(3) + c(3)
                                                  + c(4) + c(4)},
        {QStringLiteral("announcement-again"), announceCurrent + announceCurrent + c(0) + announceCurrent + c(1) + c(2)
                                                   + c(3) + c(4) + announceCurrent},
        {QStringLiteral("empty-announcement-twice"), announceNothing + announceNothing},
    };
    for (const auto &sequence : sequences)
        seeds.append({QStringLiteral("download-") + sequence.first, u32(0) + sequence.second + ok});
    seeds.append({QStringLiteral("download-late-mask-after-the-answer"),
                  u32(0) + announceCurrent + allOfCurrent + ok + announcePrevious + p(0)});

    // The device and the network. Ops: 0 deliver the next datagram, 3 lose
    // it, 4 and an index deliver again what the device sent at that place,
    // 5 a time-out.
    const auto transfer = [&](bool download, int size, quint8 seed) -> QByteArray {
        return QByteArray(1, download ? '\0' : '\1') + u32(quint32(size)) + QByteArray(1, char(seed));
    };
    const auto deliver = [](int times) -> QByteArray { return QByteArray(times, '\0'); };
    const auto again = [](quint16 index) -> QByteArray {
        return QByteArray(1, '\4') + char(index & 0xFF) + char(index >> 8);
    };
    const QByteArray lose(1, '\3');
    const QByteArray timeout(1, '\5');
    // The first download's traffic, once delivered: announcement, two blocks
    // and its answer, at places 0 to 3 of what the device sent.
    const auto transfers = [&](int count) -> QByteArray { return u32(3) + u32(quint32(count - 1)); };
    const QByteArray twoDownloads = transfers(2) + transfer(true, 1000, 1) + transfer(true, 2100, 2) + deliver(4);
    seeds.append({QStringLiteral("device-stale-announcement-and-block-taken-before-the-own"),
                  twoDownloads + again(0) + again(1) + deliver(12)});
    seeds.append({QStringLiteral("device-stale-block-replaces-the-own"), twoDownloads + deliver(2) + again(1) + deliver(12)});
    seeds.append({QStringLiteral("device-stale-block-before-the-own"),
                  twoDownloads + deliver(1) + again(1) + deliver(12)});
    // What the engine cannot see: the device's block lost, a stale one
    // taken in its place, and the mask sent back no longer asks for it.
    seeds.append({QStringLiteral("device-stale-block-in-place-of-a-lost-own"),
                  twoDownloads + deliver(1) + lose + again(1) + deliver(12)});
    seeds.append({QStringLiteral("device-empty-download-filled-by-stale-traffic"),
                  transfers(2) + transfer(true, 1000, 1) + transfer(true, 0, 2) + deliver(4) + again(0) + again(1)
                      + again(2) + deliver(4)});
    seeds.append({QStringLiteral("device-own-traffic-lost-and-duplicated"),
                  twoDownloads + deliver(1) + lose + timeout + deliver(2) + again(5) + again(4) + deliver(12)});
    seeds.append({QStringLiteral("device-late-mask-after-the-answer"), twoDownloads + deliver(12) + again(0) + again(1)});
    seeds.append({QStringLiteral("device-upload-then-download"),
                  transfers(2) + transfer(false, 600, 3) + transfer(true, 1500, 4) + deliver(4) + again(0)
                      + deliver(12)});
    return seeds;
}
