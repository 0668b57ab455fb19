/*
 * Tests block transfers over the V2 protocol, with the test playing the device. A command enters
 * through queueCmd, what the engine sends is collected in the exchanger's `sent` list, and device
 * messages are handed straight to processIncomingData, while signal spies catch progress and
 * responses. In both directions the receiving side asks for blocks by number: the device during an
 * upload, the engine during a download. Every test has its own Fixture, so only the constant
 * `download` command is shared between them.
 */
#include "logcapture.h"
#include "recordingexchanger.h"
#include "v2dataexchangerprotocol.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

namespace {

// Builds the four bytes that open a block message or a block request: number, then count, both 16
// bits with the low byte first. blockHead(1, 3) is 01 00 03 00. Blocks count from 0, so a number
// equal to the count lies just past the last block.
QByteArray blockHead(int blockNo, int nBlocks)
{
    QByteArray head(4, '\0');
    qToLittleEndian(quint16(blockNo), head.data());
    qToLittleEndian(quint16(nBlocks), head.data() + 2);
    return head;
}

QByteArray uint32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Gives data in which lost or shifted bytes show up, as a run of zeros would not. Only the low
// byte of i * 7 + 3 is kept, so the sequence is 3, 10, 17 and so on and repeats after 256 bytes.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// A V2 engine on a recording exchanger that waits long enough for no
// time-out to interfere unless a test wants one.
struct Fixture
{
    Fixture()
        : protocol(&exchanger)
        , responses(&protocol, &AbstractDEProtocol::receivedResponse)
        , progress(&protocol, &AbstractDEProtocol::cmdProgressed)
    {
        protocol.disableConnectionSupervision();
        protocol.setBaseWaitTimeout(5000);
    }
    // Runs while all members still exist, so commands a test leaves unfinished are failed with the
    // exchanger and the spies in place.
    ~Fixture() { protocol.failAllCmds(); }

    // The third argument of receivedResponse is the answer's data. Index i must be below
    // responses.size(), so tests check the size first.
    QByteArray responseData(int i = 0) const { return responses.at(i).at(2).toByteArray(); }

    // The order of these members matters. They are constructed from top to bottom, the protocol
    // needs the exchanger's address and the spies need the protocol's; destruction runs the other
    // way, so nothing outlives what it points to.
    RecordingExchanger exchanger;
    V2DataExchangerProtocol protocol;
    QSignalSpy responses;
    QSignalSpy progress;
};

// REQ marks a command that asks for data, whereas upload() below uses BLS to announce data. The
// two have different sequence numbers, 0x40 and 0x41.
const DeviceCommand download = v2Command(6, {BasicHeader::EXP, BasicHeader::REQ}, 0x40, QByteArray::fromHex("00000300"));

DeviceCommand upload(const QByteArray &data)
{
    return v2Command(6, {BasicHeader::EXP, BasicHeader::BLS}, 0x41, QByteArray::fromHex("01000300"), data);
}

} // namespace

class TestV2DataExchangerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void uploadGoesBlockByBlock_data();
    void uploadGoesBlockByBlock();
    void downloadCollectsEachBlockOnce();
    void emptyDownloadFinishesAtOnce();
    void changedBlockCountIsFollowed();
    void waitMessagesSetTheWait_data();
    void waitMessagesSetTheWait();
    void shortBlockStartIsIgnored();
    void blockTrafficOfNoCommandInFlightIsIgnored();
    void blocksInTheWrongStateAreIgnored();
    void resendRepeatsTheLastBlock();
    void abort_data();
    void abort();
    void oversizedUploadIsGivenUpBeforeSending();
};

void TestV2DataExchangerProtocol::uploadGoesBlockByBlock_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("blockSizes");
    // The block count is the size divided by 512, rounded up, but at least 1: no data still takes
    // one empty block, and 1025 bytes take 512 + 512 + 1.
    QTest::newRow("empty: one empty block") << 0 << QList<int>{0};
    QTest::newRow("1 byte") << 1 << QList<int>{1};
    QTest::newRow("512 bytes") << 512 << QList<int>{512};
    QTest::newRow("1024 bytes: two blocks") << 1024 << QList<int>{512, 512};
    QTest::newRow("1025 bytes: the third has one byte") << 1025 << QList<int>{512, 512, 1};
}

