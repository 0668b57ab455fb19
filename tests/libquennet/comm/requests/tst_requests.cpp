/*
 * Runs device requests from send() to their end against a communicator that only records, with the
 * test playing the device. A test builds a request on a device, attaches its spies before send(),
 * and turns the event loop so that the queued commands reach the communicator. It then answers
 * recorded commands or emits their timeout and progress signals, and checks which signals the
 * request gives. A request ends at most once, by finished or failed, and deletes itself later from
 * the event loop. Raw request pointers are therefore used only until events run again, and a
 * QPointer watches the deletion.
 */
#include "logcapture.h"
#include "requestdoubles.h"
#include "responseheader.h"
#include "simplecommandrequest.h"
#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

namespace {

// The kind of address decides what retainLocalIp() can do: the serial one has no IP to look up a
// route for, the other one has.
const DeviceAddress serialAddress(SerialPortInfo(QStringLiteral("/dev/ttyTEST0")));
const DeviceAddress ipAddress(QHostAddress(QStringLiteral("127.0.0.20")));

// A device on a recording communicator with one second-generation factory.
struct Bench
{
    explicit Bench(int components = 1, const DeviceAddress &address = serialAddress)
        : device(&communicator)
    {
        // The device takes ownership of the factory. The plain pointer is kept so that tests can
        // build commands which belong to no request.
        factory = device.addFactory(std::make_unique<V2DeviceCommandFactory>(address, components, 100));
    }

    // Spies on a request's signals; made before send().
    struct Watch
    {
        explicit Watch(BasicRequest *request)
            : request(request)
            , finished(request, &BasicRequest::finished)
            , failed(request, &BasicRequest::failed)
            , progressed(request, &BasicRequest::progressed)
        {
        }
        // Both ways of ending are added up, so a second end shows even when it is of the other
        // kind, such as finished after failed.
        int ends() const { return finished.size() + failed.size(); }
        BasicRequest::FailureReason reason() const
        {
            // Without a failure this gives -1, which equals no real reason. A default of 0 would
            // read as Aborted and let a comparison pass although nothing had failed.
            return failed.isEmpty() ? BasicRequest::FailureReason(-1)
                                    : failed.first().first().value<BasicRequest::FailureReason>();
        }

        // Turns null when the request deletes itself, so a test can still ask about it when a
        // plain pointer would dangle.
        QPointer<BasicRequest> request;
        QSignalSpy finished;
        QSignalSpy failed;
        QSignalSpy progressed;
    };

    SimpleCommandRequest *request(SimpleCommandRequest::CommandBuilder builder)
    {
        // The caller holds a plain pointer. A request that ends frees itself, while one that is
        // never sent has to be deleted by the test.
        return new SimpleCommandRequest(&device, std::move(builder));
    }
    // Static, so that their addresses can be passed as command builders. For a second-generation
    // factory this one gives a single command however many components there are, while
    // perComponent() gives one for each component: none for 0, three for 3.
    static QList<DeviceCommand> erase(const AbstractDeviceCommandFactory *factory) { return factory->eraseFlashCmds(); }
    static QList<DeviceCommand> perComponent(const AbstractDeviceCommandFactory *factory)
    {
        return factory->retrieveDeviceDataCmds();
    }

    // Lets the queued calls of "queueCmd" and "cancelCmd" arrive.
    void deliver() { QCoreApplication::processEvents(); }

    // Must stay above the device, which takes its address on construction. Members are destroyed
    // in reverse order, so the device goes before the communicator it points to.
    RecordingCommunicator communicator;
    FactoryDevice device;
    // Owned by the device, and valid as long as the device is.
    AbstractDeviceCommandFactory *factory = nullptr;
};

// A request whose answers cannot be used.
class BrokenAnswerRequest : public SimpleCommandRequest
{
public:
    using SimpleCommandRequest::SimpleCommandRequest;

protected:
    void processResponse(const AbstractHeaderPtr &, const QByteArray &) override
    {
        // The exception has to be caught by the code that hands over the answer and become a
        // ProcessingError; unusableAnswerFails() checks this.
        throw std::runtime_error("answer makes no sense");
    }
};

} // namespace

