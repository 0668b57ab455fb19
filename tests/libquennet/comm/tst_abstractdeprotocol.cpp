#include "abstractdeprotocol.h"
#include "blocktransferfailed.h"
#include "logcapture.h"
#include "recordingexchanger.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// A protocol generation reduced to what the engine asks of it: messages are
// second-generation headers, a wait message counts as progress, and the test
// sets the time-out, the block data and whether aborting works.
class ScriptedProtocol : public AbstractDEProtocol
{
public:
    using AbstractDEProtocol::AbstractDEProtocol;

    int protocolVersion() const override { return 1; }
    void startBlockTransfer(const DeviceCommand &command) override { started.append(command); }
    void resetBlockTransfer() override { ++resets; }
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override
    {
        auto header = QSharedPointer<BasicHeader>::create(bytes);
        if (header->flag(BasicHeader::WAI))
            reportProgress(0.5);
        return header;
    }
    QByteArray blockTransferData(quint16) override { return blockData; }
    bool abortCurrentCmd() override { return abortWorks; }
    bool resendBlockData() override
    {
        if (failResend)
            throw BlockTransferFailed(QStringLiteral("block transfer broken"));
        return false;
    }
    bool acceptResponse(const AbstractHeaderPtr &header) override { return header->isFinalResponse(); }
    int currentTimeout() const override { return timeout; }

    int timeout = 30;
    QByteArray blockData;
    bool abortWorks = false;
    bool failResend = false;
    QList<DeviceCommand> started;
    int resets = 0;
};

// An engine without connection supervision (as on serial links), whose
// waits last `timeout` ms.
struct Engine
{
    explicit Engine(int timeout = 30)
    {
        protocol.disableConnectionSupervision();
        protocol.timeout = timeout;
    }

    RecordingExchanger exchanger;
    ScriptedProtocol protocol{&exchanger};
};

} // namespace

class TestAbstractDEProtocol : public QObject
{
    Q_OBJECT

private slots:
    void sendsOneCommandAtATime();
    void givesUpAfterTheFourthTimeout();
    void answerAfterResendsIsReportedOnce();
    void progressRestartsTheWait();
    void lateWaitMessageDoesNotReviveACommand();
    void unaskedAnswersAreDropped();
    void cancelRemovesTheFirstEqualQueuedCommand();
    void cancelOfTheCommandInFlight_data();
    void cancelOfTheCommandInFlight();
    void uniqueIdIsLearnedOnceAndWatched();
    void connectionSupervision();
    void longWaitExtendsTheConnectionTimeout_data();
    void longWaitExtendsTheConnectionTimeout();
    void unreachableDeviceFailsAtOnce();
    void failAllCmdsReportsEverything();
    void blockTransferFailureGivesUp();
};

