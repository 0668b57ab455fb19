/*
 * Checks the first-generation datagram formats and the engine that moves data in blocks with them,
 * with no device involved. Format cases compare header and checksum code with literal bytes and
 * with Python's results. Engine cases queue commands, mostly on a Fixture, whose recording
 * exchanger keeps what was sent and which commands were given up, while processIncomingData()
 * plays the device. Answers and progress come back through signal spies. A normal transfer runs
 * from command to mask, blocks and final answer; many cases disturb that order and expect a
 * time-out instead of mixed data.
 */
#include "blocktransfer.h"
#include "commonconstants.h"
#include "dataexchangerprotocol.h"
#include "logcapture.h"
#include "pythontool.h"
#include "recordingexchanger.h"
#include "responseheader.h"
#include "v1commandheader.h"
#include "v1datagram.h"
#include "v1devicecommandfactory.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <functional>

namespace {

constexpr int blockSize = V1Datagram::blockDataSize;
// On the wire this is little-endian, so literal packets below spell it as de c0 ad 0b.
constexpr quint32 uniqueId = 0x0BADC0DE;
// The warnings expected below name this address, so a change here has to be made in those texts
// too.
const DeviceAddress address(QHostAddress(QStringLiteral("127.0.0.5")));

// Patterns of different seeds differ in every byte.
QByteArray patternBytes(int size, int seed = 0)
{
    // A seed shifts the whole pattern by 31: byte 0 is 3, 34 and 65 for seeds 0, 1 and 2.
    // Neighbouring blocks differ too, as 504 places further on the value has moved by 504 * 7 mod
    // 256 = 200. Comparing bytes therefore reveals mixed or swapped neighbouring blocks.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3 + 31 * seed);
    return bytes;
}

// A device's answer to a first-generation command.
QByteArray response(const DeviceCommand &command, quint16 flags = 0xC000, const QByteArray &payload = QByteArray(2, '\0'))
{
    // Twelve bytes, little-endian: type at 0, flags at 2, unique id at 4, sequence number at 8,
    // payload at 10. The sequence number ties the answer to its command. The default flags 0xC000
    // mean an accepted, final answer. The payload must have two bytes, as replace() with fewer
    // would shorten the packet.
    QByteArray bytes(12, '\0');
    qToLittleEndian(quint16(command.header()->msgType()), bytes.data());
    qToLittleEndian(flags, bytes.data() + 2);
    qToLittleEndian(uniqueId, bytes.data() + 4);
    qToLittleEndian(quint16(command.seqNo()), bytes.data() + 8);
    bytes.replace(10, 2, payload.left(2));
    return bytes;
}

// maskOf({0, 2}) is 1 | 4 = 5. Block numbers must lie between 0 and 63. The cast to 64 bits before
// shifting is needed for the high blocks; the classification rows use block 40.
quint64 maskOf(std::initializer_list<int> blocks)
{
    quint64 mask = 0;
    for (int block : blocks)
        mask |= quint64(1) << block;
    return mask;
}

// A command as it looks on the wire, not as the engine records it: type, flags, six parameter
// bytes and two zero bytes at 10 for withCrc() to fill. Fewer than six parameter bytes would
// shorten the packet.
QByteArray command12(quint16 code, quint16 flags, const QByteArray &parameters)
{
    QByteArray bytes(12, '\0');
    qToLittleEndian(code, bytes.data());
    qToLittleEndian(flags, bytes.data() + 2);
    bytes.replace(4, 6, parameters.left(6));
    return bytes;
}

// The checksum covers the first ten bytes and goes low byte first into the last two. The argument
// is a copy, so the caller's array stays as it was.
QByteArray withCrc(QByteArray bytes)
{
    qToLittleEndian(V1Datagram::crc16(bytes.constData(), 10), bytes.data() + 10);
    return bytes;
}

// A V1 engine on a recording exchanger with waits long enough for no
// time-out to interfere; tests that want one call onCmdTimeout themselves.
struct Fixture
{
    Fixture()
        : protocol(&exchanger)
        , responses(&protocol, &AbstractDEProtocol::receivedResponse)
        , progress(&protocol, &AbstractDEProtocol::cmdProgressed)
    {
        protocol.disableConnectionSupervision();
    }
    // Several tests end with a command in flight. This body runs before the members are destroyed,
    // so such commands end while the exchanger and the spies still exist.
    ~Fixture() { protocol.failAllCmds(); }

    DeviceCommand slow(DeviceCommand command) const
    {
        command.setCmdTimeout(60000);
        command.setBlockTimeout(60000);
        return command;
    }
    // The arguments of receivedResponse are the command, its header and the data, in that order.
    // at() needs an existing entry, so callers compare the size of the list first.
    QByteArray responseData(int i = 0) const { return responses.at(i).at(2).toByteArray(); }
    QByteArray lastSent() const { return exchanger.sent.isEmpty() ? QByteArray() : exchanger.sent.last(); }
    // The data reported for a command; null when no answer was reported.
    QByteArray dataReportedFor(const DeviceCommand &command) const
    {
        for (const QList<QVariant> &arguments : responses) {
            if (arguments.at(0).value<DeviceCommand>() == command)
                return arguments.at(2).toByteArray();
        }
        return QByteArray();
    }
    // An answer without data and no answer at all look alike in dataReportedFor(), since a null
    // and an empty QByteArray compare equal. Tests of empty downloads need this separate question.
    bool reported(const DeviceCommand &command) const
    {
        for (const QList<QVariant> &arguments : responses) {
            if (arguments.at(0).value<DeviceCommand>() == command)
                return true;
        }
        return false;
    }

    // The device's side of a download once it has announced it, as a device
    // of the first generation plays it: every mask the engine sends back is
    // answered with the lowest block it wants, the empty mask with the final
    // answer. afterFirstBlock runs once the first block is delivered.
    void serveDownload(const DeviceCommand &command, const QByteArray &data,
                       const std::function<void()> &afterFirstBlock = {})
    {
        // One round for each block and one more for the closing empty mask, hence the <=. The
        // bound also ends the loop should the engine go on asking for the same block.
        for (int step = 0; step <= V1Datagram::maxBlocks; ++step) {
            // Reacts to the engine's last packet and not to a fixed plan. If that packet is no
            // mask, for instance the next command after this one was given up, the device has
            // nothing to serve.
            const QByteArray sent = lastSent();
            if (V1Datagram::classify(sent) != V1Datagram::BlockTxResponse)
                return;
            const quint64 wanted = V1Datagram::blockTxMask(sent);
            if (!wanted) {
                protocol.processIncomingData(response(command));
                return;
            }
            // The lowest set bit is the block to send: a mask of 6, binary 110, gives 1. The zero
            // mask was handled above, as it has no lowest bit.
            const int index = int(qCountTrailingZeroBits(wanted));
            // mid() cuts the last block short and yields an empty one beyond the end, so a mask
            // wider than the data is served without a special case.
            protocol.processIncomingData(V1Datagram::blockData(index, data.mid(index * blockSize, blockSize)));
            if (step == 0 && afterFirstBlock)
                afterFirstBlock();
        }
    }

