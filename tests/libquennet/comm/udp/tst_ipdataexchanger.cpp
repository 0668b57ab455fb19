// The UDP exchanger and its device connection manager against Python device
// peers on loopback: the exchanger's socket is bound to 127.0.0.1 and watches
// a second-generation peer and a first-generation one, each on UDP port 5001
// of a free loopback address it chose. Nothing is broadcast.

#include "binaryconverter.h"
#include "builtinregistry.h"
#include "deviceconnectionmanager.h"
#include "directlyconnecteddevice.h"
#include "ipdataexchanger.h"
#include "logcapture.h"
#include "orvpeer.h"
#include "retrievedevicedatarequest.h"
#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"
#include "versionnumber.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

const QHostAddress local(QStringLiteral("127.0.0.1"));
// The two ids must differ, since the tests look devices up by id alone. The value 0x2222 also
// stands literally in a log text expected by changedUniqueIdTakesTheDeviceOffline(), so changing
// it means changing both.
constexpr quint32 v2Uid = 0x2222;
constexpr quint32 v1Uid = 0x1111;

} // namespace

class TestIpDataExchanger : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function, and around each row of a
    // data-driven one, so both rows of the silent-device test get their own exchanger and peers.
    void init();
    void cleanup();

    void pingsFindBothGenerations();
    void commandsReachTheirEngineOrTimeOut();
    void managerInitialisesBothDevices();
    void silentDeviceGoesOfflineAtTheConnectionTimeout_data();
    void silentDeviceGoesOfflineAtTheConnectionTimeout();
    void returningDeviceIsAskedUntilItAnswers();
    void changedUniqueIdTakesTheDeviceOffline();
    void failedDeviceDataAreAskedAgain();

private:
    // Peers on both addresses with the given extra arguments; the exchanger
    // started, watching both.
    bool startAll(const QStringList &v2Arguments = QStringList(), const QStringList &v1Arguments = QStringList());
    // Reads the device data through the exchanger; the name, or a null string.
    QString deviceName(const AbstractDeviceCommandFactory &factory, BasicRequest::FailureReason *reason = nullptr);

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvPeer> m_v2Peer;
    std::unique_ptr<OrvPeer> m_v1Peer;
    // Free loopback addresses the peers chose: runs side by side never meet.
    QHostAddress m_v2Address;
    QHostAddress m_v1Address;
    // Tests pass its raw pointer to a manager on their stack. That manager is gone when the test
    // function returns, before cleanup() destroys the exchanger.
    std::unique_ptr<IpDataExchanger> m_exchanger;
};

void TestIpDataExchanger::initTestCase()
{
    m_registry = makeBuiltinRegistry();
    // The spies read devices and addresses from the signals' arguments.
    qRegisterMetaType<Device *>();
    qRegisterMetaType<QHostAddress>();
}

// A new exchanger for each run, with nothing carried over from the one before. The short intervals
// keep the tests quick; a test that needs other waits sets them before startAll().
void TestIpDataExchanger::init()
{
    m_exchanger = std::make_unique<IpDataExchanger>(local);
    m_exchanger->setPingInterval(100);
    m_exchanger->setBaseWaitTimeout(100);
}