void TestV2DataExchangerProtocol::uploadGoesBlockByBlock()
{
    QFETCH(int, size);
    QFETCH(QList<int>, blockSizes);

    Fixture f;
    const QByteArray data = patternBytes(size);
    const DeviceCommand command = upload(data);
    f.protocol.queueCmd(command);
    // Queueing sends the command's header alone, whose payload begins with the data size. No data
    // leaves before the device asks for a block.
    QCOMPARE(f.exchanger.sent, QList<QByteArray>{command.header()->bytes()});
    QCOMPARE(BasicHeader(f.exchanger.sent.at(0)).payload().left(4), uint32Bytes(quint32(size)));
    QCOMPARE(f.protocol.nBlocks(), blockSizes.size());

    const int n = blockSizes.size();
    QByteArray sentData;
    for (int k = 0; k < n; ++k) {
        f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(k, n)));
        // The command itself plus blocks 0 to k have gone out by now, which makes k + 2 messages.
        QCOMPARE(f.exchanger.sent.size(), k + 2);
        const BasicHeader block = f.exchanger.lastSent();
        QCOMPARE(block.flags(), quint16(1 << BasicHeader::RES | 1 << BasicHeader::EXP | 1 << BasicHeader::BLO));
        QCOMPARE(block.seqNo(), quint16(0x41));
        QCOMPARE(block.payload().left(4), blockHead(k, n));
        QCOMPARE(block.payload().size() - 4, blockSizes.at(k));
        sentData += block.payload().mid(4);
        // Progress counts the blocks before the requested one, since asking for block k shows that
        // the earlier ones arrived. With three blocks it reads 0, 1/3, 2/3 and, after the request
        // for block 3, 1.
        QCOMPARE(f.progress.last().at(1).toDouble(), double(k) / n);
    }
    QCOMPARE(sentData, data);
    // The device asks for block n: everything is out; its final answer ends the command.
    f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(n, n)));
    QCOMPARE(f.exchanger.sent.size(), n + 1);
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0);
    QCOMPARE(f.responses.size(), 0);
    f.protocol.processIncomingData(v2Answer(command, {}));
    QCOMPARE(f.responses.size(), 1);
    QVERIFY(f.responseData().isEmpty());
    QVERIFY(f.protocol.isIdle());
}

void TestV2DataExchangerProtocol::downloadCollectsEachBlockOnce()
{
    Fixture f;
    const QByteArray data = patternBytes(1100);
    f.protocol.queueCmd(download);
    // The device announces 1100 bytes, which makes three blocks of 512, 512 and 76 bytes. The
    // engine's first request still gives the count as 0xFFFF, and from then on it uses the count
    // found in the device's blocks.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(1100)));
    QCOMPARE(f.exchanger.lastSent().payload(), blockHead(0, 0xFFFF));
    QVERIFY(f.exchanger.lastSent().flag(BasicHeader::EXP));
    QVERIFY(f.protocol.isTransferring());

    // Plays the device sending block k of 3. mid() stops at the end of the data, so block 2
    // carries only 76 bytes.
    auto sendBlock = [&](int k) {
        f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO},
                                                blockHead(k, 3) + data.mid(k * 512, 512)));
    };
    sendBlock(0);
    QCOMPARE(f.exchanger.lastSent().payload(), blockHead(1, 3));
    // The same block again: the same request again, nothing appended.
    LogCapture log;
    sendBlock(0);
    // Four messages so far: the command, the request for block 0 and the request for block 1
    // twice. Repeating the request lets the device move on if the first one got lost.
    QCOMPARE(f.exchanger.sent.size(), 4);
    QCOMPARE(f.exchanger.lastSent().payload(), blockHead(1, 3));
    QCOMPARE(log.count(QStringLiteral("Received tBlock from 0x1234 indexed as blockNo 0 , but I need blockNo 1 . Repeating request.")), 1);
    sendBlock(1);
    QVERIFY(f.exchanger.lastSent().flag(BasicHeader::EXP));
    QCOMPARE(f.responses.size(), 0);
    sendBlock(2);
    // The final request goes without EXP, and the block itself is the answer.
    const BasicHeader finalRequest = f.exchanger.lastSent();
    QCOMPARE(finalRequest.payload(), blockHead(3, 3));
    QVERIFY(!finalRequest.flag(BasicHeader::EXP));
    QVERIFY(finalRequest.flag(BasicHeader::RES) && finalRequest.flag(BasicHeader::BLO) && finalRequest.flag(BasicHeader::REQ));
    QCOMPARE(f.responses.size(), 1);
    QCOMPARE(f.responseData(), data);
    QCOMPARE(f.progress.last().at(1).toDouble(), 1.0);
    QVERIFY(f.protocol.isIdle());
}