    // The order of these members is their order of construction: the engine takes a pointer to the
    // exchanger and the spies connect to the engine. Destruction runs the other way, so the spies
    // go first.
    V1DeviceCommandFactory factory{address, 1};
    RecordingExchanger exchanger;
    DataExchangerProtocol protocol;
    QSignalSpy responses;
    QSignalSpy progress;
};

} // namespace

class TestDataExchangerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void classification_data();
    void classification();
    void checksumMatchesPython();
    void commandHeader();
    void responseHeader_data();
    void responseHeader();
    void uploadSendsTheWantedBlocks_data();
    void uploadSendsTheWantedBlocks();
    void uploadFollowsTheDevicesMask();
    void downloadFillsTheBuffer();
    void emptyAnnouncementFinishesAtOnce();
    void badBlocksAreDropped_data();
    void badBlocksAreDropped();
    void strayMaskDoesNotEndADownload();
    void maskOfAnotherTransfer_data();
    void maskOfAnotherTransfer();
    void trafficOfAnotherTransfer_data();
    void trafficOfAnotherTransfer();
    void answerBeforeTheLastBlockFails();
    void packetsInTheWrongState_data();
    void packetsInTheWrongState();
    void oversizedUploadIsRefused_data();
    void oversizedUploadIsRefused();
    void waitsByTheCommandsTimeouts();
    void resendRepeatsTheLastPacket();
    void dataOfAnotherCommandIsWithheld();
    void plainCommandsAndTheirAnswers();
    void refusedPacketIsNotRemembered();
};

void TestDataExchangerProtocol::classification_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");

    const QByteArray blockTx = V1Datagram::blockTxResponse(maskOf({0, 40}));
    QTest::newRow("V2 message") << QByteArray::fromHex("060102000000000088130000") << int(V1Datagram::V2Message);
    QTest::newRow("BlockTxResponse") << blockTx << int(V1Datagram::BlockTxResponse);
    QTest::newRow("BlockTxResponse of 13 bytes") << blockTx + 'x' << int(V1Datagram::BlockTxResponse);
    QTest::newRow("BlockData without data") << blockDataMarker + '\x03' << int(V1Datagram::BlockData);
    QTest::newRow("BlockData full") << V1Datagram::blockData(1, QByteArray(504, 'd')) << int(V1Datagram::BlockData);
    QTest::newRow("marker alone") << blockDataMarker << int(V1Datagram::Invalid);
    QTest::newRow("11 bytes") << QByteArray(11, '\0') << int(V1Datagram::Invalid);
    QTest::newRow("BlockTxResponse magic in 11 bytes") << blockTx.left(11) << int(V1Datagram::Invalid);
    // Type and length are those of a command, but the flags 0xC000 mark a device's answer. Its
    // last two bytes are payload, so ffff there must not be judged as a checksum.
    QTest::newRow("response without checksum") << QByteArray::fromHex("2f0000c0dec0ad0b0700ffff") << int(V1Datagram::Response);
    QTest::newRow("command with checksum") << withCrc(command12(47, 1, QByteArray(6, '\xff'))) << int(V1Datagram::Command);
    QTest::newRow("command with a wrong checksum")
        << QByteArray(withCrc(command12(47, 1, QByteArray(6, '\xff')))).replace(11, 1, "\x00") << int(V1Datagram::Invalid);
    // The engine's record has the sequence number 7 in the last two bytes, where the wire format
    // has the checksum, so it must not pass as a received command.
    QTest::newRow("our own command record: a sequence number, no checksum")
        << QByteArray::fromHex("2f000100ffffffff00000700") << int(V1Datagram::Invalid);
}

void TestDataExchangerProtocol::classification()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QCOMPARE(int(V1Datagram::classify(bytes)), kind);
}

void TestDataExchangerProtocol::checksumMatchesPython()
{
    QRandomGenerator generator(16);
    QList<QByteArray> inputs{QByteArray("123456789"), QByteArray(), QByteArray(10, '\0'), QByteArray(10, '\xff')};
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(int(generator.bounded(1, 64)), '\0');
        for (char &byte : bytes)
            byte = char(generator.bounded(256));
        inputs << bytes;
    }
    // One hex line for each input. The empty input becomes an empty line, which the script keeps:
    // its [:-1] drops just the piece after the last newline.
    QByteArray input;
    for (const QByteArray &bytes : inputs)
        input += bytes.toHex() + '\n';
    const QString script = QStringLiteral(
        "import binascii, sys\n"
        "for line in sys.stdin.read().split('\\n')[:-1]:\n"
        "    print('%04x' % binascii.crc_hqx(bytes.fromhex(line), 0xFFFF))\n");
    const QList<QByteArray> lines = runPython({QStringLiteral("-c"), script}, input).split('\n');
    // 44 inputs give 45 pieces, as the output ends with a newline too. Checking the number first
    // keeps a failed script from showing up as wrong checksums.
    QCOMPARE(lines.size(), inputs.size() + 1);
    for (int i = 0; i < inputs.size(); ++i) {
        const QByteArray &bytes = inputs.at(i);
        QCOMPARE(QByteArray::number(V1Datagram::crc16(bytes.constData(), bytes.size()), 16).rightJustified(4, '0'),
                 lines.at(i));
    }
    // The standard check value for a CRC-16 with polynomial 0x1021 and start value 0xFFFF,
    // independent of the Python run.
    QCOMPARE(V1Datagram::crc16("123456789", 9), quint16(0x29B1));
}

