#include "logcapture.h"
#include "orvpeer.h"
#include "slipdataexchanger.h"
#include "v2dataexchangerprotocol.h"
#include "v2messages.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

namespace {

// The serial transport on one pty, with the Python peer on the other side.
struct Link
{
    explicit Link(const QStringList &peerArguments = QStringList(), int baseWait = 100)
        : peer(peerArguments)
        , responses(&exchanger, &DeviceCommunicator::receivedResponse)
        , timedOut(&exchanger, &DeviceCommunicator::cmdTimedOut)
        , progressed(&exchanger, &DeviceCommunicator::cmdProgressed)
        , nonResponses(&exchanger, &DeviceCommunicator::receivedNonResponse)
        , busyChanged(&exchanger, &SlipDataExchanger::portBusyChanged)
    {
        started = peer.start();
        address = DeviceAddress(peer.port());
        exchanger.setBaseWaitTimeout(baseWait);
    }

    DeviceCommand command(quint8 type, std::initializer_list<int> flags, const QByteArray &arguments = QByteArray(4, '\0'),
                          const QByteArray &blockData = QByteArray())
    {
        return v2Command(type, flags, nextSeqNo++, arguments, blockData, 0, address);
    }
    // An answer of the device to the given command, and its data.
    BasicHeader answer(int i) const
    {
        return BasicHeader(responses.at(i).at(1).value<AbstractHeaderPtr>()->bytes());
    }
    QByteArray data(int i) const { return responses.at(i).at(2).toByteArray(); }
    DeviceCommand answered(int i) const { return responses.at(i).at(0).value<DeviceCommand>(); }

    OrvPeer peer;
    bool started = false;
    DeviceAddress address;
    SlipDataExchanger exchanger;
    QSignalSpy responses;
    QSignalSpy timedOut;
    QSignalSpy progressed;
    QSignalSpy nonResponses;
    QSignalSpy busyChanged;
    quint16 nextSeqNo = 5000;
};

constexpr quint8 deviceDataType = 2;
constexpr quint8 presetListType = 3;
constexpr quint8 presetTransferType = 6;
constexpr quint8 pulseType = 9;
const std::initializer_list<int> request = {BasicHeader::EXP, BasicHeader::REQ};
const std::initializer_list<int> plain = {BasicHeader::EXP};
const std::initializer_list<int> blockStart = {BasicHeader::EXP, BasicHeader::BLS};

// A preset position as the transfer command carries it: flag, 0, slot, 0.
QByteArray position(int slot, bool flag)
{
    return QByteArray::fromHex(flag ? "01" : "00") + QByteArray(1, '\0') + QByteArray(1, char(slot)) + QByteArray(1, '\0');
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    // Every image carries both bytes that SLIP must escape.
    if (size >= 2) {
        bytes[0] = char(0xC0);
        bytes[size - 1] = char(0xDB);
    }
    return bytes;
}

// The contents the peer gives a preset of --preset SLOT:FLAG:SIZE.
// The waits the engine ended, in ms, from its "... timed out after N ms."
// lines: what it waited for, whatever a loaded machine adds to the clock.
QVector<int> endedWaits(const QStringList &lines)
{
    static const QRegularExpression ended(QStringLiteral(" timed out after (\\d+) ms\\.$"));
    QVector<int> waits;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = ended.match(line);
        if (match.hasMatch())
            waits << match.captured(1).toInt();
    }
    return waits;
}

QByteArray peerPattern(int size, int slot)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + slot) & 0xFF);
    return bytes;
}

} // namespace

class TestSlipDataExchanger : public QObject
{
    Q_OBJECT

private slots:
    void deviceDataArrivesByBlockTransfer();
    void presetsGoUpAndComeBack_data();
    void presetsGoUpAndComeBack();
    void repeatedBlocksAreTakenOnce();
    void waitMessages_data();
    void waitMessages();
    void resendsAndGivingUp_data();
    void resendsAndGivingUp();
    void silentDeviceFailsInAboutTwoSeconds();
    void framesInPiecesOrGlued_data();
    void framesInPiecesOrGlued();
    void rejections_data();
    void rejections();
    void pingAnswerIsNoAnswer();
    void changedUniqueIdDropsThePort();
    void portLostMidCommand_data();
    void portLostMidCommand();
    void twoCommandsShareOneEngine();
    void cancelStopsADownload();
    void unopenablePortFailsAtOnce();
};