// A communicator that knows the local address for each device IP.
class RoutingCommunicator : public RecordingCommunicator
{
    Q_OBJECT

public:
    // Invokable, so that it can be found by name at run time. The plain recording communicator has
    // no such method, and retainLocalIp() has to cope with both kinds.
    Q_INVOKABLE QHostAddress localIpForIpAddr(QHostAddress ip)
    {
        asked << ip;
        return QHostAddress(QStringLiteral("127.0.0.1"));
    }
    // The IPs asked for, in order, so that a test sees both how often and for what the route was
    // looked up.
    QList<QHostAddress> asked;
};

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once per row, fetching the columns by name.
class TestRequests : public QObject
{
    Q_OBJECT

private slots:
    void failureReasonTexts_data();
    void failureReasonTexts();
    void errorCodes_data();
    void errorCodes();
    void answeredCommandsFinish();
    void rejection_data();
    void rejection();
    void firstGenerationRejection();
    void timeout();
    void progress();
    void abortBeforeSend();
    void abortAfterSend();
    void twoRequestsOnOneDevice();
    void factoriesSendInOrder();
    void noCommandFailsAfterSend();
    void buildingFailureFailsAfterSend_data();
    void buildingFailureFailsAfterSend();
    void unusableAnswerFails();
    void missingCommunicatorFails();
    void endedRequestIsDeletedUnwatched();
    void communicatorGoneDeletesWaitingRequests_data();
    void communicatorGoneDeletesWaitingRequests();
    void timeoutIsWrittenIntoCommands();
    void retainLocalIp();
};

void TestRequests::failureReasonTexts_data()
{
    // A plain int, since the last two rows lie outside the enumeration on either side. They must
    // give an empty text.
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("text");
    QTest::newRow("Aborted") << 0 << "The request has been aborted.";
    QTest::newRow("Rejected") << 1 << "Request rejected by device.";
    QTest::newRow("TimedOut") << 2 << "Request timed out.";
    QTest::newRow("ProcessingError") << 3 << "Error processing request.";
    QTest::newRow("4: none") << 4 << "";
    QTest::newRow("-1: none") << -1 << "";
}

void TestRequests::failureReasonTexts()
{
    QFETCH(int, reason);
    QFETCH(QString, text);
    QCOMPARE(BasicRequest::failureReasonText(BasicRequest::FailureReason(reason)), text);
}

void TestRequests::errorCodes_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QString>("text");

    // A code needs four bytes, read with the lowest byte first. Anything shorter gives 0xFFFF, the
    // word for "no code".
    QTest::newRow("empty") << QByteArray() << 0xFFFFu << "(no error code)";
    QTest::newRow("3 bytes") << QByteArray::fromHex("010000") << 0xFFFFu << "(no error code)";
    QTest::newRow("1") << QByteArray::fromHex("01000000") << 1u << "BAD_REQUEST";
    QTest::newRow("2") << QByteArray::fromHex("02000000") << 2u << "UNKNOWN_RESOURCE";
    QTest::newRow("3") << QByteArray::fromHex("03000000") << 3u << "BUSY";
    QTest::newRow("4") << QByteArray::fromHex("04000000") << 4u << "OUT_OF_RESOURCE";
    QTest::newRow("5") << QByteArray::fromHex("05000000") << 5u << "INTERNAL";
    // Bytes after the fourth are ignored: the trailing aa leaves the word at 6.
    QTest::newRow("6") << QByteArray::fromHex("06000000aa") << 6u << "INCONSISTENT_BOOTLOADER";
    QTest::newRow("7") << QByteArray::fromHex("07000000") << 7u << "UNKNOWN (7)";
    QTest::newRow("0") << QByteArray::fromHex("00000000") << 0u << "UNKNOWN (0)";
    // A device that really sends 0xFFFF can't be told from one that sent no code.
    QTest::newRow("0xFFFF sent") << QByteArray::fromHex("ffff0000") << 0xFFFFu << "(no error code)";
    // The bytes 03 00 01 00 give the word 0x10003. word() keeps it whole, but the text is chosen
    // by the low 16 bits, 0x0003, hence BUSY.
    QTest::newRow("high word ignored for the text") << QByteArray::fromHex("03000100") << 0x10003u << "BUSY";
}