void TestDataExchangerProtocol::commandHeader()
{
    // The expected literal is split at the fields: type 1 with flags 0x0005, six parameter bytes,
    // sequence number 0x0102 low byte first. With these flags the header is a request and has the
    // block flag; with flags 0 below it is no request.
    const V1CommandHeader toAll(1, 0x0005, QByteArray::fromHex("00ffff030000"), 0x0102);
    QCOMPARE(toAll.bytes(), QByteArray::fromHex("01000500" "00ffff030000" "0201"));
    QCOMPARE(toAll.protocolVersion(), 0);
    QVERIFY(toAll.isRequest());
    QVERIFY(toAll.hasBlockFlag());
    QCOMPARE(toAll.seqNo(), quint16(0x0102));
    QCOMPARE(toAll.msgType(), 1);
    QCOMPARE(toAll.component(), quint8(254));
    QCOMPARE(toAll.uniqueId(), AbstractHeader::noUniqueId);
    QCOMPARE(toAll.errorCode(), AbstractHeader::noErrorCode);
    QVERIFY(toAll.payload().isEmpty());
    QVERIFY(!toAll.isFinalResponse());

    // With a component given, four bytes come before the usual twelve: db da, the component, and a
    // zero. The four parameter bytes are padded with zeros to six. Component 255 in the last check
    // turns the third byte into ff.
    const V1CommandHeader toComponent(50, 0, QByteArray::fromHex("ffffff09"), 7, 0);
    QCOMPARE(toComponent.bytes(), QByteArray::fromHex("dbda0000" "32000000" "ffffff090000" "0700"));
    QVERIFY(!toComponent.isRequest());
    QCOMPARE(V1CommandHeader(0, 0, QByteArray(), 0, 255).bytes().left(4), QByteArray::fromHex("dbdaff00"));
}

void TestDataExchangerProtocol::responseHeader_data()
{
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("final");

    // Three bits decide: 0x8000 marks a response, 0x4000 acceptance, 0x2000 an error. So 0xE000 is
    // accepted yet an error, 0x8000 an error for want of acceptance, and 0x4000 alone is no
    // response, hence neither final nor an error.
    QTest::newRow("accepted") << quint16(0xC000) << false << true;
    QTest::newRow("accepted with error") << quint16(0xE000) << true << true;
    QTest::newRow("not accepted") << quint16(0x8000) << true << true;
    QTest::newRow("no response bit") << quint16(0x4000) << false << false;
}

void TestDataExchangerProtocol::responseHeader()
{
    QFETCH(quint16, flags);
    QFETCH(bool, error);
    QFETCH(bool, final);

    QByteArray bytes = QByteArray::fromHex("2f000000dec0ad0b0700" "0501");
    qToLittleEndian(flags, bytes.data() + 2);
    const ResponseHeader header(bytes);
    QCOMPARE(header.isError(), error);
    QCOMPARE(header.isFinalResponse(), final);
    QCOMPARE(header.msgType(), 47);
    QCOMPARE(header.uniqueId(), uniqueId);
    QCOMPARE(header.seqNo(), quint16(7));
    QCOMPARE(header.component(), quint8(255));
    QCOMPARE(header.payload(), QByteArray::fromHex("0501"));
    QCOMPARE(header.errorCode(), AbstractHeader::noErrorCode);
    QCOMPARE(header.protocolVersion(), 0);
    QVERIFY(!header.isRequest());
    QVERIFY(!header.hasBlockFlag());
    // Bytes after the twelfth are cut off, so a longer packet yields the same header.
    QCOMPARE(ResponseHeader(bytes + "more").bytes(), bytes);
}

void TestDataExchangerProtocol::uploadSendsTheWantedBlocks_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("blockSizes");
    // An upload has size / 504 + 1 blocks: 1000 gives 2, 1008 gives 3 with nothing in the last,
    // and 0 gives 1. The final block is thus shorter than 504 bytes in each row. At 32255 the
    // count is 64, which uses up the mask.
    QTest::newRow("1000 bytes: 504 and 496") << 1000 << QList<int>{504, 496};
    QTest::newRow("1008 bytes: the third block is empty") << 1008 << QList<int>{504, 504, 0};
    QTest::newRow("504 bytes") << 504 << QList<int>{504, 0};
    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("largest: 64 blocks") << 32255 << QVector<int>(63, 504).toList() + QList<int>{503};
}

void TestDataExchangerProtocol::uploadSendsTheWantedBlocks()
{
    QFETCH(int, size);
    QFETCH(QList<int>, blockSizes);

    Fixture f;
    const QByteArray data = patternBytes(size);
    const DeviceCommand command = f.slow(f.factory.submitPresetCmd(4, data, 0, false));
    f.protocol.queueCmd(command);
    QCOMPARE(f.exchanger.sent, QList<QByteArray>{command.header()->bytes()});
    const int n = blockSizes.size();
    QCOMPARE(f.protocol.blockTransfer()->blockCount(), n);

    QByteArray sentData;
    // A shift by 64 is undefined in C++, so the full mask for 64 blocks is written out; for n = 2
    // the shift gives 4 - 1 = 3.
    quint64 wanted = n == 64 ? ~quint64(0) : (quint64(1) << n) - 1;
    for (int k = 0; k < n; ++k) {
        f.protocol.processIncomingData(V1Datagram::blockTxResponse(wanted));
        // The command and k + 1 blocks have gone out: one mask from the device brings one block,
        // the lowest it asks for, whatever else the mask names.
        QCOMPARE(f.exchanger.sent.size(), k + 2);
        const QByteArray block = f.lastSent();
        QVERIFY(block.startsWith(blockDataMarker));
        QCOMPARE(V1Datagram::blockIndex(block), k);
        QCOMPARE(block.size() - 8, blockSizes.at(k));
        sentData += block.mid(8);
        wanted &= ~(quint64(1) << k);
    }
    QCOMPARE(sentData, data);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(0));
    QVERIFY(f.protocol.blockTransfer()->isFinished());
    QCOMPARE(f.exchanger.sent.size(), n + 1);
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0);

    f.protocol.processIncomingData(response(command));
    QCOMPARE(f.responses.size(), 1);
    QVERIFY(f.responseData().isEmpty());
    QVERIFY(!f.protocol.isBusy());
}

void TestDataExchangerProtocol::uploadFollowsTheDevicesMask()
{
    Fixture f;
    const QByteArray data = patternBytes(1500);
    f.protocol.queueCmd(f.slow(f.factory.submitPresetCmd(4, data, 0, false)));
    // The device lost block 1 and asks for it alone.
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({1})));
    // The engine sends what the mask names, even though block 0 has not gone out: what is missing
    // is for the device to say.
    QCOMPARE(V1Datagram::blockIndex(f.lastSent()), 1);
    QCOMPARE(f.lastSent().mid(8), data.mid(504, 504));
    QCOMPARE(f.progress.size(), 1);
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0 / 3);
    // The same mask again is no progress.
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({1})));
    QCOMPARE(f.progress.size(), 1);
    QCOMPARE(V1Datagram::blockIndex(f.lastSent()), 1);
}