void TestIpDataExchanger::cleanup()
{
    // A test can fail before startAll() has made the peers, hence the null checks. Printing has to
    // come before the resets below, which destroy the peers and their error text.
    if (QTest::currentTestFailed()) {
        if (m_v2Peer)
            qWarning().noquote() << "V2 peer:" << m_v2Peer->errorText().right(2000);
        if (m_v1Peer)
            qWarning().noquote() << "V1 peer:" << m_v1Peer->errorText().right(2000);
    }
    m_exchanger.reset();
    m_v2Peer.reset();
    m_v1Peer.reset();
    // Objects handed to deleteLater() would otherwise wait for a later event loop, possibly inside
    // the next test. The null receiver makes this cover the pending deletions of every object in
    // this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Extra arguments are appended to the defaults. A peer picks its address while starting, so the
// watchlist can be filled only afterwards, and init() follows it. If the V2 peer fails to start,
// the V1 peer is not tried; if either fails, the exchanger stays uninitialised. Spies and managers
// are created before this call, or they could miss the first signals.
bool TestIpDataExchanger::startAll(const QStringList &v2Arguments, const QStringList &v1Arguments)
{
    m_v2Peer = std::make_unique<OrvPeer>(QStringList{QStringLiteral("--udp"), QStringLiteral("loopback"),
                                                     QStringLiteral("--unique-id"), QString::number(v2Uid),
                                                     QStringLiteral("--name"), QStringLiteral("Network V2")}
                                         + v2Arguments);
    m_v1Peer = std::make_unique<OrvPeer>(QStringList{QStringLiteral("--udp"), QStringLiteral("loopback"), QStringLiteral("--v1"),
                                                     QStringLiteral("--unique-id"), QString::number(v1Uid),
                                                     QStringLiteral("--name"), QStringLiteral("Network V1")}
                                         + v1Arguments);
    if (!m_v2Peer->start() || !m_v1Peer->start())
        return false;
    m_v2Address = m_v2Peer->address();
    m_v1Address = m_v1Peer->address();
    m_exchanger->setWatchlist({m_v2Address, m_v1Address});
    m_exchanger->init();
    return true;
}

// Sends one request and waits until it ends or 5000 ms pass. The name stays null on a failure and
// when the request does not end in time. The reason is written on failure alone, so callers set it
// beforehand to a value other than the one they expect.
QString TestIpDataExchanger::deviceName(const AbstractDeviceCommandFactory &factory, BasicRequest::FailureReason *reason)
{
    auto *request = new RetrieveDeviceDataRequest(&factory, m_exchanger.get());
    // As the context object of both connections, it cuts them when the function returns. The
    // lambdas capture locals by reference, so a request that ends after the wait must not reach
    // them.
    QObject scope;
    QString name;
    bool ended = false;
    connect(request, &BasicRequest::finished, &scope, [&] {
        name = request->deviceData().name();
        ended = true;
    });
    connect(request, &BasicRequest::failed, &scope, [&](BasicRequest::FailureReason failure) {
        if (reason)
            *reason = failure;
        ended = true;
    });
    request->send();
    OrvPeer::waitUntil([&] { return ended; }, 5000);
    return name;
}

void TestIpDataExchanger::pingsFindBothGenerations()
{
    QSignalSpy started(m_exchanger.get(), &IpDataExchanger::newProtocolStarted);
    QSignalSpy online(m_exchanger.get(), &IpDataExchanger::onlineStateChanged);
    QVERIFY(!m_exchanger->isStarted());
    QCOMPARE(m_exchanger->socketCount(), 0);
    QVERIFY(startAll());
    QVERIFY(m_exchanger->isStarted());
    // Loopback cannot broadcast: one socket, on the interface address.
    QCOMPARE(m_exchanger->socketCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 5000);
    // The peers may answer in either order, so the signals are sorted by address before comparing.
    // The protocol version is 1 for the second generation and 0 for the first.
    QMap<QString, QPair<uint, int>> found;
    for (const QList<QVariant> &arguments : qAsConst(started))
        found.insert(arguments.at(0).value<QHostAddress>().toString(), {arguments.at(1).toUInt(), arguments.at(2).toInt()});
    QCOMPARE(found.value(m_v2Address.toString()), qMakePair(uint(v2Uid), 1));
    QCOMPARE(found.value(m_v1Address.toString()), qMakePair(uint(v1Uid), 0));
    QCOMPARE(m_exchanger->protocolVersion(m_v2Address), 1);
    QCOMPARE(m_exchanger->protocolVersion(m_v1Address), 0);
    // A new engine counts as on-line from the start: only a return is reported.
    QVERIFY(online.isEmpty());

    // The local address of the route, as a request asks it.
    QHostAddress answer;
    // Calling by name fails, returning false, unless localIpForIpAddr is known to the meta-object
    // system, so this also guards the method's declaration as a slot or invokable.
    QVERIFY(QMetaObject::invokeMethod(m_exchanger.get(), "localIpForIpAddr", Q_RETURN_ARG(QHostAddress, answer),
                                      Q_ARG(QHostAddress, m_v1Address)));
    QCOMPARE(answer, local);
    // No engine serves this address, so there is no route to report and the result is a null
    // address.
    QCOMPARE(m_exchanger->localIpForIpAddr(QHostAddress(QStringLiteral("127.0.0.9"))), QHostAddress());

    // Pings go on at the interval; each peer has answered several.
    QVERIFY(m_v2Peer->waitForEvents(QStringLiteral("ping"), 3));
    QVERIFY(m_v1Peer->waitForEvents(QStringLiteral("ping"), 3));
    m_exchanger->stopSendingPing();
    QCOMPARE(started.count(), 2);
}

void TestIpDataExchanger::commandsReachTheirEngineOrTimeOut()
{
    // Waits far beyond deviceName()'s five seconds: a command that times out
    // there cannot have waited for an answer.
    m_exchanger->setBaseWaitTimeout(10 * 60 * 1000);
    QSignalSpy started(m_exchanger.get(), &IpDataExchanger::newProtocolStarted);
    QVERIFY(startAll());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 5000);

    // The address in the factory picks the engine, and the factory's generation must match that
    // engine's. The calls below try right pairings, a wrong one and an address without engine.
    V2DeviceCommandFactory v2Factory(DeviceAddress(m_v2Address), 1, 100);
    V1DeviceCommandFactory v1Factory(DeviceAddress(m_v1Address), 1);
    QCOMPARE(deviceName(v2Factory), QStringLiteral("Network V2"));
    // The first generation's device data come by its block transfer.
    QCOMPARE(deviceName(v1Factory), QStringLiteral("Network V1"));
    QVERIFY(m_v1Peer->waitForEvents(QStringLiteral("download-done")));

    // A command of the other generation, and one for an address without
    // engine, time out at once.
    LogCapture log;
    BasicRequest::FailureReason reason = BasicRequest::Aborted;
    V1DeviceCommandFactory mismatched(DeviceAddress(m_v2Address), 1);
    QVERIFY(deviceName(mismatched, &reason).isNull());
    QCOMPARE(reason, BasicRequest::TimedOut);
    QCOMPARE(log.count(QStringLiteral("pv mismatch for IP %1 ... protocol has pv# 1 , cmd has pv# 0 ... Faking timeout.")
                           .arg(m_v2Address.toString())),
             1);
    reason = BasicRequest::Aborted;
    V2DeviceCommandFactory unknown(DeviceAddress(QHostAddress(QStringLiteral("127.0.0.9"))), 1, 200);
    QVERIFY(deviceName(unknown, &reason).isNull());
    QCOMPARE(reason, BasicRequest::TimedOut);
    QCOMPARE(log.count(QStringLiteral("Command goes to unknown host.")), 1);
    QVERIFY(!m_exchanger->isBusy(m_v2Address));
}