void TestRequests::errorCodes()
{
    QFETCH(QByteArray, payload);
    QFETCH(quint32, word);
    QFETCH(QString, text);
    const DeviceErrorCode code = DeviceErrorCode::fromPayload(payload);
    QCOMPARE(code.word(), word);
    QCOMPARE(code.toString(), text);
    QCOMPARE(DeviceErrorCode().toString(), QStringLiteral("(no error code)"));
}

void TestRequests::answeredCommandsFinish()
{
    Bench bench(3);
    SimpleCommandRequest *request = bench.request(&Bench::perComponent);
    Bench::Watch watch(request);
    request->send();
    // The commands are built inside send(), so their number is known at once, before the
    // communicator has received any of them.
    QCOMPARE(request->commandCount(), 3);
    QVERIFY(bench.communicator.queued.isEmpty()); // queued calls, not direct ones
    bench.deliver();
    QCOMPARE(bench.communicator.queued.size(), 3);
    // The pending commands are listed in the order they were sent; abort() relies on this order to
    // pick the one to cancel.
    QCOMPARE(request->pendingCommands(), bench.communicator.queued);

    // Answers in any order, whatever they hold.
    bench.communicator.answer(bench.communicator.queued.at(2), {}, "anything");
    bench.communicator.answer(bench.communicator.queued.at(0));
    // Two of three commands are answered, so the request must still wait. Only the last pending
    // one ends it.
    QCOMPARE(watch.ends(), 0);
    bench.communicator.answer(bench.communicator.queued.at(1), {}, QByteArray(), "block data");
    QCOMPARE(watch.finished.size(), 1);
    QCOMPARE(watch.ends(), 1);
    // The request has ended but can still be read, because its deletion waits for the event loop
    // and no events have run since the answer.
    QVERIFY(request->pendingCommands().isEmpty());
    // A late copy of an answer reaches an ended request only.
    bench.communicator.answer(bench.communicator.queued.at(1));
    QCOMPARE(watch.ends(), 1);
    QTRY_VERIFY(watch.request.isNull());
}

void TestRequests::rejection_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("logged");
    QTest::newRow("2-byte payload") << QByteArray::fromHex("0300") << "(no error code)";
    QTest::newRow("no payload") << QByteArray() << "(no error code)";
    QTest::newRow("BUSY") << QByteArray::fromHex("03000000") << "BUSY";
    QTest::newRow("07 00 00 00") << QByteArray::fromHex("07000000") << "UNKNOWN (7)";
}

void TestRequests::rejection()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, logged);

    Bench bench(2);
    SimpleCommandRequest *request = bench.request(&Bench::perComponent);
    Bench::Watch watch(request);
    request->send();
    bench.deliver();
    LogCapture log;
    // The error flag in the answer's header marks the rejection. One rejected command fails the
    // whole request, though the second is still pending.
    bench.communicator.answer(bench.communicator.queued.at(0), {BasicHeader::ERR}, payload);
    QCOMPARE(watch.failed.size(), 1);
    QCOMPARE(watch.reason(), BasicRequest::Rejected);
    // A payload shorter than four bytes is still a rejection; only the code is lacking.
    QCOMPARE(request->errorCode().toString(), logged);
    QCOMPARE(log.count(QStringLiteral("Request rejected by device: ") + logged), 1);
    // The other answer comes too late to end it again.
    bench.communicator.answer(bench.communicator.queued.at(1));
    QCOMPARE(watch.ends(), 1);
}