void TestDataExchangerProtocol::downloadFillsTheBuffer()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    f.protocol.queueCmd(command);
    QVERIFY(f.protocol.blockTransfer());
    QCOMPARE(f.protocol.blockTransfer()->progress(), 0.0);

    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1, 2})));
    // Before the announcement the size is unknown. The mask of three blocks sets the buffer to 3 *
    // 504 = 1512 bytes, and the engine sends the same mask back to ask for them.
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(maskOf({0, 1, 2})));
    QCOMPARE(f.protocol.blockTransfer()->blockCount(), 3);
    QCOMPARE(f.protocol.blockTransfer()->data().size(), 1512);

    const QByteArray expected = patternBytes(1108);
    f.protocol.processIncomingData(V1Datagram::blockData(0, expected.left(504)));
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(maskOf({1, 2})));
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0 / 3);

    // The last block tells the true size. It holds 1108 - 1008 = 100 bytes, so its arrival cuts
    // the buffer from 1512 to 1108, even with block 1 still missing.
    f.protocol.processIncomingData(V1Datagram::blockData(2, expected.mid(1008)));
    QCOMPARE(f.protocol.blockTransfer()->data().size(), 1108);
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(maskOf({1})));
    // The last block again changes nothing.
    f.protocol.processIncomingData(V1Datagram::blockData(2, expected.mid(1008)));
    QCOMPARE(f.protocol.blockTransfer()->data().size(), 1108);

    f.protocol.processIncomingData(V1Datagram::blockData(1, expected.mid(504, 504)));
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(0));
    QVERIFY(f.protocol.blockTransfer()->isFinished());
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0);

    // A finished transfer is not yet a reported one: the data go out with the device's final
    // answer, which also removes the transfer.
    f.protocol.processIncomingData(response(command));
    QCOMPARE(f.responses.size(), 1);
    QCOMPARE(f.responseData(), expected);
    QVERIFY(!f.protocol.blockTransfer());
}

void TestDataExchangerProtocol::emptyAnnouncementFinishesAtOnce()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.retrievePresetListCmds().first());
    f.protocol.queueCmd(command);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(0));
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(0));
    QVERIFY(f.protocol.blockTransfer()->isFinished());
    LogCapture log;
    f.protocol.processIncomingData(response(command));
    QCOMPARE(f.responses.size(), 1);
    QVERIFY(f.responseData().isEmpty());
    QVERIFY(log.lines().filter(QStringLiteral("Attempt to access")).isEmpty());
}

void TestDataExchangerProtocol::badBlocksAreDropped_data()
{
    QTest::addColumn<QByteArray>("packet");
    // Two blocks are announced in the test, so the valid indices are 0 and 1: 2 is the first one
    // out of range and 255 the largest an index byte can hold. Likewise 505 is one byte more than
    // a block may carry.
    QTest::newRow("index equal to the number of blocks") << V1Datagram::blockData(2, QByteArray(504, 'x'));
    QTest::newRow("index 255") << V1Datagram::blockData(255, QByteArray(10, 'x'));
    QTest::newRow("505 data bytes") << V1Datagram::blockData(0, QByteArray(505, 'x'));
    QTest::newRow("505 data bytes as the last block") << V1Datagram::blockData(1, QByteArray(505, 'x'));
}

void TestDataExchangerProtocol::badBlocksAreDropped()
{
    QFETCH(QByteArray, packet);
    Fixture f;
    f.protocol.queueCmd(f.slow(f.factory.retrievePresetCmd(2, 0, false)));
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    const int sent = f.exchanger.sent.size();

    LogCapture log;
    f.protocol.processIncomingData(packet);
    QCOMPARE(log.count(QStringLiteral("Dropping block")), 1);
    QCOMPARE(f.exchanger.sent.size(), sent);
    // A dropped block leaves no trace: the buffer is still 2 * 504 zero bytes, both blocks are
    // pending, and no mask went out in reply.
    QCOMPARE(f.protocol.blockTransfer()->data(), QByteArray(1008, '\0'));
    QCOMPARE(f.protocol.blockTransfer()->pendingMask(), maskOf({0, 1}));
}

void TestDataExchangerProtocol::strayMaskDoesNotEndADownload()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    f.protocol.queueCmd(command);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    LogCapture log;
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(0));
    QCOMPARE(log.count(QStringLiteral("Received BlockTxResponse from 127.0.0.5 in ReceivingTransferState. Ignoring.")), 1);
    // Block 0 alone must not finish the transfer with block 1 missing.
    f.protocol.processIncomingData(V1Datagram::blockData(0, QByteArray(504, 'a')));
    QVERIFY(!f.protocol.blockTransfer()->isFinished());
    QCOMPARE(f.lastSent(), V1Datagram::blockTxResponse(maskOf({1})));
    f.protocol.processIncomingData(V1Datagram::blockData(1, QByteArray(3, 'b')));
    QVERIFY(f.protocol.blockTransfer()->isFinished());
    // Yet the device announces once: the empty mask was another transfer's,
    // or the taken announcement was, and the download is not handed on.
    f.protocol.processIncomingData(response(command));
    QTRY_COMPARE(f.exchanger.timedOut, QList<DeviceCommand>{command});
    QVERIFY(f.responses.isEmpty());
    QCOMPARE(log.linesStartingWith(QStringLiteral("Giving up"))
                 .filter(QStringLiteral("its announcement of 2 blocks was contradicted by one of 0 blocks"))
                 .size(),
             1);
}

void TestDataExchangerProtocol::maskOfAnotherTransfer_data()
{
    QTest::addColumn<int>("uploadBlocks"); // 0: a download that timed out comes first
    QTest::addColumn<quint64>("stray");
    QTest::addColumn<bool>("strayAfterFirstBlock");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("whole"); // false: the download fails

    // A mask that starts at block 0, or names none, could be an announcement; one without block 0
    // could not. A stray announcement does harm when it differs from the device's own: mask 7
    // agrees with a download of 1400 bytes, which takes three blocks, but not with one of 100
    // bytes, which takes one.
    const quint64 one = maskOf({0});
    const quint64 three = maskOf({0, 1, 2});
    QTest::newRow("duplicated first mask of a finished one-block upload") << 1 << one << false << 1512 << false;
    QTest::newRow("duplicated last, empty mask of a finished upload") << 1 << quint64(0) << false << 1512 << false;
    QTest::newRow("duplicated mask of an upload half sent: announces nothing")
        << 2 << maskOf({1}) << false << 1512 << true;
    QTest::newRow("late announcement of a shorter timed-out download") << 0 << one << false << 1512 << false;
    QTest::newRow("late announcement of a longer timed-out download") << 0 << three << false << 100 << false;
    QTest::newRow("late announcement of a download as long") << 0 << three << false << 1400 << true;
    QTest::newRow("late announcement after the first block") << 0 << one << true << 1512 << false;
}