void TestIpDataExchanger::managerInitialisesBothDevices()
{
    LogCapture log;
    BinaryConverter converter(m_registry.get());
    DeviceConnectionManager manager(m_exchanger.get(), m_registry.get(), &converter);
    // With preset lists read, the two signals come apart: newDeviceFound waits for the device
    // data, newDeviceInitialized for the preset list as well.
    manager.setReadsPresetList(true);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);
    QSignalSpy initialized(&manager, &DeviceConnectionManager::newDeviceInitialized);
    QVERIFY(startAll({QStringLiteral("--preset"), QStringLiteral("2:0:300")}));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 5000);
    DirectlyConnectedDevice *v2Device = manager.device(v2Uid);
    DirectlyConnectedDevice *v1Device = manager.device(v1Uid);
    QVERIFY(v2Device && v1Device);
    // This must hold as soon as the devices are found, without waiting for newDeviceInitialized,
    // which is polled further down.
    QVERIFY(manager.isInitialized(v2Uid) && manager.isInitialized(v1Uid));
    // The manager is the QObject parent, so the devices die with it; pointers to them must not be
    // used beyond the manager's life.
    QCOMPARE(v2Device->parent(), &manager);
    QCOMPARE(v2Device->protocolVersion(), 1);
    QCOMPARE(v1Device->protocolVersion(), 0);
    QCOMPARE(v2Device->address(), DeviceAddress(m_v2Address));
    QCOMPARE(v1Device->address(), DeviceAddress(m_v1Address));
    QCOMPARE(v2Device->deviceData().name(), QStringLiteral("Network V2"));
    QCOMPARE(v1Device->deviceData().name(), QStringLiteral("Network V1"));
    // The peers claim no component at all.
    QCOMPARE(v2Device->componentCount(), 1);
    QCOMPARE(log.count(QStringLiteral("Device claims to have 0 components. Assuming 1.")), 2);
    // Each device's preset list announces it initialised, once.
    QTRY_COMPARE_WITH_TIMEOUT(initialized.count(), 2, 5000);
    QCOMPARE(v2Device->presetList().count(), 1);
    QCOMPARE(v1Device->presetList().count(), 0);
    // Later pings find nothing new.
    const int pings = m_v2Peer->events(QStringLiteral("ping")).size();
    QVERIFY(m_v2Peer->waitForEvents(QStringLiteral("ping"), pings + 2));
    QCOMPARE(found.count(), 2);
    QCOMPARE(initialized.count(), 2);
    QCOMPARE(log.count(QStringLiteral("Preparing device: uniqueId")), 2);
}