void TestRequests::firstGenerationRejection()
{
    RecordingCommunicator communicator;
    FactoryDevice device(&communicator);
    device.addFactory(std::make_unique<V1DeviceCommandFactory>(ipAddress, 1));
    auto *request = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->deletePresetCmd(3, false)};
    });
    Bench::Watch watch(request);
    request->send();
    QCoreApplication::processEvents();
    QCOMPARE(communicator.queued.size(), 1);
    // Answered, but not accepted.
    QByteArray bytes = QByteArray::fromHex("32000080dec0ad0b00000000");
    // The sequence number goes into bytes 8 and 9, low byte first, so that the answer carries the
    // number of the command it belongs to. For 0x0102, byte 8 becomes 02 and byte 9 becomes 01.
    bytes[8] = char(communicator.queued.first().seqNo());
    bytes[9] = char(communicator.queued.first().seqNo() >> 8);
    communicator.answer(communicator.queued.first(), QSharedPointer<ResponseHeader>::create(bytes));
    QCOMPARE(watch.reason(), BasicRequest::Rejected);
    // No payload was passed with this answer, so there is no device code to read and the word
    // stays at its "no code" value.
    QCOMPARE(request->errorCode().word(), 0xFFFFu);
}

void TestRequests::timeout()
{
    Bench bench(2);
    SimpleCommandRequest *request = bench.request(&Bench::perComponent);
    Bench::Watch watch(request);
    request->send();
    bench.deliver();
    // Another request's command means nothing to this one.
    const DeviceCommand foreign = bench.factory->eraseFlashCmds().first();
    emit bench.communicator.cmdTimedOut(foreign);
    QCOMPARE(watch.ends(), 0);
    // One command timing out is enough to fail the request. The timeout of the other one, emitted
    // below, must not end it a second time.
    emit bench.communicator.cmdTimedOut(bench.communicator.queued.at(1));
    QCOMPARE(watch.failed.size(), 1);
    QCOMPARE(watch.reason(), BasicRequest::TimedOut);
    emit bench.communicator.cmdTimedOut(bench.communicator.queued.at(0));
    QCOMPARE(watch.ends(), 1);
}

void TestRequests::progress()
{
    Bench bench;
    SimpleCommandRequest *request = bench.request([](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->submitPresetCmd(1, QByteArray(2000, 'p'), 0, false)};
    });
    Bench::Watch watch(request);
    request->send();
    bench.deliver();
    const DeviceCommand command = bench.communicator.queued.first();
    emit bench.communicator.cmdProgressed(command, 0.25);
    // Progress of a command the request did not send must not be passed on: three signals go in,
    // and the spy sees only 0.25 and 0.75.
    emit bench.communicator.cmdProgressed(bench.factory->activePresetIdCmd(), 0.5);
    emit bench.communicator.cmdProgressed(command, 0.75);
    QCOMPARE(watch.progressed.size(), 2);
    QCOMPARE(watch.progressed.at(0).first().toDouble(), 0.25);
    QCOMPARE(watch.progressed.at(1).first().toDouble(), 0.75);
    bench.communicator.answer(command);
    QCOMPARE(watch.finished.size(), 1);
}

void TestRequests::abortBeforeSend()
{
    Bench bench;
    SimpleCommandRequest *request = bench.request(&Bench::erase);
    Bench::Watch watch(request);
    // Before send() there is nothing to give up, so abort() neither signals, cancels nor deletes,
    // and the request can still be sent.
    request->abort();
    bench.deliver();
    QCOMPARE(watch.ends(), 0);
    QVERIFY(bench.communicator.cancelled.isEmpty());
    QVERIFY(!watch.request.isNull());
    // It still works afterwards.
    request->send();
    bench.deliver();
    bench.communicator.answer(bench.communicator.queued.first());
    QCOMPARE(watch.finished.size(), 1);
}

void TestRequests::abortAfterSend()
{
    Bench bench(3);
    SimpleCommandRequest *request = bench.request(&Bench::perComponent);
    Bench::Watch watch(request);
    request->send();
    bench.deliver();
    bench.communicator.answer(bench.communicator.queued.at(2));
    // The failure is signalled inside abort(), but the cancel travels as a queued call and is
    // recorded only after the next deliver(). With the third command answered, the first two are
    // pending, and only the second is cancelled.
    request->abort();
    QCOMPARE(watch.failed.size(), 1);
    QCOMPARE(watch.reason(), BasicRequest::Aborted);
    bench.deliver();
    // The most recently sent of the commands still pending.
    QCOMPARE(bench.communicator.cancelled, QList<DeviceCommand>{bench.communicator.queued.at(1)});
    // Events have run since the request ended, so it may be gone already. Dropping the pointer
    // keeps later lines from using it.
    request = nullptr;
    bench.communicator.answer(bench.communicator.queued.at(0));
    bench.communicator.answer(bench.communicator.queued.at(1));
    QCOMPARE(watch.ends(), 1);
    QTRY_VERIFY(watch.request.isNull());
}