// A mask from another transfer (a copy of an upload's mask that the network
// delivered twice, or the late announcement of a command given up) reaches
// the engine while a download waits for its own announcement. The download
// must never be reported with data cut to the other transfer's blocks: it
// either ends whole or fails. A good download afterwards is whole.
void TestDataExchangerProtocol::maskOfAnotherTransfer()
{
    QFETCH(int, uploadBlocks);
    QFETCH(quint64, stray);
    QFETCH(bool, strayAfterFirstBlock);
    QFETCH(int, size);
    QFETCH(bool, whole);

    Fixture f;
    // The 4 bytes less keep the number of blocks as asked: 500 bytes take one and 1004 two, while
    // a full 504 would bring an empty second one.
    const DeviceCommand before = f.slow(uploadBlocks ? f.factory.submitPresetCmd(1, patternBytes(uploadBlocks * 504 - 4), 0, false)
                                                     : f.factory.retrievePresetCmd(1, 0, false));
    const DeviceCommand download = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    const DeviceCommand good = f.slow(f.factory.retrievePresetCmd(3, 0, false));
    f.protocol.queueCmd(before);
    f.protocol.queueCmd(download);
    f.protocol.queueCmd(good);

    if (uploadBlocks) {
        quint64 wanted = (quint64(1) << uploadBlocks) - 1;
        // wanted & (wanted - 1) clears the lowest set bit, which is the block the engine has just
        // sent: 3, 2, then 0.
        for (; wanted; wanted &= wanted - 1)
            f.protocol.processIncomingData(V1Datagram::blockTxResponse(wanted));
        f.protocol.processIncomingData(V1Datagram::blockTxResponse(0));
        f.protocol.processIncomingData(response(before));
        QCOMPARE(f.responses.size(), 1);
    } else {
        // maxResends time-outs are allowed for and the one after them gives the command up, hence
        // the <= in the loop.
        for (int i = 0; i <= AbstractDEProtocol::maxResends; ++i)
            f.protocol.onCmdTimeout();
        QCOMPARE(f.exchanger.timedOut, QList<DeviceCommand>{before});
    }
    // The download must be in flight before the stray mask comes, or the mask would meet the
    // earlier transfer and not the one under test.
    QCOMPARE(f.lastSent(), download.header()->bytes());

    const QByteArray data = patternBytes(size);
    // Rounded up, not size / 504 + 1 as for uploads: the device announces 1512 bytes as three
    // blocks, mask 7, with no empty fourth.
    const quint64 announced = (quint64(1) << ((size + blockSize - 1) / blockSize)) - 1;
    const auto deliverStray = [&] { f.protocol.processIncomingData(V1Datagram::blockTxResponse(stray)); };
    if (!strayAfterFirstBlock)
        deliverStray();
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(announced));
    f.serveDownload(download, data, strayAfterFirstBlock ? std::function<void()>(deliverStray) : nullptr);

    if (whole) {
        QCOMPARE(f.dataReportedFor(download), data);
    } else {
        QVERIFY2(f.dataReportedFor(download).isNull(),
                 qPrintable(QStringLiteral("reported with %1 of %2 bytes").arg(f.dataReportedFor(download).size()).arg(size)));
        QTRY_VERIFY(f.exchanger.timedOut.contains(download));
    }
    QCOMPARE(f.protocol.currentCmd(), good);

    const QByteArray goodData = patternBytes(1000);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    f.serveDownload(good, goodData);
    QCOMPARE(f.dataReportedFor(good), goodData);
    // One time-out for the earlier download where there was no upload, and one more where the
    // download under test was to fail.
    QCOMPARE(f.exchanger.timedOut.size(), (uploadBlocks ? 0 : 1) + (whole ? 0 : 1));
    QVERIFY(!f.protocol.isBusy());
}

namespace {

// What the caller of the engine gets for the download in flight.
enum Outcome {
    Whole, // its answer with the device's data
    Empty, // its answer with no data: the device announced nothing to send
    Fails, // a time-out, and never an answer
};

// Stand-ins in a row for the device's final answers, which carry sequence
// numbers known only once the commands are built.
const QByteArray answerToCurrent("<answer>");
const QByteArray answerToPrevious("<answer to the previous download>");

} // namespace