void TestIpDataExchanger::silentDeviceGoesOfflineAtTheConnectionTimeout_data()
{
    QTest::addColumn<bool>("firstGeneration");
    QTest::newRow("first generation") << true;
    QTest::newRow("second generation") << false;
}

// Mutes one peer, waits for its engine to time out, then lets it return with other firmware. The
// other peer keeps answering and serves as control: a time-out must stay with the device it
// belongs to.
void TestIpDataExchanger::silentDeviceGoesOfflineAtTheConnectionTimeout()
{
    QFETCH(bool, firstGeneration);
    constexpr int connectionTimeout = 600;
    m_exchanger->setConnectionTimeout(connectionTimeout);
    BinaryConverter converter(m_registry.get());
    DeviceConnectionManager manager(m_exchanger.get(), m_registry.get(), &converter);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);
    QVERIFY(startAll());
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 5000);
    OrvPeer *peer = firstGeneration ? m_v1Peer.get() : m_v2Peer.get();
    const QHostAddress address = firstGeneration ? m_v1Address : m_v2Address;
    DirectlyConnectedDevice *device = manager.device(firstGeneration ? v1Uid : v2Uid);
    DirectlyConnectedDevice *other = manager.device(firstGeneration ? v2Uid : v1Uid);
    QSignalSpy onlineChanged(device, &Device::onlineStateChanged);
    QSignalSpy dataChanged(device, &Device::deviceDataChanged);

    peer->control(QStringLiteral("mute"));
    QVERIFY(peer->waitForEvents(QStringLiteral("muted")));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(onlineChanged.wait(5000));
    // Not before the time-out: pings answered until the mute refreshed it.
    QVERIFY2(clock.elapsed() >= connectionTimeout - 150, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(device->onlineComponents(), QBitArray(1, false));
    QCOMPARE(m_exchanger->protocolVersion(address), -1);
    QCOMPARE(other->onlineComponents(), QBitArray(1, true));

    // Back again, restarted with a new firmware meanwhile: the same object
    // comes on-line and shows the device's data as they are now.
    peer->control(QStringLiteral("firmware 0x01000300"));
    QVERIFY(peer->waitForEvents(QStringLiteral("firmware")));
    // Still the old version: a muted peer cannot tell of the change, so the new one below has to
    // come from data read again after the return.
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x00090A00));
    peer->control(QStringLiteral("unmute"));
    QVERIFY(onlineChanged.wait(5000));
    QCOMPARE(device->onlineComponents(), QBitArray(1, true));
    QTRY_COMPARE_WITH_TIMEOUT(device->firmwareVersion(), VersionNumber::fromWord(0x01000300), 5000);
    QVERIFY(!dataChanged.isEmpty());
    QCOMPARE(device->deviceData().name(), firstGeneration ? QStringLiteral("Network V1") : QStringLiteral("Network V2"));
    QCOMPARE(manager.device(firstGeneration ? v1Uid : v2Uid), device);
    QCOMPARE(found.count(), 2);
}