void TestAbstractDEProtocol::sendsOneCommandAtATime()
{
    Engine engine;
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy responses(&protocol, &AbstractDEProtocol::receivedResponse);

    const DeviceCommand first = v2Command(2, {BasicHeader::EXP, BasicHeader::REQ}, 10);
    const DeviceCommand upload = v2Command(6, {BasicHeader::EXP, BasicHeader::BLS}, 11, QByteArray(4, '\0'), "image");
    protocol.queueCmd(first);
    protocol.queueCmd(upload);
    QVERIFY(protocol.isBusy());
    QCOMPARE(exchanger.sent.size(), 1);
    QCOMPARE(exchanger.sent.at(0), first.header()->bytes());
    QCOMPARE(protocol.queuedCmdCount(), 1);

    protocol.blockData = "collected";
    protocol.processIncomingData(v2Answer(first, {}));
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.at(0).at(0).value<DeviceCommand>(), first);
    QCOMPARE(responses.at(0).at(2).toByteArray(), QByteArray("collected"));

    // The next command goes out at once, and its block transfer is prepared first.
    QCOMPARE(exchanger.sent.size(), 2);
    QCOMPARE(exchanger.sent.at(1), upload.header()->bytes());
    QCOMPARE(protocol.started.size(), 1);
    QCOMPARE(protocol.started.at(0), upload);
    QCOMPARE(exchanger.routed.size(), 2);
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::givesUpAfterTheFourthTimeout()
{
    Engine engine;
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    LogCapture log;

    const DeviceCommand command = v2Command(2, {BasicHeader::EXP, BasicHeader::REQ}, 0x1388);
    const DeviceCommand next = v2Command(3, {BasicHeader::EXP, BasicHeader::REQ}, 0x1389);
    protocol.queueCmd(command);
    protocol.queueCmd(next);
    // The timers run for real; the order of events is what is checked.
    QTRY_COMPARE(exchanger.timedOut.size(), 1);
    QCOMPARE(exchanger.timedOut.at(0), command);
    // Sent once, resent three times, all the same bytes.
    QCOMPARE(exchanger.sent.count(command.header()->bytes()), 4);
    // (The next command may have begun its own resends meanwhile.)
    QCOMPARE(log.linesStartingWith(QStringLiteral("Resend: try #")).mid(0, 3),
             (QStringList{QStringLiteral("Resend: try # 1"), QStringLiteral("Resend: try # 2"),
                          QStringLiteral("Resend: try # 3")}));
    QCOMPARE(log.count(command.toString() + QStringLiteral(" timed out after 30 ms.")), 4);
    // The next command goes out after the first one is given up.
    QCOMPARE(protocol.currentCmd(), next);
    QCOMPARE(exchanger.sent.indexOf(next.header()->bytes()), 4);
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::answerAfterResendsIsReportedOnce()
{
    Engine engine(5000);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy responses(&protocol, &AbstractDEProtocol::receivedResponse);

    const DeviceCommand command = v2Command(4, {BasicHeader::EXP}, 7);
    const DeviceCommand next = v2Command(5, {BasicHeader::EXP}, 8);
    protocol.queueCmd(command);
    // Two waits end without an answer.
    protocol.onCmdTimeout();
    protocol.onCmdTimeout();
    QCOMPARE(exchanger.sent.size(), 3);
    QCOMPARE(protocol.resendCount(), 2);
    const QByteArray answer = v2Answer(command, {});
    protocol.processIncomingData(answer);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(protocol.resendCount(), 0);
    QVERIFY(!protocol.isBusy());
    // A late copy of the answer (to a resend) does not end the command again.
    protocol.processIncomingData(answer);
    QCOMPARE(responses.size(), 1);
    QVERIFY(exchanger.timedOut.isEmpty());
    // The next command gets its own four waits.
    protocol.queueCmd(next);
    for (int i = 0; i < 3; ++i)
        protocol.onCmdTimeout();
    QVERIFY(exchanger.timedOut.isEmpty());
    protocol.onCmdTimeout();
    QCOMPARE(exchanger.timedOut, QList<DeviceCommand>{next});
}

void TestAbstractDEProtocol::progressRestartsTheWait()
{
    Engine engine(1000);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy progress(&protocol, &AbstractDEProtocol::cmdProgressed);

    const DeviceCommand command = v2Command(6, {BasicHeader::EXP, BasicHeader::REQ}, 9);
    protocol.queueCmd(command);
    protocol.onCmdTimeout();
    QCOMPARE(protocol.resendCount(), 1);
    // Wait messages well inside each wait carry the command past the wait it
    // had when it started.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1300) {
        QTest::qWait(150);
        protocol.processIncomingData(v2Answer(command, {BasicHeader::WAI}, QByteArray(4, '\0')));
        QCOMPARE(protocol.resendCount(), 0);
    }
    QVERIFY(progress.size() >= 8);
    QCOMPARE(progress.at(0).at(1).toDouble(), 0.5);
    QCOMPARE(progress.at(0).at(0).value<DeviceCommand>(), command);
    QCOMPARE(exchanger.sent.size(), 2);
    QVERIFY(exchanger.timedOut.isEmpty());
    QVERIFY(protocol.isBusy());
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::lateWaitMessageDoesNotReviveACommand()
{
    Engine engine;
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy progress(&protocol, &AbstractDEProtocol::cmdProgressed);

    const DeviceCommand command = v2Command(4, {BasicHeader::EXP}, 0x30);
    protocol.queueCmd(command);
    protocol.processIncomingData(v2Answer(command, {}));
    QVERIFY(!protocol.isBusy());
    // A wait message for the answered command comes late (it answered a resend).
    protocol.processIncomingData(v2Answer(command, {BasicHeader::WAI}, QByteArray(4, '\0')));
    QVERIFY(!protocol.isBusy());
    QCOMPARE(progress.size(), 0);
    // Nothing is sent again and nothing times out.
    QTest::qWait(4 * protocol.timeout + 50);
    QCOMPARE(exchanger.sent.size(), 1);
    QVERIFY(exchanger.timedOut.isEmpty());
    protocol.failAllCmds();
    QVERIFY(exchanger.timedOut.isEmpty());
}

void TestAbstractDEProtocol::unaskedAnswersAreDropped()
{
    Engine engine(5000);
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy responses(&protocol, &AbstractDEProtocol::receivedResponse);
    LogCapture log;

    const DeviceCommand command = v2Command(4, {BasicHeader::EXP}, 0x20);
    const DeviceCommand other = v2Command(4, {BasicHeader::EXP}, 0x21);
    protocol.queueCmd(command);
    protocol.processIncomingData(v2Answer(other, {}, QByteArray(), 0xabc));
    QCOMPARE(responses.size(), 0);
    QVERIFY(protocol.isBusy());
    QCOMPARE(log.linesStartingWith(QStringLiteral("Received an unasked response from")),
             QStringList{QStringLiteral("Received an unasked response from 0xabc , seqNumber: 0x21 version: 0x1 type: 0x4")});
    // Answers that are not final are no answer yet.
    protocol.processIncomingData(v2Answer(command, {BasicHeader::EXP}, QByteArray(), 0xabc));
    QCOMPARE(responses.size(), 0);
    protocol.processIncomingData(v2Answer(command, {}, QByteArray(), 0xabc));
    QCOMPARE(responses.size(), 1);
}

void TestAbstractDEProtocol::cancelRemovesTheFirstEqualQueuedCommand()
{
    Engine engine(5000);
    ScriptedProtocol &protocol = engine.protocol;

    const DeviceCommand inFlight = v2Command(4, {BasicHeader::EXP}, 1);
    const DeviceCommand queued = v2Command(5, {BasicHeader::EXP}, 2);
    const DeviceCommand twin = v2Command(5, {BasicHeader::EXP}, 2);
    // Equal in address, sequence number, component and payload; another type.
    const DeviceCommand sameButType = v2Command(7, {BasicHeader::EXP}, 2);
    const DeviceCommand otherComponent = v2Command(5, {BasicHeader::EXP}, 2, QByteArray(4, '\0'), QByteArray(), 1);
    QCOMPARE(queued, sameButType);
    QVERIFY(queued != otherComponent);

    protocol.queueCmd(inFlight);
    protocol.queueCmd(queued);
    protocol.queueCmd(twin);
    protocol.queueCmd(otherComponent);
    protocol.cancelCmd(sameButType);
    QCOMPARE(protocol.queuedCmdCount(), 2);
    protocol.cancelCmd(queued);
    QCOMPARE(protocol.queuedCmdCount(), 1);
    protocol.cancelCmd(queued);
    QCOMPARE(protocol.queuedCmdCount(), 1);

    protocol.processIncomingData(v2Answer(inFlight, {}));
    QCOMPARE(protocol.currentCmd(), otherComponent);
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::cancelOfTheCommandInFlight_data()
{
    QTest::addColumn<bool>("abortWorks");
    QTest::newRow("aborted") << true;
    QTest::newRow("cannot be aborted") << false;
}

void TestAbstractDEProtocol::cancelOfTheCommandInFlight()
{
    QFETCH(bool, abortWorks);

    Engine engine(5000);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    protocol.abortWorks = abortWorks;
    QSignalSpy responses(&protocol, &AbstractDEProtocol::receivedResponse);

    const DeviceCommand command = v2Command(6, {BasicHeader::EXP, BasicHeader::REQ}, 3);
    const DeviceCommand next = v2Command(4, {BasicHeader::EXP}, 4);
    protocol.queueCmd(command);
    protocol.queueCmd(next);
    protocol.cancelCmd(command);
    // An aborted command ends as after an answer, silently; the next one goes.
    QCOMPARE(protocol.currentCmd(), abortWorks ? next : command);
    QCOMPARE(exchanger.sent.size(), abortWorks ? 2 : 1);
    QCOMPARE(responses.size(), 0);
    QVERIFY(exchanger.timedOut.isEmpty());
    // A command neither queued nor in flight is ignored.
    protocol.cancelCmd(v2Command(4, {BasicHeader::EXP}, 99));
    QCOMPARE(protocol.queuedCmdCount(), abortWorks ? 0 : 1);
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::uniqueIdIsLearnedOnceAndWatched()
{
    Engine engine(5000);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    QSignalSpy started(&protocol, &AbstractDEProtocol::newProtocolStarted);
    QSignalSpy online(&protocol, &AbstractDEProtocol::onlineStateChanged);
    QSignalSpy responses(&protocol, &AbstractDEProtocol::receivedResponse);

    const DeviceCommand first = v2Command(2, {BasicHeader::EXP, BasicHeader::REQ}, 1);
    const DeviceCommand second = v2Command(2, {BasicHeader::EXP, BasicHeader::REQ}, 2);
    const DeviceCommand third = v2Command(3, {BasicHeader::EXP, BasicHeader::REQ}, 3);
    protocol.queueCmd(first);
    protocol.processIncomingData(v2Answer(first, {}, QByteArray(), 0x1111));
    protocol.queueCmd(second);
    protocol.queueCmd(third);
    protocol.processIncomingData(v2Answer(second, {BasicHeader::EXP}, QByteArray(), 0x1111));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(1).toUInt(), 0x1111u);
    QCOMPARE(protocol.uniqueId(), 0x1111u);

    // Another device answers on the same way: everything pending fails and
    // the engine reports itself off-line, even without supervision.
    QTest::ignoreMessage(QtWarningMsg, "uniqueId changed from 0x1111 to 0x2222 . It seems we're not talking to the device we addressed.");
    protocol.processIncomingData(v2Answer(second, {}, QByteArray(), 0x2222));
    QCOMPARE(responses.size(), 1);
    QCOMPARE(exchanger.timedOut, (QList<DeviceCommand>{second, third}));
    QCOMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(3).toBool(), false);
    QVERIFY(!protocol.isBusy());
    QCOMPARE(started.size(), 1);
}

void TestAbstractDEProtocol::connectionSupervision()
{
    RecordingExchanger exchanger;
    ScriptedProtocol protocol(&exchanger);
    // Shorter than the connection time-out, so that the connection timer is
    // not extended; the connection time-out comes before the fourth wait.
    protocol.timeout = 70;
    protocol.setConnectionTimeout(150);
    QSignalSpy online(&protocol, &AbstractDEProtocol::onlineStateChanged);

    const DeviceCommand command = v2Command(9, {BasicHeader::EXP}, 1);
    protocol.queueCmd(command);
    // A message while the connection timer runs says nothing new.
    protocol.processIncomingData(v2Answer(command, {BasicHeader::WAI}, QByteArray(4, '\0'), 0x77));
    QCOMPARE(online.size(), 0);
    // Silence for the connection time-out: the command fails, the device is off-line.
    QTRY_COMPARE(online.size(), 1);
    QCOMPARE(online.at(0).at(3).toBool(), false);
    QCOMPARE(exchanger.timedOut.size(), 1);
    QVERIFY(!protocol.isBusy());
    // The next sign of life brings it back, once.
    protocol.refreshConnection(0x77);
    protocol.refreshConnection(0x77);
    QCOMPARE(online.size(), 2);
    QCOMPARE(online.at(1).at(3).toBool(), true);
    QCOMPARE(online.at(1).at(1).toUInt(), 0x77u);

    // Without supervision nothing is reported by the timer path.
    protocol.disableConnectionSupervision();
    QTest::qWait(200);
    QCOMPARE(online.size(), 2);
}

void TestAbstractDEProtocol::longWaitExtendsTheConnectionTimeout_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("extended");
    QTest::newRow("7000 ms") << 7000 << true;
    QTest::newRow("5000 ms") << 5000 << false;
}