void TestDataExchangerProtocol::trafficOfAnotherTransfer_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams"); // after the download's request went out
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("logged"); // a message logged `times` times
    QTest::addColumn<int>("times");

    // The previous download (1000 bytes: blocks of 504 and 496) and the one
    // in flight (2100 bytes: four of 504 and one of 84), as the device sent
    // them; the network may deliver any of them again, late or twice.
    const QByteArray previous = patternBytes(1000, 1);
    // Seeds 1 and 2 make the bytes at the same place differ, so a block of one transfer put into
    // the other can be detected although index and length fit.
    const QByteArray current = patternBytes(2100, 2);
    const auto p = [&](int i) { return V1Datagram::blockData(i, previous.mid(i * blockSize, blockSize)); };
    const auto c = [&](int i) { return V1Datagram::blockData(i, current.mid(i * blockSize, blockSize)); };
    const QByteArray announcePrevious = V1Datagram::blockTxResponse(maskOf({0, 1}));
    const QByteArray announceCurrent = V1Datagram::blockTxResponse(maskOf({0, 1, 2, 3, 4}));
    const QByteArray announceNothing = V1Datagram::blockTxResponse(0);
    const QByteArray fromALongerTransfer = V1Datagram::blockData(5, patternBytes(504, 3));
    const QList<QByteArray> allOfCurrent{c(0), c(1), c(2), c(3), c(4)};
    const QString none;

    // The engine takes the foreign announcement of two blocks and fills them with one foreign and
    // one own block. That looks complete at 1008 bytes, so the second announcement, five blocks
    // against two, is the one sign of the mixture.
    QTest::newRow("previous announcement and block taken first, the device's announcement after them")
        << QList<QByteArray>{announcePrevious, p(0), announceCurrent, c(1), answerToCurrent} << int(Fails) << none << 0;
    // The bytes end up right here, but the engine cannot know which of the two announcements was
    // the device's, so it fails the download.
    QTest::newRow("shorter announcement after the first block")
        << QList<QByteArray>{announceCurrent, c(0), announcePrevious, c(1), c(2), c(3), c(4), answerToCurrent}
        << int(Fails) << none << 0;
    // A warning about an ignored packet does not mean it is forgotten: the contradicting mask
    // still spoils the finished download.
    QTest::newRow("previous announcement after the download was whole")
        << QList<QByteArray>{announceCurrent} + allOfCurrent + QList<QByteArray>{announcePrevious, answerToCurrent}
        << int(Fails) << QStringLiteral("Received BlockTxResponse from 127.0.0.5 in FinishedTransferState. Ignoring.") << 1;
    QTest::newRow("empty mask while receiving")
        << QList<QByteArray>{announceCurrent, c(0), announceNothing, c(1), c(2), c(3), c(4), answerToCurrent}
        << int(Fails) << QStringLiteral("Received BlockTxResponse from 127.0.0.5 in ReceivingTransferState. Ignoring.") << 1;
    // If the contradiction went unnoticed, the caller would get 1000 bytes of another download
    // where the device has nothing to send.
    QTest::newRow("empty download filled by the previous announcement and blocks before its own")
        << QList<QByteArray>{announcePrevious, p(0), p(1), announceNothing, answerToCurrent} << int(Fails) << none << 0;
    QTest::newRow("empty download, then a block of the previous one")
        << QList<QByteArray>{announceNothing, p(0), answerToCurrent} << int(Fails)
        << QStringLiteral("Received BlockData from 127.0.0.5 in FinishedTransferState. Ignoring.") << 1;
    // This row and the next try both orders, since keeping the first block or the last would each
    // be right in just one of them. A repeated index with other bytes fails the download either
    // way.
    QTest::newRow("previous block after the device's of its index: right length, other bytes")
        << QList<QByteArray>{announceCurrent, c(0), p(0), c(1), c(2), c(3), c(4), answerToCurrent} << int(Fails) << none << 0;
    QTest::newRow("previous block before the device's of its index")
        << QList<QByteArray>{announceCurrent, p(0), c(0), c(1), c(2), c(3), c(4), answerToCurrent} << int(Fails) << none << 0;
    QTest::newRow("previous block after the download was whole")
        << QList<QByteArray>{announceCurrent} + allOfCurrent + QList<QByteArray>{p(1), answerToCurrent} << int(Fails)
        << QStringLiteral("Received BlockData from 127.0.0.5 in FinishedTransferState. Ignoring.") << 1;
    QTest::newRow("block beyond the announced ones")
        << QList<QByteArray>{announceCurrent, c(0), fromALongerTransfer, c(1), c(2), c(3), c(4), answerToCurrent}
        << int(Fails) << none << 0;
    QTest::newRow("last block again, longer")
        << QList<QByteArray>{announceCurrent} + allOfCurrent
               + QList<QByteArray>{V1Datagram::blockData(4, current.mid(2016) + 'x'), answerToCurrent}
        << int(Fails) << none << 0;

    QTest::newRow("the device's traffic alone")
        << QList<QByteArray>{announceCurrent} + allOfCurrent + QList<QByteArray>{answerToCurrent} << int(Whole) << none << 0;
    // Identical copies do no harm. Just the second c(4) arrives after the transfer has finished,
    // so one warning is expected.
    QTest::newRow("every block twice")
        << QList<QByteArray>{announceCurrent, c(0), c(0), c(1), c(1), c(2), c(2), c(3), c(3), c(4), c(4), answerToCurrent}
        << int(Whole) << QStringLiteral("Received BlockData from 127.0.0.5 in FinishedTransferState. Ignoring.") << 1;
    // Three repeats, but two come while blocks are missing; the last one meets the finished state,
    // whose warning reads differently. So 2 is the number for the receiving state.
    QTest::newRow("the announcement again, while receiving and after")
        << QList<QByteArray>{announceCurrent, announceCurrent, c(0), announceCurrent, c(1), c(2), c(3), c(4),
                             announceCurrent, answerToCurrent}
        << int(Whole) << QStringLiteral("Received BlockTxResponse from 127.0.0.5 in ReceivingTransferState. Ignoring.") << 2;
    QTest::newRow("blocks out of order, some twice")
        << QList<QByteArray>{announceCurrent, c(3), c(0), c(4), c(3), c(2), c(1), c(0), answerToCurrent} << int(Whole)
        << none << 0;
    // A block ahead of the announcement is ignored and, unlike a foreign one that comes later, not
    // held against the download.
    QTest::newRow("previous block before the announcement")
        << QList<QByteArray>{p(0), announceCurrent} + allOfCurrent + QList<QByteArray>{answerToCurrent} << int(Whole)
        << QStringLiteral("Received BlockData from 127.0.0.5 in InitialTransferState. Ignoring.") << 1;
    // Blocks 1 and 2 without block 0 cannot be an announcement, so the mask is no contradiction,
    // though it too arrives while receiving.
    QTest::newRow("mask of an upload half sent: no announcement")
        << QList<QByteArray>{announceCurrent, c(0), V1Datagram::blockTxResponse(maskOf({1, 2})), c(1), c(2), c(3), c(4),
                             answerToCurrent}
        << int(Whole) << none << 0;
    QTest::newRow("previous answer, late")
        << QList<QByteArray>{answerToPrevious, announceCurrent} + allOfCurrent + QList<QByteArray>{answerToCurrent}
        << int(Whole) << none << 0;
    QTest::newRow("previous announcement and block after the answer")
        << QList<QByteArray>{announceCurrent} + allOfCurrent + QList<QByteArray>{answerToCurrent, announcePrevious, p(0)}
        << int(Whole) << QStringLiteral("Received BlockTxResponse, but no BlockTransfer going on here.") << 1;
    QTest::newRow("empty announcement twice")
        << QList<QByteArray>{announceNothing, announceNothing, answerToCurrent} << int(Empty)
        << QStringLiteral("Received BlockTxResponse from 127.0.0.5 in FinishedTransferState. Ignoring.") << 1;
}