void TestV2DataExchangerProtocol::emptyDownloadFinishesAtOnce()
{
    Fixture f;
    f.protocol.queueCmd(download);
    // A size of 0 leaves nothing to fetch, so the engine sends the final request 0 of 0 straight
    // away and reports an empty response without waiting for a block.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(0)));
    const BasicHeader request = f.exchanger.lastSent();
    QCOMPARE(request.payload(), blockHead(0, 0));
    QVERIFY(!request.flag(BasicHeader::EXP));
    QCOMPARE(f.responses.size(), 1);
    QVERIFY(f.responseData().isEmpty());
    QVERIFY(!f.protocol.isBusy());
}

void TestV2DataExchangerProtocol::changedBlockCountIsFollowed()
{
    Fixture f;
    f.protocol.queueCmd(download);
    // 1024 bytes make two blocks, so block 1 would be the last one. The device then sends it with
    // a count of 3, and the engine has to ask for block 2 instead of ending the download 1 byte
    // short.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(1024)));
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(0, 2) + QByteArray(512, 'a')));
    LogCapture log;
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(1, 3) + QByteArray(512, 'b')));
    QCOMPARE(log.count(QStringLiteral("nBlocks changed during block transfer from 0x1234 : 2 -> 3")), 1);
    QCOMPARE(f.exchanger.lastSent().payload(), blockHead(2, 3));
    // This block comes without EXP. It must still be taken as a block and complete the data, 512 +
    // 512 + 1 bytes.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::BLO}, blockHead(2, 3) + "c"));
    QCOMPARE(f.responses.size(), 1);
    QCOMPARE(f.responseData(), QByteArray(512, 'a') + QByteArray(512, 'b') + "c");
}

void TestV2DataExchangerProtocol::waitMessagesSetTheWait_data()
{
    QTest::addColumn<QByteArray>("waitPayload");
    QTest::addColumn<int>("timeout");
    // The last two bytes hold the wait in units of 10 ms, low byte first: 2c 01 is 300, so 3000
    // ms. The message counts only if the first byte is 0 and all four bytes are there; otherwise
    // the fixture's 5000 ms stay in force.
    QTest::newRow("300 x 10 ms") << QByteArray::fromHex("00002c01") << 3000;
    QTest::newRow("flag byte set: ignored") << QByteArray::fromHex("01002c01") << 5000;
    QTest::newRow("too short: ignored") << QByteArray::fromHex("0000") << 5000;
}

void TestV2DataExchangerProtocol::waitMessagesSetTheWait()
{
    QFETCH(QByteArray, waitPayload);
    QFETCH(int, timeout);

    Fixture f;
    f.protocol.queueCmd(download);
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::WAI}, waitPayload));
    QCOMPARE(f.protocol.currentTimeout(), timeout);
    // An accepted wait message is also reported as progress, an ignored one is not. Neither may
    // end the command.
    QCOMPARE(f.progress.size(), timeout == 3000 ? 1 : 0);
    QCOMPARE(f.responses.size(), 0);
    QVERIFY(f.protocol.isBusy());
    // The next message that is no wait message brings the wait back.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(10)));
    QCOMPARE(f.protocol.currentTimeout(), 5000);
}