void TestAbstractDEProtocol::longWaitExtendsTheConnectionTimeout()
{
    QFETCH(int, timeout);
    QFETCH(bool, extended);

    RecordingExchanger exchanger;
    ScriptedProtocol protocol(&exchanger);
    protocol.timeout = timeout;
    LogCapture log;
    protocol.queueCmd(v2Command(6, {BasicHeader::EXP, BasicHeader::BLS}, 1));
    QCOMPARE(log.linesStartingWith(QStringLiteral("Extending connection timeout to")),
             extended ? QStringList{QStringLiteral("Extending connection timeout to 7 seconds")} : QStringList());
    protocol.failAllCmds();
}

void TestAbstractDEProtocol::unreachableDeviceFailsAtOnce()
{
    RecordingExchanger exchanger;
    exchanger.open = false;
    ScriptedProtocol protocol(&exchanger);
    protocol.disableConnectionSupervision();
    // A wait far beyond QTRY_COMPARE's five seconds: only a failure that
    // does not wait for the device can pass.
    protocol.timeout = 10 * 60 * 1000;

    const DeviceCommand command = v2Command(2, {BasicHeader::EXP, BasicHeader::REQ}, 1);
    QTest::ignoreMessage(QtWarningMsg, "Forcing timeout, not ready for ttyTEST0");
    protocol.queueCmd(command);
    QTRY_COMPARE(exchanger.timedOut.size(), 1);
    QVERIFY(exchanger.sent.isEmpty());
    QCOMPARE(protocol.resendCount(), 0);
}

