// The simulated device base: one answer per interval in the order queued,
// time-outs while off line, and the device operations it starts.

#include "mockdevice.h"
#include "simplecommandrequest.h"
#include "v2devicecommandfactory.h"

#include <QElapsedTimer>
#include <QSharedPointer>
#include <QtTest>

namespace {

// Answers every command with its own message, RES set, and the message's
// payload as block data; counts what it executed.
class EchoDevice : public MockDevice
{
public:
    EchoDevice()
        : MockDevice(nullptr, nullptr)
    {
    }

    DevicePresetList presetList() const override { return {}; }
    DeviceData deviceData() const override { return {}; }
    DeviceDataExtension deviceDataExtension() const override { return {}; }
    Answer executeCmd(const DeviceCommand &command) override
    {
        // The sequence number is noted when the answer is formed, so a command that ends in a
        // time-out leaves no entry. The off-line tests count on that.
        executed << command.seqNo();
        // The answer gets a new header object built from the command's bytes, so setting RES does
        // not touch the header that the command itself holds.
        auto header = QSharedPointer<BasicHeader>::create(command.header()->bytes());
        header->setFlag(BasicHeader::RES);
        return {header, header->payload()};
    }

    QList<int> executed;
};

// Draws from the device's own factory, so repeated calls on one device take their commands from
// the same source and can be told apart by sequence number.
DeviceCommand pulseCommand(const MockDevice &device)
{
    return device.commandFactories().first()->connectionPulseCmd(1000, 10);
}

} // namespace

class TestMockDevice : public QObject
{
    Q_OBJECT

private slots:
    void answersOnePerIntervalInOrder();
    void offlineCommandsTimeOutUnlessOnlineBeforeTheirTurn();
    void cancelKeepsQueuedCommand();
    void onlineStateSignalsOnlyChanges();
    void identityOfADeviceWithoutTransport();
    void requestsEndThroughTheCommunicator();
};

// Queues three commands in one go and checks order, spacing and the fact that nothing is answered
// synchronously. The clock starts just before the first is queued, so every recorded time counts
// from there.
void TestMockDevice::answersOnePerIntervalInOrder()
{
    EchoDevice device;
    const int interval = 40;
    device.setResponseInterval(interval);
    QCOMPARE(device.mockCommunicator()->responseInterval(), interval);
    MockCommunicator *communicator = device.mockCommunicator();
    QElapsedTimer clock;
    QList<qint64> times;
    QList<int> answered;
    // The slot only records. Comparing order and times is left to the test body, which can stop
    // the test; a failed check in here would only leave the lambda.
    connect(communicator, &DeviceCommunicator::receivedResponse, this,
            [&](DeviceCommand command, AbstractHeaderPtr header, QByteArray) {
                times << clock.elapsed();
                answered << command.seqNo();
                QVERIFY(header->flag(BasicHeader::RES));
            });
    clock.start();
    const QList<DeviceCommand> commands{pulseCommand(device), pulseCommand(device), pulseCommand(device)};
    for (const DeviceCommand &command : commands)
        communicator->queueCmd(command);
    // Never inside queueCmd.
    QVERIFY(answered.isEmpty());
    // Turns the event loop until the third answer is in; without it the communicator would get no
    // chance to answer at all.
    QTRY_COMPARE(answered.size(), 3);
    QCOMPARE(answered, (QList<int>{commands.at(0).seqNo(), commands.at(1).seqNo(), commands.at(2).seqNo()}));
    // Answer i is due after i + 1 intervals: with 40 ms that is 40, 80 and 120, less 5 ms for
    // timer tolerance, so at least 35, 75 and 115. There is no upper bound, so a loaded machine
    // that answers late still passes.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(times.at(i) >= interval * (i + 1) - 5, qPrintable(QString::number(times.at(i))));
    QCOMPARE(device.executed.size(), 3);
}