void TestV2DataExchangerProtocol::shortBlockStartIsIgnored()
{
    Fixture f;
    f.protocol.queueCmd(download);
    // Must come before the call that logs the message. It also makes the test fail if the warning
    // never appears.
    QTest::ignoreMessage(QtWarningMsg, "Received StartBlockTx (BLS) too short for its size: 2 bytes. Ignoring.");
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, QByteArray(2, '\0')));
    QCOMPARE(f.exchanger.sent.size(), 1);
    // The two states are separate: isIdle() is about the block transfer, isBusy() about the
    // command. No transfer has started, yet the command is still waiting for an answer.
    QVERIFY(f.protocol.isIdle());
    QVERIFY(f.protocol.isBusy());
}

void TestV2DataExchangerProtocol::blockTrafficOfNoCommandInFlightIsIgnored()
{
    Fixture f;
    // A late block start for a command that has ended.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(100)));
    QVERIFY(f.exchanger.sent.isEmpty());
    QVERIFY(f.protocol.isIdle());

    // While another command is in flight, the other command's block start
    // must not start a transfer for it.
    const DeviceCommand other = v2Command(3, {BasicHeader::EXP, BasicHeader::REQ}, 0x99);
    f.protocol.queueCmd(other);
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(100)));
    QCOMPARE(f.exchanger.sent.size(), 1);
    QVERIFY(f.protocol.isIdle());
    // Its own goes.
    f.protocol.processIncomingData(v2Answer(other, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(3)));
    QCOMPARE(f.exchanger.sent.size(), 2);
    QCOMPARE(f.exchanger.lastSent().seqNo(), quint16(0x99));
    QVERIFY(f.protocol.isTransferring());
}

void TestV2DataExchangerProtocol::blocksInTheWrongStateAreIgnored()
{
    Fixture f;
    f.protocol.queueCmd(download);
    // No block start has been accepted yet, so the log shows the id 0xffffffff. After the start
    // below, the warning shows 0x1234.
    QTest::ignoreMessage(QtWarningMsg, "Received BlockData from 0xffffffff in NoTransferState. Ignoring.");
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(0, 1) + "x"));
    QCOMPARE(f.exchanger.sent.size(), 1);

    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(1)));
    QTest::ignoreMessage(QtWarningMsg, "Received StartBlockTx (BLS), but transfer is already in progress. Ignoring packet.");
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(1)));
    QTest::ignoreMessage(QtWarningMsg, "tBlock Request missing in message from 0x1234");
    // Two bytes cannot hold the four-byte block head. The message is dropped without a new
    // request, and the transfer must survive it: the proper block below still completes the
    // download.
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO}, "xy"));
    QCOMPARE(f.exchanger.sent.size(), 2);
    f.protocol.processIncomingData(v2Answer(download, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(0, 1) + "x"));
    QCOMPARE(f.responses.size(), 1);
    QCOMPARE(f.responseData(), QByteArray("x"));
}

void TestV2DataExchangerProtocol::resendRepeatsTheLastBlock()
{
    Fixture f;
    const QByteArray data = patternBytes(600);
    const DeviceCommand command = upload(data);
    f.protocol.queueCmd(command);
    // Before the device's first request: block 0xFFFF without data, not the command again.
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.sent.size(), 2);
    QCOMPARE(f.exchanger.lastSent().payload(), blockHead(0xFFFF, 2));
    f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(0, 2)));
    QCOMPARE(f.exchanger.sent.size(), 3);
    const QByteArray block0 = f.exchanger.sent.last();
    f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.sent.size(), 4);
    QCOMPARE(f.exchanger.sent.last(), block0);
    // A request out of turn is ignored.
    f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(5, 2)));
    QCOMPARE(f.exchanger.sent.size(), 4);
    // The first two of these time-outs send block 0 again and the third gives the command up. With
    // the first sending and the resend above, that makes 1 + 1 + 2 = 4 copies.
    for (int i = 0; i < 3; ++i)
        f.protocol.onCmdTimeout();
    QCOMPARE(f.exchanger.timedOut, QList<DeviceCommand>{command});
    QCOMPARE(f.exchanger.sent.count(command.header()->bytes()), 1);
    // Sent once and resent three times.
    QCOMPARE(f.exchanger.sent.count(block0), 4);
}