// The engine, fed datagram by datagram while a download is in flight just
// after a good one: copies and late datagrams of the previous download, and
// of the download itself, arrive among the device's own. The download ends
// whole (or empty, as announced) only when everything it saw can be its own;
// otherwise it fails, and is never reported with another transfer's bytes.
// A good download afterwards is whole.
void TestDataExchangerProtocol::trafficOfAnotherTransfer()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(int, outcome);
    QFETCH(QString, logged);
    QFETCH(int, times);

    Fixture f;
    const DeviceCommand previous = f.slow(f.factory.retrievePresetCmd(1, 0, false));
    const DeviceCommand current = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    const DeviceCommand next = f.slow(f.factory.retrievePresetCmd(3, 0, false));
    f.protocol.queueCmd(previous);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    f.serveDownload(previous, patternBytes(1000, 1));
    QCOMPARE(f.dataReportedFor(previous), patternBytes(1000, 1));

    f.protocol.queueCmd(current);
    QCOMPARE(f.lastSent(), current.header()->bytes());
    LogCapture log;
    for (const QByteArray &datagram : datagrams) {
        if (datagram == answerToCurrent)
            f.protocol.processIncomingData(response(current));
        else if (datagram == answerToPrevious)
            f.protocol.processIncomingData(response(previous));
        else
            f.protocol.processIncomingData(datagram);
    }

    switch (Outcome(outcome)) {
    case Whole:
    case Empty:
        QVERIFY(f.reported(current));
        // For an empty download the expected array is null, which a missing answer would match as
        // well; reported() above excludes that.
        QCOMPARE(f.dataReportedFor(current), outcome == Whole ? patternBytes(2100, 2) : QByteArray());
        QVERIFY(f.exchanger.timedOut.isEmpty());
        QCOMPARE(log.lines().filter(QStringLiteral("cannot be trusted")).size(), 0);
        break;
    case Fails:
        QVERIFY2(!f.reported(current), qPrintable(QStringLiteral("reported with %1 bytes").arg(f.dataReportedFor(current).size())));
        QTRY_COMPARE(f.exchanger.timedOut, QList<DeviceCommand>{current});
        QVERIFY(!log.lines().filter(QStringLiteral("cannot be trusted")).isEmpty());
        break;
    }
    // count() on the list wants whole lines to be equal, unlike filter(), which looks for a part.
    // A row without text checks no message here.
    if (!logged.isEmpty())
        QCOMPARE(log.lines().count(logged), times);

    f.protocol.queueCmd(next);
    const QByteArray nextData = patternBytes(700, 4);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    f.serveDownload(next, nextData);
    QCOMPARE(f.dataReportedFor(next), nextData);
    QVERIFY(!f.protocol.isBusy());
}

// The device's final answer does not make a download whole: one that still
// lacks announced blocks fails instead of handing on what arrived.
void TestDataExchangerProtocol::answerBeforeTheLastBlockFails()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    f.protocol.queueCmd(command);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1, 2})));
    f.protocol.processIncomingData(V1Datagram::blockData(0, QByteArray(504, 'a')));
    LogCapture log;
    f.protocol.processIncomingData(response(command));
    QTRY_COMPARE(f.exchanger.timedOut, QList<DeviceCommand>{command});
    QVERIFY(f.responses.isEmpty());
    QCOMPARE(log.lines().filter(QStringLiteral("received 1 of its 3 announced blocks")).size(), 1);

    // A rejection is still the device's answer, with whatever arrived.
    const DeviceCommand rejected = f.slow(f.factory.retrievePresetCmd(3, 0, false));
    f.protocol.queueCmd(rejected);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    // 0xA000 has the response and error bits but not acceptance, so it ends the command as an
    // error although both blocks are missing.
    f.protocol.processIncomingData(response(rejected, 0xA000));
    QCOMPARE(f.responses.size(), 1);
    QVERIFY(f.responses.at(0).at(1).value<AbstractHeaderPtr>()->isError());
}

void TestDataExchangerProtocol::packetsInTheWrongState_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("warning");

    const QByteArray block = V1Datagram::blockData(0, QByteArray(4, 'x'));
    QTest::newRow("block before the announcement") << true << QList<QByteArray>() << block
                                                   << "Received BlockData from 127.0.0.5 in InitialTransferState. Ignoring.";
    QTest::newRow("block during an upload") << false << QList<QByteArray>() << block
                                            << "Received BlockData from 127.0.0.5 in SendingTransferState. Ignoring.";
    // Mask 1 announces one block and the four bytes fill it, so the same block again meets a
    // finished transfer.
    QTest::newRow("block after a download")
        << true << QList<QByteArray>{V1Datagram::blockTxResponse(1), block} << block
        << "Received BlockData from 127.0.0.5 in FinishedTransferState. Ignoring.";
    QTest::newRow("mask after an upload")
        << false << QList<QByteArray>{V1Datagram::blockTxResponse(0)} << V1Datagram::blockTxResponse(1)
        << "Received BlockTxResponse from 127.0.0.5 in FinishedTransferState. Ignoring.";
}

void TestDataExchangerProtocol::packetsInTheWrongState()
{
    QFETCH(bool, download);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, packet);
    QFETCH(QString, warning);

    Fixture f;
    f.protocol.queueCmd(f.slow(download ? f.factory.retrievePresetCmd(1, 0, false)
                                        : f.factory.submitPresetCmd(1, QByteArray(10, 'u'), 0, false)));
    for (const QByteArray &bytes : before)
        f.protocol.processIncomingData(bytes);
    // Snapshots taken after the preparation, so the checks below concern the one packet: it is
    // logged, but must neither change the buffer nor bring a reply.
    const QByteArray data = f.protocol.blockTransfer()->data();
    const int sent = f.exchanger.sent.size();
    LogCapture log;
    f.protocol.processIncomingData(packet);
    QCOMPARE(log.count(warning), 1);
    QCOMPARE(f.exchanger.sent.size(), sent);
    QCOMPARE(f.protocol.blockTransfer()->data(), data);
}

void TestDataExchangerProtocol::oversizedUploadIsRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    // The mask has 64 bits. 32255 bytes take 63 full blocks and one of 503; one byte more makes 64
    // full blocks and needs an empty 65th, so it is refused.
    QTest::newRow("32255 bytes go") << 32255 << true;
    QTest::newRow("32256 bytes are refused") << 32256 << false;
    QTest::newRow("65536 bytes are refused") << 65536 << false;
}

void TestDataExchangerProtocol::oversizedUploadIsRefused()
{
    QFETCH(int, size);
    QFETCH(bool, sent);

    Fixture f;
    LogCapture log;
    const DeviceCommand command = f.factory.submitPresetCmd(1, QByteArray(size, 'u'), 0, false);
    f.protocol.queueCmd(command);
    QCOMPARE(!f.exchanger.sent.isEmpty(), sent);
    if (!sent) {
        QCOMPARE(log.count(QStringLiteral("Upload of %1 bytes").arg(size)), 1);
        // A refused upload ends like an unanswered command, by a time-out report, but with nothing
        // sent.
        QTRY_COMPARE(f.exchanger.timedOut.size(), 1);
        QCOMPARE(f.exchanger.timedOut.first(), command);
    }
}