void TestRequests::twoRequestsOnOneDevice()
{
    Bench bench;
    SimpleCommandRequest *first = bench.request(&Bench::erase);
    SimpleCommandRequest *second = bench.request(&Bench::erase);
    Bench::Watch firstWatch(first);
    Bench::Watch secondWatch(second);
    QSignalSpy sent(&bench.device, &Device::requestSent);
    first->send();
    second->send();
    QCOMPARE(sent.size(), 2);
    bench.deliver();
    QCOMPARE(bench.communicator.queued.size(), 2);
    // Two erase commands from the same factory must still differ. If they compared equal, an
    // answer to one would be taken as an answer to the other, and both requests would end.
    QVERIFY(bench.communicator.queued.at(0) != bench.communicator.queued.at(1));

    bench.communicator.answer(bench.communicator.queued.at(1));
    QCOMPARE(firstWatch.ends(), 0);
    QCOMPARE(secondWatch.finished.size(), 1);
    emit bench.communicator.cmdTimedOut(bench.communicator.queued.at(0));
    QCOMPARE(firstWatch.reason(), BasicRequest::TimedOut);
    QCOMPARE(secondWatch.ends(), 1);
}

void TestRequests::factoriesSendInOrder()
{
    Bench bench(2);
    bench.device.addFactory(std::make_unique<V1DeviceCommandFactory>(ipAddress, 3));
    QList<int> builtFor;
    SimpleCommandRequest *request = bench.request([&](const AbstractDeviceCommandFactory *factory) {
        builtFor << factory->protocolVersion();
        return factory->eraseFlashCmds();
    });
    Bench::Watch watch(request);
    int signalled = 0;
    connect(&bench.device, &Device::requestSent, this, [&](DeviceRequest *sent) {
        QCOMPARE(sent, request);
        // An empty list here shows that requestSent comes before the builder is called for the
        // first factory.
        QVERIFY(builtFor.isEmpty());
        ++signalled;
    });
    request->send();
    QCOMPARE(signalled, 1);
    // The builder is called once per factory, in the order they were added: the second-generation
    // one reports protocol version 1, the first-generation one 0.
    QCOMPARE(builtFor, (QList<int>{1, 0}));
    // The second-generation factory erases with one command despite its two components, the other
    // needs one for each of its three.
    QCOMPARE(request->commandCount(), 1 + 3);
    bench.deliver();
    QCOMPARE(bench.communicator.queued.size(), 4);
    QCOMPARE(bench.communicator.queued.at(0).header()->protocolVersion(), 1);
    // First-generation erase commands run from the highest component down, so positions 1 to 3 of
    // the queue hold components 2, 1 and 0.
    QCOMPARE(bench.communicator.queued.at(1).component(), 2);
    QCOMPARE(bench.communicator.queued.at(3).component(), 0);
    for (const DeviceCommand &command : bench.communicator.queued)
        bench.communicator.answer(command);
    QCOMPARE(watch.finished.size(), 1);
}

void TestRequests::noCommandFailsAfterSend()
{
    // With no components the builder returns an empty list. No answer could ever end such a
    // request, so it has to fail by itself.
    Bench bench(0);
    SimpleCommandRequest *request = bench.request(&Bench::perComponent);
    Bench::Watch watch(request);
    // Aborting the ended request changes nothing; asked as it ends, since it
    // deletes itself afterwards.
    connect(request, &BasicRequest::failed, request, [request] { request->abort(); });
    LogCapture log;
    request->send();
    // The failure must not arrive from inside send(). It comes through the event loop, which
    // QTRY_COMPARE keeps turning until the spy has seen it.
    QCOMPARE(watch.ends(), 0);
    QCOMPARE(request->commandCount(), 0);
    QTRY_COMPARE(watch.failed.size(), 1);
    QCOMPARE(watch.reason(), BasicRequest::ProcessingError);
    QCOMPARE(log.count(QStringLiteral("The request built no command.")), 1);
    QTRY_VERIFY(watch.request.isNull());
    QCOMPARE(watch.ends(), 1);
}