void TestV2DataExchangerProtocol::abort_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("aborted");
    QTest::newRow("download under way") << QStringLiteral("receiving") << true;
    QTest::newRow("upload before its last block") << QStringLiteral("sending") << true;
    // Once the last block is out there is nothing left to stop, so cancelling has no effect and
    // the command goes on waiting for its final answer. The same holds for a command that never
    // started a transfer.
    QTest::newRow("upload after its last block") << QStringLiteral("sent") << false;
    QTest::newRow("command without transfer") << QStringLiteral("plain") << false;
}

void TestV2DataExchangerProtocol::abort()
{
    QFETCH(QString, situation);
    QFETCH(bool, aborted);

    Fixture f;
    DeviceCommand command = download;
    if (situation == QLatin1String("receiving")) {
        f.protocol.queueCmd(command);
        f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLS}, uint32Bytes(2000)));
    } else if (situation == QLatin1String("plain")) {
        f.protocol.queueCmd(command);
    } else {
        // 1000 bytes make two blocks. After the request for block 0 one is still to come, so the
        // upload can be cancelled; the "sent" case has the device fetch block 1 too.
        command = upload(patternBytes(1000));
        f.protocol.queueCmd(command);
        f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(0, 2)));
        if (situation == QLatin1String("sent"))
            f.protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP, BasicHeader::BLO}, blockHead(1, 2)));
    }
    const int sentBefore = f.exchanger.sent.size();
    f.protocol.cancelCmd(command);
    // Cancelling a running transfer frees the engine at once, without waiting for the device to
    // confirm.
    QCOMPARE(f.protocol.isBusy(), !aborted);
    if (aborted) {
        // A cancel request: the command's header with only RES.
        const BasicHeader cancel = f.exchanger.lastSent();
        QCOMPARE(f.exchanger.sent.size(), sentBefore + 1);
        QCOMPARE(cancel.bytes().size(), BasicHeader::headerSize);
        QCOMPARE(cancel.flags(), quint16(1 << BasicHeader::RES));
        QCOMPARE(cancel.seqNo(), quint16(command.seqNo()));
        QCOMPARE(cancel.msgType(), 6);
        QVERIFY(f.protocol.isIdle());
    } else {
        QCOMPARE(f.exchanger.sent.size(), sentBefore);
        // The command still waits for its answer.
        f.protocol.processIncomingData(v2Answer(command, {}));
        QCOMPARE(f.responses.size(), 1);
    }
    // A cancelled command must not be reported as timed out.
    QVERIFY(f.exchanger.timedOut.isEmpty());
}

void TestV2DataExchangerProtocol::oversizedUploadIsGivenUpBeforeSending()
{
    Fixture f;
    // 65535 blocks would need the block count that means "unknown".
    const DeviceCommand command = upload(QByteArray(V2DataExchangerProtocol::maxBlocks * BasicHeader::blockSize + 1, 'z'));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Upload of 33553409 bytes needs 65535 blocks")));
    f.protocol.queueCmd(command);
    // QTRY_COMPARE keeps the event loop running until the value matches, so the report may arrive
    // after queueCmd has returned.
    QTRY_COMPARE(f.exchanger.timedOut.size(), 1);
    QVERIFY(f.exchanger.sent.isEmpty());

    // The largest that fits goes.
    const DeviceCommand largest = upload(QByteArray(V2DataExchangerProtocol::maxBlocks * BasicHeader::blockSize, 'z'));
    f.protocol.queueCmd(largest);
    QCOMPARE(f.exchanger.sent.size(), 1);
    QCOMPARE(f.protocol.nBlocks(), 65534);
}

QTEST_GUILESS_MAIN(TestV2DataExchangerProtocol)
#include "tst_v2dataexchangerprotocol.moc"