void TestSlipDataExchanger::deviceDataArrivesByBlockTransfer()
{
    Link link({QStringLiteral("--name"), QStringLiteral("Stage left")});
    QVERIFY(link.started);
    const DeviceCommand command = link.command(deviceDataType, request);
    // As requests do: a queued call in, and the answer through a queued connection.
    AbstractHeaderPtr queuedHeader;
    connect(&link.exchanger, &DeviceCommunicator::receivedResponse, &link.exchanger,
            [&](const DeviceCommand &, const AbstractHeaderPtr &header, const QByteArray &) { queuedHeader = header; },
            Qt::QueuedConnection);
    QVERIFY(QMetaObject::invokeMethod(&link.exchanger, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, command)));
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));
    QTRY_VERIFY(link.exchanger.isBusy(link.peer.port()) || !link.responses.isEmpty());
    QTRY_COMPARE(link.responses.size(), 1);
    QTRY_VERIFY(queuedHeader);
    QCOMPARE(queuedHeader->seqNo(), quint16(command.seqNo()));
    QCOMPARE(link.answered(0), command);
    QCOMPARE(link.answer(0).uniqueId(), 0x0BADC0DEu);
    const QByteArray data = link.data(0);
    QCOMPARE(data.size(), 2 + 68 + 60);
    QCOMPARE(data.mid(2 + 33, 11), QByteArray("Stage left\0", 11));
    QCOMPARE(qFromLittleEndian<quint16>(data.constData() + 2), quint16(0x84));
    QCOMPARE(data.mid(2 + 68, 2), QByteArray::fromHex("0104"));
    QVERIFY(link.timedOut.isEmpty());
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));
    // Busy when the command went in, maybe idle after the answer.
    QVERIFY(link.busyChanged.size() >= 2);
    QCOMPARE(link.busyChanged.at(0).at(0).value<SerialPortInfo>(), link.peer.port());
}

void TestSlipDataExchanger::presetsGoUpAndComeBack_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("1 byte") << 1;
    QTest::newRow("511 bytes") << 511;
    QTest::newRow("512 bytes") << 512;
    QTest::newRow("513 bytes") << 513;
    QTest::newRow("1025 bytes") << 1025;
    QTest::newRow("5000 bytes") << 5000;
}

void TestSlipDataExchanger::presetsGoUpAndComeBack()
{
    QFETCH(int, size);

    Link link({}, 500);
    QVERIFY(link.started);
    const QByteArray image = randomBytes(size, quint32(size) + 1);
    const DeviceCommand upload = link.command(presetTransferType, blockStart, position(3, true), image);
    link.exchanger.queueCmd(upload);
    QTRY_COMPARE(link.responses.size(), 1);
    QCOMPARE(link.answered(0), upload);
    QVERIFY(!link.answer(0).isError());
    QVERIFY(link.data(0).isEmpty());
    QCOMPARE(link.peer.events(QStringLiteral("stored")),
             QStringList{QStringLiteral("slot=3 flag=1 size=%1").arg(size)});
    // Progress rises to the whole.
    QVERIFY(!link.progressed.isEmpty());
    double last = 0;
    for (const QList<QVariant> &step : qAsConst(link.progressed)) {
        QVERIFY(step.at(1).toDouble() >= last);
        last = step.at(1).toDouble();
    }
    QCOMPARE(last, 1.0);

    link.progressed.clear();
    const DeviceCommand download = link.command(presetTransferType, request, position(3, true));
    link.exchanger.queueCmd(download);
    QTRY_COMPARE(link.responses.size(), 2);
    QCOMPARE(link.answered(1), download);
    QCOMPARE(link.data(1).size(), size);
    QCOMPARE(link.data(1), image);
    QVERIFY(link.timedOut.isEmpty());
}

void TestSlipDataExchanger::repeatedBlocksAreTakenOnce()
{
    Link link({QStringLiteral("--repeat-blocks"), QStringLiteral("--preset"), QStringLiteral("1:0:3000")}, 500);
    QVERIFY(link.started);
    link.exchanger.queueCmd(link.command(presetTransferType, request, position(1, false)));
    QTRY_COMPARE(link.responses.size(), 1);
    QCOMPARE(link.data(0), peerPattern(3000, 1));
    QVERIFY(link.timedOut.isEmpty());
}