// Whether a command is answered depends on the state when its turn comes, not on the state when it
// was queued. Both commands are queued off line, yet only the first times out.
void TestMockDevice::offlineCommandsTimeOutUnlessOnlineBeforeTheirTurn()
{
    EchoDevice device;
    device.setResponseInterval(30);
    MockCommunicator *communicator = device.mockCommunicator();
    QSignalSpy answers(communicator, &DeviceCommunicator::receivedResponse);
    QSignalSpy timeouts(communicator, &DeviceCommunicator::cmdTimedOut);
    device.setOnline(false);
    QVERIFY(!device.isOnline());
    communicator->queueCmd(pulseCommand(device));
    communicator->queueCmd(pulseCommand(device));
    // Waits for exactly the first time-out. The second command is then still queued with an
    // interval of 30 ms before it, which is the gap in which the device comes back.
    QTRY_COMPARE(timeouts.size(), 1);
    // Back on line before the second command's turn: it is answered.
    device.setOnline(true);
    QTRY_COMPARE(answers.size(), 1);
    // Still one time-out after the answer, so the second command ended once, in an answer, and the
    // first was never executed later.
    QCOMPARE(timeouts.size(), 1);
    QCOMPARE(device.executed.size(), 1);
}

void TestMockDevice::cancelKeepsQueuedCommand()
{
    EchoDevice device;
    device.setResponseInterval(10);
    MockCommunicator *communicator = device.mockCommunicator();
    QSignalSpy answers(communicator, &DeviceCommunicator::receivedResponse);
    const DeviceCommand command = pulseCommand(device);
    communicator->queueCmd(command);
    // Cancelling leaves the command in the queue: the count stays at 1 and the answer still comes,
    // for that same command.
    communicator->cancelCmd(command);
    QCOMPARE(communicator->queuedCount(), 1);
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first().value<DeviceCommand>(), command);
}

void TestMockDevice::onlineStateSignalsOnlyChanges()
{
    EchoDevice device;
    QSignalSpy changes(&device, &Device::onlineStateChanged);
    // A new device starts on line, so this call changes nothing and must not signal.
    device.setOnline(true);
    QCOMPARE(changes.size(), 0);
    device.setOnline(false);
    // Repeats the state just set; together the two calls may give one signal only.
    device.setOnline(false);
    QCOMPARE(changes.size(), 1);
    // The bit array holds one bit for each component, and this device has one.
    QCOMPARE(device.onlineComponents(), QBitArray(1, false));
    device.setOnline(true);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(device.onlineComponents(), QBitArray(1, true));
}

void TestMockDevice::identityOfADeviceWithoutTransport()
{
    EchoDevice device;
    QVERIFY(device.address() == DeviceAddress());
    QCOMPARE(device.componentCount(), 1);
    QCOMPARE(device.unitCount(), 1);
    QCOMPARE(device.communicator(), device.mockCommunicator());
    QCOMPARE(device.mockCommunicator()->parent(), &device);
    const QList<const AbstractDeviceCommandFactory *> factories = device.commandFactories();
    QCOMPARE(factories.size(), 1);
    QCOMPARE(factories.first()->protocolVersion(), 1);
    QCOMPARE(factories.first()->componentCount(), 1);
    const auto *v2 = dynamic_cast<const V2DeviceCommandFactory *>(factories.first());
    QVERIFY(v2);
    // Nothing has asked this factory for a command yet, so numbering is still at its start. Making
    // a command earlier in this test would break the comparison.
    QCOMPARE(v2->nextSeqNo(), quint16(1));
    // The braces set every field to zero, so the version below is the only value that the message
    // is built from.
    tDeviceData record{};
    record.firmwareVersion = 0x01020304;
    // The four bytes differ from one another, so a swapped byte order on the way through the
    // record would show.
    QCOMPARE(device.deviceDataMessage(record, 0).firmwareVersion, 0x01020304u);
}

void TestMockDevice::requestsEndThroughTheCommunicator()
{
    // Runs real requests on the simulated device: one whose two commands are both answered, then
    // one that is sent off line and has to fail.
    EchoDevice device;
    device.setResponseInterval(5);
    auto *request = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->connectionPulseCmd(1000, 0), factory->connectionPulseCmd(1000, 0)};
    });
    QSignalSpy finished(request, &BasicRequest::finished);
    request->send();
    // The request finishes once, after both commands, not once per command.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(device.executed.size(), 2);

    device.setOnline(false);
    auto *late = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->connectionPulseCmd(1000, 0)};
    });
    QSignalSpy failed(late, &BasicRequest::failed);
    late->send();
    QTRY_COMPARE(failed.size(), 1);
    // The signal's first argument is the reason. The communicator's time-out must arrive here as
    // TimedOut and not as some other failure.
    QCOMPARE(failed.first().first().value<BasicRequest::FailureReason>(), BasicRequest::TimedOut);
}

QTEST_GUILESS_MAIN(TestMockDevice)
#include "tst_mockdevice.moc"