void TestDataExchangerProtocol::waitsByTheCommandsTimeouts()
{
    Fixture f;
    DeviceCommand command = f.factory.retrievePresetCmd(2, 0, false);
    // Two different waits, so the value shows which one is in use. The block wait applies once a
    // first block has arrived; before that, and again when the last block is in and the final
    // answer is due, the command wait counts.
    command.setCmdTimeout(30000);
    command.setBlockTimeout(40000);
    f.protocol.queueCmd(command);
    QCOMPARE(f.protocol.currentTimeout(), 30000);
    // The announcement is no progress yet.
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    QCOMPARE(f.protocol.currentTimeout(), 30000);
    f.protocol.processIncomingData(V1Datagram::blockData(0, QByteArray(504, 'a')));
    QCOMPARE(f.protocol.currentTimeout(), 40000);
    f.protocol.processIncomingData(V1Datagram::blockData(1, QByteArray(1, 'b')));
    QCOMPARE(f.protocol.currentTimeout(), 30000);
}

void TestDataExchangerProtocol::resendRepeatsTheLastPacket()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.submitPresetCmd(1, patternBytes(600), 0, false));
    f.protocol.queueCmd(command);
    // Nothing of the transfer went out yet: the command itself goes again.
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.sent, (QList<QByteArray>{command.header()->bytes(), command.header()->bytes()}));

    f.protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    const QByteArray block0 = f.lastSent();
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.sent.size(), 4);
    QCOMPARE(f.lastSent(), block0);
    // The command survives this second time-out since the mask; the third one gives it up.
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.timedOut.size(), 0);
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.timedOut, QList<DeviceCommand>{command});
}

void TestDataExchangerProtocol::dataOfAnotherCommandIsWithheld()
{
    Fixture f;
    const DeviceCommand command = f.slow(f.factory.retrievePresetCmd(2, 0, false));
    f.protocol.queueCmd(command);
    LogCapture log;
    QVERIFY(f.protocol.blockTransferData(quint16(command.seqNo())).isEmpty());
    QCOMPARE(log.count(QStringLiteral("Attempt to access blockTransferData, but block transfer isn't finished yet.")), 1);

    f.protocol.processIncomingData(V1Datagram::blockTxResponse(1));
    f.protocol.processIncomingData(V1Datagram::blockData(0, "abc"));
    // The texts speak of a checksum, but what differs here is the sequence number: one too high
    // withholds the finished data, the right one below yields them.
    QVERIFY(f.protocol.blockTransferData(quint16(command.seqNo() + 1)).isEmpty());
    QCOMPARE(log.count(QStringLiteral("BlockTransfer: Checksum mismatch")), 1);
    QCOMPARE(log.count(QStringLiteral("Attempt to access blockTranferData, but checksum doesn't match")), 1);
    QCOMPARE(f.protocol.blockTransferData(quint16(command.seqNo())), QByteArray("abc"));
}

void TestDataExchangerProtocol::plainCommandsAndTheirAnswers()
{
    Fixture f;
    const DeviceCommand query = f.slow(f.factory.activePresetIdCmd());
    const DeviceCommand recall = f.slow(f.factory.recallPresetCmd(5, 0, false));
    f.protocol.queueCmd(query);
    f.protocol.queueCmd(recall);
    QVERIFY(!f.protocol.blockTransfer());

    LogCapture log;
    f.protocol.processIncomingData(withCrc(command12(47, 1, QByteArray(6, '\xff'))));
    QCOMPARE(log.count(QStringLiteral("Received cmdHeader. Not supported.")), 1);
    QCOMPARE(log.count(QStringLiteral("Command size differs from the size of received data: 12 vs. 12")), 1);
    f.protocol.processIncomingData(QByteArray(5, 'z'));
    QCOMPARE(log.count(QStringLiteral("Failed to determine header type of received data. Ignoring block of size: 5")), 1);
    f.protocol.processIncomingData(V1Datagram::blockData(0, "stray"));
    QCOMPARE(log.count(QStringLiteral("Received BlockData, but no BlockTransfer going on here.")), 1);
    f.protocol.processIncomingData(V1Datagram::blockTxResponse(3));
    QCOMPARE(log.count(QStringLiteral("Received BlockTxResponse, but no BlockTransfer going on here.")), 1);
    QVERIFY(f.responses.isEmpty());

    // An answer to the other command waits; the own one ends the query.
    f.protocol.processIncomingData(response(recall));
    QVERIFY(f.responses.isEmpty());
    f.protocol.processIncomingData(response(query, 0xC000, QByteArray::fromHex("0501")) + "xx");
    QCOMPARE(log.count(QStringLiteral("Command size differs from the size of received data: 12 vs. 14")), 1);
    QCOMPARE(f.responses.size(), 1);
    const auto header = f.responses.at(0).at(1).value<AbstractHeaderPtr>();
    QCOMPARE(header->payload(), QByteArray::fromHex("0501"));
    QCOMPARE(header->uniqueId(), uniqueId);
    QCOMPARE(f.protocol.uniqueId(), uniqueId);
    // The early answer to the recall was not kept: the recall is sent now and waits for an answer
    // of its own.
    QCOMPARE(f.protocol.currentCmd(), recall);
    QCOMPARE(f.exchanger.sent.last(), recall.header()->bytes());
}

void TestDataExchangerProtocol::refusedPacketIsNotRemembered()
{
    // Reachable, but the socket refuses what is sent.
    struct RefusingExchanger : RecordingExchanger
    {
        bool transmit(AbstractDEProtocol *engine, const QByteArray &bytes) override
        {
            return refuse ? false : RecordingExchanger::transmit(engine, bytes);
        }
        bool refuse = false;
    } exchanger;
    DataExchangerProtocol protocol(&exchanger);
    protocol.disableConnectionSupervision();
    V1DeviceCommandFactory factory(address, 1);
    DeviceCommand command = factory.submitPresetCmd(1, patternBytes(1000), 0, false);
    command.setCmdTimeout(60000);
    protocol.queueCmd(command);
    protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({0, 1})));
    const QByteArray block0 = exchanger.sent.last();

    LogCapture log;
    exchanger.refuse = true;
    // The engine now tries block 1 and the exchanger refuses it. The repeat after the time-out
    // must therefore be block 0, the last packet that went out.
    protocol.processIncomingData(V1Datagram::blockTxResponse(maskOf({1})));
    QCOMPARE(log.count(QStringLiteral("sendData called while udpSocket unavailable.")), 1);
    exchanger.refuse = false;
    protocol.onCmdTimeout();
    QCOMPARE(exchanger.sent.last(), block0);
    // No Fixture destructor does this here, so the command in flight is ended by hand while the
    // exchanger still exists.
    protocol.failAllCmds();
}

QTEST_GUILESS_MAIN(TestDataExchangerProtocol)
#include "tst_dataexchangerprotocol.moc"