void TestAbstractDEProtocol::failAllCmdsReportsEverything()
{
    Engine engine(5000);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    const QList<DeviceCommand> commands{v2Command(2, {BasicHeader::EXP}, 1), v2Command(3, {BasicHeader::EXP}, 2),
                                        v2Command(4, {BasicHeader::EXP}, 3)};
    for (const DeviceCommand &command : commands)
        protocol.queueCmd(command);
    protocol.failAllCmds();
    QCOMPARE(exchanger.timedOut, commands);
    QVERIFY(!protocol.isBusy());
    QCOMPARE(protocol.queuedCmdCount(), 0);
    // Idle, nothing more to report.
    protocol.failAllCmds();
    QCOMPARE(exchanger.timedOut.size(), 3);
}

void TestAbstractDEProtocol::blockTransferFailureGivesUp()
{
    Engine engine(30);
    RecordingExchanger &exchanger = engine.exchanger;
    ScriptedProtocol &protocol = engine.protocol;
    protocol.failResend = true;

    const DeviceCommand upload = v2Command(6, {BasicHeader::EXP, BasicHeader::BLS}, 1, QByteArray(4, '\0'), "data");
    QTest::ignoreMessage(QtWarningMsg, "block transfer broken");
    protocol.queueCmd(upload);
    QTRY_COMPARE(exchanger.timedOut.size(), 1);
    // Sent once; the failed resend sent nothing.
    QCOMPARE(exchanger.sent.size(), 1);
}

QTEST_GUILESS_MAIN(TestAbstractDEProtocol)
#include "tst_abstractdeprotocol.moc"