void TestSlipDataExchanger::waitMessages_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<bool>("answered");
    // The waits are 100 ms, so four of them end before the answer comes.
    QTest::newRow("a wait of 600 ms covers an answer after 500 ms")
        << QStringList{QStringLiteral("--wait"), QStringLiteral("60"), QStringLiteral("--delay"), QStringLiteral("500")} << true;
    QTest::newRow("without a wait the same answer is too late")
        << QStringList{QStringLiteral("--delay"), QStringLiteral("500")} << false;
}

void TestSlipDataExchanger::waitMessages()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(bool, answered);

    Link link(peerArguments);
    QVERIFY(link.started);
    link.exchanger.queueCmd(link.command(pulseType, plain));
    QTRY_COMPARE(link.responses.size() + link.timedOut.size(), 1);
    QCOMPARE(link.responses.size(), answered ? 1 : 0);
    // A wait message is progress, not an answer.
    QCOMPARE(link.progressed.size(), answered ? 1 : 0);
    // Late answers of the given-up command reach nobody.
    QTest::qWait(700);
    QCOMPARE(link.responses.size(), answered ? 1 : 0);
}

void TestSlipDataExchanger::resendsAndGivingUp_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("log");

    const auto args = [](const char *option, const char *count) {
        return QStringList{QLatin1String(option), QLatin1String(count)};
    };
    QTest::newRow("first command lost") << args("--drop", "1") << true << QString();
    QTest::newRow("answer after the third resend") << args("--drop", "3") << true << QString();
    QTest::newRow("one bad checksum") << args("--bad-checksum", "1") << true << QStringLiteral("Bad UDP checksum (");
    QTest::newRow("one frame to another port") << args("--wrong-port", "1") << true << QStringLiteral("Ignoring packet on port 5003");
    QTest::newRow("one wrong length") << args("--wrong-length", "1") << true
                                      << QStringLiteral("Ignoring packet with wrong length header:");
    QTest::newRow("all commands lost") << args("--drop", "99") << false << QString();
    QTest::newRow("every checksum bad") << args("--bad-checksum", "99") << false << QStringLiteral("Bad UDP checksum (");
    QTest::newRow("every frame to another port") << args("--wrong-port", "99") << false
                                                 << QStringLiteral("Ignoring packet on port 5003");
    QTest::newRow("every length wrong") << args("--wrong-length", "99") << false
                                        << QStringLiteral("Ignoring packet with wrong length header:");
    QTest::newRow("silent") << QStringList{QStringLiteral("--silent")} << false << QString();
}

void TestSlipDataExchanger::resendsAndGivingUp()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(bool, answered);
    QFETCH(QString, log);

    Link link(peerArguments);
    QVERIFY(link.started);
    LogCapture capture;
    const DeviceCommand command = link.command(pulseType, plain, QByteArray::fromHex("0000581b32000000"));
    QElapsedTimer clock;
    clock.start();
    link.exchanger.queueCmd(command);
    QTRY_COMPARE(link.responses.size() + link.timedOut.size(), 1);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(link.responses.size(), answered ? 1 : 0);
    if (!answered) {
        QCOMPARE(link.timedOut.at(0).at(0).value<DeviceCommand>(), command);
        // Four waits of 100 ms; the clock bounds them only from below, as a
        // loaded machine fires timers late.
        QCOMPARE(endedWaits(capture.lines()), (QVector<int>{100, 100, 100, 100}));
        QVERIFY2(elapsed >= 370, qPrintable(QString::number(elapsed)));
        QCOMPARE(capture.count(QStringLiteral("Resend: try #")), 3);
        QTRY_VERIFY(!link.exchanger.isBusy(link.peer.port()));
        QCOMPARE(link.busyChanged.last().at(0).value<SerialPortInfo>(), link.peer.port());
    } else {
        QCOMPARE(link.answered(0), command);
        QCOMPARE(link.peer.events(QStringLiteral("pulse")), QStringList{QStringLiteral("timeout=7000 period=50")});
    }
    if (!log.isEmpty())
        QVERIFY2(capture.count(log) >= 1, qPrintable(capture.lines().join(QLatin1Char('\n'))));
    // Nothing more comes for the command.
    QTest::qWait(150);
    QCOMPARE(link.responses.size() + link.timedOut.size(), 1);
}