void TestIpDataExchanger::returningDeviceIsAskedUntilItAnswers()
{
    m_exchanger->setConnectionTimeout(600);
    BinaryConverter converter(m_registry.get());
    DeviceConnectionManager manager(m_exchanger.get(), m_registry.get(), &converter);
    manager.setRetryDelay(200);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);
    QVERIFY(startAll());
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 5000);
    DirectlyConnectedDevice *device = manager.device(v2Uid);
    QSignalSpy onlineChanged(device, &Device::onlineStateChanged);

    // Away, and back with a new firmware, it refuses its device data at first.
    m_v2Peer->control(QStringLiteral("mute"));
    QVERIFY(onlineChanged.wait(5000));
    m_v2Peer->control(QStringLiteral("firmware 0x01000300"));
    m_v2Peer->control(QStringLiteral("reject 2:1"));
    // The refusal must be in force before the unmute, or the first read after the return could
    // succeed and no retry would be seen.
    QVERIFY(m_v2Peer->waitForEvents(QStringLiteral("rejecting")));
    LogCapture log;
    // The trailing blank keeps types such as 20 out of the match. The reads made at first contact
    // are subtracted, so two more mean one refused attempt and at least one retry.
    const int reads = m_v2Peer->events(QStringLiteral("command")).filter(QStringLiteral("type=2 ")).size();
    m_v2Peer->control(QStringLiteral("unmute"));
    QVERIFY(onlineChanged.wait(5000));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_v2Peer->events(QStringLiteral("command")).filter(QStringLiteral("type=2 ")).size() >= reads + 2, 5000);
    QVERIFY(log.count(QStringLiteral("Failed to initialize device on %1 . Retry in 0.2 seconds.").arg(m_v2Address.toString()))
            >= 1);
    // Refused reads leave the last known data in place, and the device counts as on-line all the
    // same.
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x00090A00));
    QVERIFY(device->isOnline());

    // Asked again until it answers.
    m_v2Peer->control(QStringLiteral("accept 2"));
    QTRY_COMPARE_WITH_TIMEOUT(device->firmwareVersion(), VersionNumber::fromWord(0x01000300), 5000);
    QCOMPARE(manager.device(v2Uid), device);
    QCOMPARE(found.count(), 2);
}

// The address goes on answering throughout, so no connection time-out is involved: the changed id
// alone takes the old device off-line.
void TestIpDataExchanger::changedUniqueIdTakesTheDeviceOffline()
{
    BinaryConverter converter(m_registry.get());
    DeviceConnectionManager manager(m_exchanger.get(), m_registry.get(), &converter);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);
    QVERIFY(startAll());
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 5000);
    DirectlyConnectedDevice *device = manager.device(v2Uid);
    QSignalSpy onlineChanged(device, &Device::onlineStateChanged);

    LogCapture log;
    m_v2Peer->control(QStringLiteral("uid 0x5555"));
    QVERIFY(onlineChanged.wait(5000));
    QCOMPARE(device->onlineComponents(), QBitArray(1, false));
    QCOMPARE(log.count(QStringLiteral("uniqueId changed from 0x2222 to 0x5555")), 1);
    // Another device answers at the address now: it gets its own object.
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 3, 5000);
    QVERIFY(manager.device(0x5555) && manager.device(0x5555) != device);
    QCOMPARE(manager.device(0x5555)->address(), DeviceAddress(m_v2Address));
    // Answers under the new id must not revive the old object: it is off-line still, after exactly
    // one change.
    QCOMPARE(device->onlineComponents(), QBitArray(1, false));
    QCOMPARE(onlineChanged.count(), 1);
}

// Unlike a device that returns, this one refuses its data from first contact. The manager then
// holds an object for it, but neither announces it nor calls it initialised.
void TestIpDataExchanger::failedDeviceDataAreAskedAgain()
{
    LogCapture log;
    BinaryConverter converter(m_registry.get());
    DeviceConnectionManager manager(m_exchanger.get(), m_registry.get(), &converter);
    manager.setRetryDelay(200);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);
    QVERIFY(startAll({QStringLiteral("--reject"), QStringLiteral("2:1")}));
    // The second and third read each follow a failure, so three reads imply at least two logged
    // failures.
    QTRY_VERIFY_WITH_TIMEOUT(m_v2Peer->events(QStringLiteral("command")).filter(QStringLiteral("type=2 ")).size() >= 3, 5000);
    QVERIFY(log.count(QStringLiteral("Failed to initialize device on %1 . Retry in 0.2 seconds.").arg(m_v2Address.toString()))
            >= 2);
    QVERIFY(!manager.isInitialized(v2Uid));
    QVERIFY(manager.device(v2Uid));
    // The other device is found meanwhile.
    QTRY_VERIFY(manager.isInitialized(v1Uid));
    QCOMPARE(found.count(), 1);
}

// Supplies main() with a QCoreApplication. The moc output is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIpDataExchanger)
#include "tst_ipdataexchanger.moc"