void TestRequests::buildingFailureFailsAfterSend_data()
{
    QTest::addColumn<bool>("emptyBuilder");
    QTest::newRow("first generation firmware upload throws") << false;
    QTest::newRow("no builder") << true;
}

void TestRequests::buildingFailureFailsAfterSend()
{
    QFETCH(bool, emptyBuilder);
    RecordingCommunicator communicator;
    FactoryDevice device(&communicator);
    // The order matters: this factory builds its command first, then the builder throws for the
    // first-generation one. This tests a failure after part of the request is already on its way.
    device.addFactory(std::make_unique<V2DeviceCommandFactory>(serialAddress, 1, 0));
    device.addFactory(std::make_unique<V1DeviceCommandFactory>(ipAddress, 1));
    // Left empty in the second row; calling for commands then has to fail in the same way as a
    // builder that throws.
    SimpleCommandRequest::CommandBuilder builder;
    if (!emptyBuilder) {
        builder = [](const AbstractDeviceCommandFactory *factory) {
            return factory->uploadFirmwareCmds(QByteArray(64, 'f'), false, 255);
        };
    }
    auto *request = new SimpleCommandRequest(&device, builder);
    Bench::Watch watch(request);
    LogCapture log;
    request->send();
    QCOMPARE(watch.ends(), 0);
    QTRY_COMPARE(watch.failed.size(), 1);
    QCOMPARE(watch.reason(), BasicRequest::ProcessingError);
    QCOMPARE(log.count(QStringLiteral("Failed to build the commands of the request:")), 1);
    // What the first factory built went out; its answer changes nothing now.
    if (!emptyBuilder) {
        QCOMPARE(communicator.queued.size(), 1);
        communicator.answer(communicator.queued.first());
    }
    QCOMPARE(watch.ends(), 1);
}

void TestRequests::unusableAnswerFails()
{
    Bench bench;
    auto *request = new BrokenAnswerRequest(&bench.device, &Bench::erase);
    Bench::Watch watch(request);
    request->send();
    bench.deliver();
    LogCapture log;
    bench.communicator.answer(bench.communicator.queued.first());
    QCOMPARE(watch.reason(), BasicRequest::ProcessingError);
    QCOMPARE(watch.ends(), 1);
    // The text of the exception has to reach the log, since the failure reason alone doesn't tell
    // what was wrong with the answer.
    QVERIFY(log.lines().filter(QStringLiteral("answer makes no sense")).size() == 1);
}

void TestRequests::missingCommunicatorFails()
{
    FactoryDevice device(nullptr);
    device.addFactory(std::make_unique<V2DeviceCommandFactory>(serialAddress, 1, 0));
    auto *request = new SimpleCommandRequest(&device, &Bench::erase);
    Bench::Watch watch(request);
    request->send();
    QCOMPARE(watch.ends(), 0);
    // reason() gives -1 until the failure arrives, so this keeps polling. As with an empty command
    // list, send() itself signals nothing.
    QTRY_COMPARE(watch.reason(), BasicRequest::ProcessingError);
    QCOMPARE(watch.ends(), 1);
}

void TestRequests::endedRequestIsDeletedUnwatched()
{
    Bench bench;
    QPointer<SimpleCommandRequest> request = bench.request(&Bench::erase);
    request->send();
    bench.deliver();
    bench.communicator.answer(bench.communicator.queued.first());
    // The request outlives the answer that ended it and goes only once events run. Its slots can
    // therefore return before it is destroyed.
    QVERIFY(!request.isNull());
    QTRY_VERIFY(request.isNull());
}

void TestRequests::communicatorGoneDeletesWaitingRequests_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::newRow("command queued on the communicator") << true;
    // Destroying the communicator also drops the calls still posted to it, so in this row the
    // command is never recorded at all.
    QTest::newRow("command still on its way") << false;
}