void TestSlipDataExchanger::silentDeviceFailsInAboutTwoSeconds()
{
    Link link({QStringLiteral("--silent")}, V2DataExchangerProtocol::defaultWaitTimeout);
    QVERIFY(link.started);
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    link.exchanger.queueCmd(link.command(deviceDataType, request));
    QTRY_COMPARE_WITH_TIMEOUT(link.timedOut.size(), 1, 10000);
    // Four waits of 500 ms; coarse timers may end each a little early.
    QCOMPARE(endedWaits(log.lines()), (QVector<int>{500, 500, 500, 500}));
    QVERIFY2(clock.elapsed() >= 1850, qPrintable(QString::number(clock.elapsed())));
}

void TestSlipDataExchanger::framesInPiecesOrGlued_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("one byte at a time") << QStringLiteral("--split");
    QTest::newRow("glued behind unasked messages") << QStringLiteral("--glue");
}

void TestSlipDataExchanger::framesInPiecesOrGlued()
{
    QFETCH(QString, option);

    Link link({option, QStringLiteral("--preset"), QStringLiteral("0:0:1500")}, 500);
    QVERIFY(link.started);
    link.exchanger.queueCmd(link.command(deviceDataType, request));
    link.exchanger.queueCmd(link.command(presetTransferType, request, position(0, false)));
    QTRY_COMPARE_WITH_TIMEOUT(link.responses.size(), 2, 10000);
    QCOMPARE(link.data(0).size(), 130);
    QCOMPARE(link.data(1), peerPattern(1500, 0));
    QVERIFY(link.timedOut.isEmpty());
    if (option == QLatin1String("--glue")) {
        // Monitoring messages come without RES and go around the engine.
        QVERIFY(link.nonResponses.size() >= 2);
        const BasicHeader unasked = link.nonResponses.at(0).at(0).value<BasicHeader>();
        QCOMPARE(unasked.msgType(), 10);
        QVERIFY(!unasked.flag(BasicHeader::RES));
    } else {
        QVERIFY(link.nonResponses.isEmpty());
    }
}

void TestSlipDataExchanger::rejections_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("blockStart");
    QTest::addColumn<QByteArray>("arguments");
    QTest::addColumn<quint32>("errorCode");

    QTest::newRow("upload refused as busy") << QStringList{QStringLiteral("--reject"), QStringLiteral("6:3")}
                                            << int(presetTransferType) << true << position(2, false) << quint32(3);
    QTest::newRow("reordering is not supported") << QStringList{} << int(presetListType) << false
                                                 << QByteArray::fromHex("01000000020100") << quint32(1);
    QTest::newRow("unknown message type") << QStringList{} << 0x33 << false << QByteArray::fromHex("0700000000")
                                          << quint32(7);
}

void TestSlipDataExchanger::rejections()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(int, type);
    QFETCH(bool, blockStart);
    QFETCH(QByteArray, arguments);
    QFETCH(quint32, errorCode);

    Link link(peerArguments);
    QVERIFY(link.started);
    const DeviceCommand command = blockStart ? link.command(quint8(type), {BasicHeader::EXP, BasicHeader::BLS}, arguments, "image")
                                             : link.command(quint8(type), plain, arguments);
    if (blockStart) {
        // The refusal still carries the command's BLS flag.
        QTest::ignoreMessage(QtWarningMsg, "Received StartBlockTx (BLS), but transfer is already in progress. Ignoring packet.");
    }
    link.exchanger.queueCmd(command);
    QTRY_COMPARE(link.responses.size(), 1);
    QVERIFY(link.answer(0).isError());
    QCOMPARE(link.answer(0).errorCode(), errorCode);
    QVERIFY(link.timedOut.isEmpty());
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));
}

void TestSlipDataExchanger::pingAnswerIsNoAnswer()
{
    Link link;
    QVERIFY(link.started);
    // The device answers a ping with type 0: a sign of life, never the answer to a command.
    link.exchanger.queueCmd(link.command(0, request));
    QTRY_COMPARE(link.timedOut.size(), 1);
    QVERIFY(link.responses.isEmpty());
    QCOMPARE(link.peer.events(QStringLiteral("command")).size(), 1);
    QCOMPARE(link.peer.events(QStringLiteral("repeat")).size(), 3);
}

void TestSlipDataExchanger::changedUniqueIdDropsThePort()
{
    Link link({QStringLiteral("--change-uid-after"), QStringLiteral("1")}, 2000);
    QVERIFY(link.started);
    const DeviceCommand first = link.command(pulseType, plain);
    const DeviceCommand second = link.command(pulseType, plain);
    const DeviceCommand third = link.command(deviceDataType, request);
    link.exchanger.queueCmd(first);
    QTRY_COMPARE(link.responses.size(), 1);
    QCOMPARE(link.answer(0).uniqueId(), 0x0BADC0DEu);

    // The next answer carries another unique id: whatever was pending fails
    // at once, not after the waits, and the port is let go.
    LogCapture log;
    link.exchanger.queueCmd(second);
    link.exchanger.queueCmd(third);
    QTRY_COMPARE(link.timedOut.size(), 2);
    const QVector<int> waits = endedWaits(log.lines());
    QCOMPARE(waits, QVector<int>(waits.size(), 1));
    QCOMPARE(link.timedOut.at(0).at(0).value<DeviceCommand>(), second);
    QCOMPARE(link.timedOut.at(1).at(0).value<DeviceCommand>(), third);
    QCOMPARE(link.responses.size(), 1);
    QCOMPARE(log.count(QStringLiteral("uniqueId changed from 0xbadc0de to 0xbadc0df")), 1);
    QCOMPARE(log.count(QStringLiteral("Lost connection to")), 1);
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));

    // The next command opens the port again and meets the device as new.
    link.exchanger.queueCmd(link.command(pulseType, plain));
    QTRY_COMPARE(link.responses.size(), 2);
    QCOMPARE(link.answer(1).uniqueId(), 0x0BADC0DFu);
}

void TestSlipDataExchanger::portLostMidCommand_data()
{
    QTest::addColumn<bool>("lineBreaks");
    QTest::newRow("the device manager sees the port vanish") << false;
    QTest::newRow("the line breaks under the transfer") << true;
}

void TestSlipDataExchanger::portLostMidCommand()
{
    QFETCH(bool, lineBreaks);

    Link link(lineBreaks ? QStringList{QStringLiteral("--exit-after-blocks"), QStringLiteral("3")}
                         : QStringList{QStringLiteral("--baud"), QStringLiteral("115200")},
              500);
    QVERIFY(link.started);
    QStringList order;
    connect(&link.exchanger, &DeviceCommunicator::cmdTimedOut, &link.exchanger,
            [&](const DeviceCommand &cmd) { order << QStringLiteral("timed out %1").arg(cmd.seqNo()); });
    connect(&link.exchanger, &SlipDataExchanger::portBusyChanged, &link.exchanger,
            [&](const SerialPortInfo &port) { order << QStringLiteral("busy changed ") + port.portName(); });

    const DeviceCommand upload = link.command(presetTransferType, blockStart, position(0, false), randomBytes(5000, 9));
    const DeviceCommand next = link.command(pulseType, plain);
    link.exchanger.queueCmd(upload);
    link.exchanger.queueCmd(next);
    LogCapture log;
    QTRY_VERIFY(link.progressed.size() >= 2);
    const int linesBeforeLoss = log.lines().size();
    if (lineBreaks) {
        // Nobody tells the exchanger: the broken line is closed and counts
        // as a lost port.
        QVERIFY(link.peer.waitForExit());
    } else {
        link.exchanger.notifyConnectionLost(link.peer.port());
        QVERIFY(!link.exchanger.isBusy(link.peer.port()));
    }
    QTRY_COMPARE(link.timedOut.size(), 2);
    // Nothing waits on a line that is gone: the engine gives both commands
    // up at once instead of ending a 500 ms wait for each.
    const QVector<int> waits = endedWaits(log.lines().mid(linesBeforeLoss));
    QCOMPARE(waits, QVector<int>(waits.size(), 1));
    const QString busy = QStringLiteral("busy changed ") + link.peer.port().portName();
    // Busy when the upload went in; then each command fails, each followed by
    // a busy change.
    QCOMPARE(order, (QStringList{busy, QStringLiteral("timed out %1").arg(upload.seqNo()), busy,
                                 QStringLiteral("timed out %1").arg(next.seqNo()), busy}));
    QVERIFY(link.responses.isEmpty());
    QTest::qWait(100);
    QCOMPARE(link.timedOut.size(), 2);
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));
    QCOMPARE(log.count(QStringLiteral("Lost connection to")), 1);
    if (lineBreaks) {
        // Closed once, not an error per turn of the event loop.
        QCOMPARE(log.count(QStringLiteral("Closing ")), 1);
        // The next command tries the port again; the pty went with its peer
        // (whose fixture keeps the pty's number, so that no other test's pty
        // comes to the same path), and the command fails at once.
        link.exchanger.queueCmd(link.command(pulseType, plain));
        QCOMPARE(link.timedOut.size(), 3);
    }
}