// Nothing can answer a request whose communicator went: it deletes itself,
// without a signal, instead of waiting for ever. One not yet sent stays.
void TestRequests::communicatorGoneDeletesWaitingRequests()
{
    QFETCH(bool, delivered);
    // Held by pointer so that it can be destroyed while the device and its requests are still
    // there.
    auto communicator = std::make_unique<RecordingCommunicator>();
    FactoryDevice device(communicator.get());
    device.addFactory(std::make_unique<V2DeviceCommandFactory>(serialAddress, 1, 0));
    SimpleCommandRequest *waiting = new SimpleCommandRequest(&device, &Bench::erase);
    QPointer<SimpleCommandRequest> unsent = new SimpleCommandRequest(&device, &Bench::erase);
    Bench::Watch watch(waiting);
    waiting->send();
    if (delivered) {
        QCoreApplication::processEvents();
        QCOMPARE(communicator->queued.size(), 1);
    }
    communicator.reset();
    // No event loop is running here, and processEvents() would leave deferred deletions waiting,
    // so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch.request.isNull());
    QCOMPARE(watch.ends(), 0);
    QVERIFY(!unsent.isNull());
    // It was never sent, so it never ends and never deletes itself.
    delete unsent;
}

void TestRequests::timeoutIsWrittenIntoCommands()
{
    Bench bench;
    SimpleCommandRequest *request = bench.request(&Bench::erase);
    QCOMPARE(request->timeout(), 500);
    // Has to be set before send(), which writes the value into the commands it queues. Without it
    // they would carry the default of 500.
    request->setTimeout(20000);
    request->send();
    bench.deliver();
    QCOMPARE(bench.communicator.queued.first().cmdTimeout(), 20000);
    request->abort();
}

void TestRequests::retainLocalIp()
{
    // A serial device has no IP.
    {
        Bench bench;
        SimpleCommandRequest *request = bench.request(&Bench::erase);
        LogCapture log;
        request->retainLocalIp();
        QCOMPARE(log.count(QStringLiteral("No IP to retain.")), 1);
        QVERIFY(request->retainedLocalAddress().isNull());
        request->abort();
        // Aborting an unsent request doesn't end it, so it must be deleted by hand.
        delete request;
    }
    // No communicator answers the call yet: the commands keep their own.
    {
        Bench bench(1, ipAddress);
        SimpleCommandRequest *request = bench.request(&Bench::erase);
        LogCapture log;
        request->retainLocalIp();
        QCOMPARE(log.count(QStringLiteral("Fixing local ip for DeviceRequest to")), 1);
        // Qt logs a warning naming invokeMethod when a method called by name doesn't exist. Its
        // absence shows that the lookup is skipped quietly for this communicator.
        QVERIFY(log.lines().filter(QStringLiteral("invokeMethod")).isEmpty());
        request->send();
        bench.deliver();
        QVERIFY(bench.communicator.queued.first().localAddress().isNull());
        request->abort();
    }
    // One that knows the route.
    RoutingCommunicator communicator;
    FactoryDevice device(&communicator);
    device.addFactory(std::make_unique<V2DeviceCommandFactory>(ipAddress, 2, 0));
    SimpleCommandRequest *request = new SimpleCommandRequest(&device, &Bench::perComponent);
    request->retainLocalIp();
    // The route is asked for once and the answer is there as soon as retainLocalIp() returns, with
    // no events run in between.
    QCOMPARE(communicator.asked, QList<QHostAddress>{ipAddress.ipAddress()});
    QCOMPARE(request->retainedLocalAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    request->send();
    QCoreApplication::processEvents();
    QCOMPARE(communicator.queued.size(), 2);
    // The retained address must be written into both commands, one for each component, and not
    // just into the first.
    for (const DeviceCommand &command : qAsConst(communicator.queued))
        QCOMPARE(command.localAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    request->abort();
}

// Provides the core application, and with it the event dispatching these tests need, without a
// GUI. The moc output is included below because classes with Q_OBJECT are defined in this source
// file.
QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