void TestSlipDataExchanger::twoCommandsShareOneEngine()
{
    Link link({}, 500);
    QVERIFY(link.started);
    const DeviceCommand first = link.command(deviceDataType, request);
    const DeviceCommand second = link.command(presetListType, request);
    link.exchanger.queueCmd(first);
    link.exchanger.queueCmd(second);
    // Busy once when the first went in; the second only waits.
    QCOMPARE(link.busyChanged.size(), 1);
    QTRY_COMPARE(link.responses.size(), 2);
    QCOMPARE(link.answered(0), first);
    QCOMPARE(link.answered(1), second);
    QCOMPARE(link.data(1).left(4), QByteArray::fromHex("0000ff00"));
    // The peer saw the second command only after the first's transfer.
    const QStringList lines = link.peer.errorText().split(QLatin1Char('\n'));
    int firstDone = -1;
    int secondStart = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (firstDone < 0 && lines.at(i).startsWith(QLatin1String("EVENT download-done")))
            firstDone = i;
        if (lines.at(i).startsWith(QLatin1String("EVENT command type=3")))
            secondStart = i;
    }
    QVERIFY(firstDone >= 0);
    QVERIFY2(secondStart > firstDone, qPrintable(lines.join(QLatin1Char('\n'))));
}

void TestSlipDataExchanger::cancelStopsADownload()
{
    // A line at 115200 baud takes about 1.4 s for 16 KiB.
    Link link({QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--preset"), QStringLiteral("0:0:16384")}, 500);
    QVERIFY(link.started);
    const DeviceCommand download = link.command(presetTransferType, request, position(0, false));
    link.exchanger.queueCmd(download);
    QTRY_VERIFY(link.progressed.size() >= 2);
    link.exchanger.cancelCmd(download);
    QVERIFY(!link.exchanger.isBusy(link.peer.port()));
    QVERIFY(link.peer.waitForEvents(QStringLiteral("cancel")));
    QCOMPARE(link.peer.events(QStringLiteral("download-done")).size(), 0);

    // Blocks still on the line reach nobody; the engine is free for the next command.
    const DeviceCommand pulse = link.command(pulseType, plain);
    link.exchanger.queueCmd(pulse);
    QTRY_COMPARE(link.responses.size(), 1);
    QCOMPARE(link.answered(0), pulse);
    QVERIFY(link.timedOut.isEmpty());
}

void TestSlipDataExchanger::unopenablePortFailsAtOnce()
{
    SlipDataExchanger exchanger;
    QSignalSpy timedOut(&exchanger, &DeviceCommunicator::cmdTimedOut);
    const SerialPortInfo port(QStringLiteral("/dev/nonexistent-sorvane-port"));
    LogCapture log;
    exchanger.queueCmd(v2Command(deviceDataType, request, 1, QByteArray(4, '\0'), QByteArray(), 0, DeviceAddress(port)));
    QCOMPARE(timedOut.size(), 1);
    QCOMPARE(log.count(QStringLiteral("Unable to connect to nonexistent-sorvane-port")), 1);
    QVERIFY(!exchanger.isBusy(port));
}

QTEST_GUILESS_MAIN(TestSlipDataExchanger)
#include "tst_slipdataexchanger.moc"
