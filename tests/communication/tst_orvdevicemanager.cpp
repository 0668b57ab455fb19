// The device manager finding Python device peers on pseudo-terminals that a
// test lister offers with chosen USB ids: discovery, initialisation, lost and
// returning ports, a device that restarts under the same path between two
// polls, the order of queries, silent devices and devices of several
// components.

#include "devicelink.h"
#include "helddevice.h"
#include "listedserialports.h"
#include "logcapture.h"
#include "ipdataexchanger.h"
#include "orvdevicemanager.h"
#include "versionnumber.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

class TestOrvDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void foundInitialisedLostAndFoundAgain();
    void restartUnderTheSamePathIsNoticed();
    void twoPortsQueriedInListOrder();
    void swappedPortsChangeTheActiveList();
    void otherUsbIdsNeverQueried_data();
    void otherUsbIdsNeverQueried();
    void silentDeviceFailsOnceAndIsNotAskedAgain();
    void componentCount_data();
    void componentCount();
    void announceDeviceEmitsFoundBeforeInitialized();
    void networkTransportStaysIdle();

private:
    // The peer's distinct sequence numbers of device-data commands, in order.
    static QStringList deviceDataSeqs(OrvPeer &peer);
    // Owned by the test case; null when the peer does not start.
    OrvPeer *startPeer(const QStringList &arguments = QStringList());

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    ListedSerialPorts *m_ports = nullptr;
    std::unique_ptr<OrvDeviceManager> m_manager;
    std::vector<std::unique_ptr<OrvPeer>> m_peers;
};

void TestOrvDeviceManager::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
    // The spies read devices from the signals' arguments.
    qRegisterMetaType<Device *>();
}

void TestOrvDeviceManager::init()
{
    auto ports = std::make_unique<ListedSerialPorts>();
    m_ports = ports.get();
    m_manager = std::make_unique<OrvDeviceManager>(m_registry.get(), QHostAddress(), nullptr, std::move(ports));
    // Tests poll by hand unless they shorten the interval.
    m_manager->setPollInterval(60 * 60 * 1000);
    m_manager->serialExchanger()->setBaseWaitTimeout(100);
}

void TestOrvDeviceManager::cleanup()
{
    if (QTest::currentTestFailed()) {
        for (const auto &peer : m_peers)
            qWarning().noquote() << "Peer:" << peer->errorText().right(2000);
    }
    m_peers.clear();
    m_manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OrvPeer *TestOrvDeviceManager::startPeer(const QStringList &arguments)
{
    m_peers.push_back(std::make_unique<OrvPeer>(arguments));
    return m_peers.back()->start() ? m_peers.back().get() : nullptr;
}

QStringList TestOrvDeviceManager::deviceDataSeqs(OrvPeer &peer)
{
    QStringList seqs;
    const QStringList commands = peer.events(QStringLiteral("command"));
    for (const QString &command : commands) {
        if (!command.startsWith(QStringLiteral("type=2 ")))
            continue;
        const QString seq = command.section(QLatin1Char(' '), 1, 1);
        if (!seqs.contains(seq))
            seqs << seq;
    }
    return seqs;
}

void TestOrvDeviceManager::foundInitialisedLostAndFoundAgain()
{
    OrvPeer *peer = startPeer({QStringLiteral("--preset"), QStringLiteral("3:0:700")});
    QVERIFY(peer);
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    QSignalSpy initialized(m_manager.get(), &OrvDeviceManager::deviceInitialized);
    QSignalSpy activeChanged(m_manager.get(), &OrvDeviceManager::activeSerialPortsChanged);
    const SerialPortInfo port = ListedSerialPorts::usbPort(peer->path());
    QList<bool> busy;
    connect(m_manager.get(), &OrvDeviceManager::portBusyStateChanged, this, [&](const SerialPortInfo &changed) {
        if (changed == port)
            busy << m_manager->isBusy(DeviceAddress(port));
    });
    m_ports->ports = {port};

    m_manager->poll();
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(m_manager->activeSerialPorts(), QList<SerialPortInfo>{port});
    QVERIFY(found.wait(5000));
    QCOMPARE(busy.mid(0, 2), (QList<bool>{true, false}));
    auto *device = qobject_cast<DirectlyConnectedDevice *>(found.at(0).at(0).value<Device *>());
    QVERIFY(device);
    QCOMPARE(device, m_manager->device(DeviceLink::peerUid));
    QCOMPARE(device->parent(), m_manager.get());
    QCOMPARE(device->address(), DeviceAddress(port));
    QCOMPARE(device->deviceData().name(), QStringLiteral("ORV Peer"));
    QCOMPARE(device->protocolVersion(), 1);
    // Initialised only once the preset list has arrived.
    QCOMPARE(initialized.count(), 0);
    QVERIFY(initialized.wait(5000));
    QCOMPARE(initialized.at(0).at(0).value<Device *>(), device);
    QCOMPARE(device->presetList().count(), 1);
    QCOMPARE(device->onlineComponents(), QBitArray(1, true));

    // Polls that list the same port ask nothing again.
    m_manager->poll();
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(deviceDataSeqs(*peer).size(), 1);

    // The port vanishes: off-line within one poll, the object kept.
    // A listing already running when the port went may still name it, so
    // the second completed poll at the latest takes the device off-line.
    QSignalSpy onlineChanged(device, &Device::onlineStateChanged);
    QSignalSpy polls(m_manager.get(), &OrvDeviceManager::pollCompleted);
    m_manager->setPollInterval(100);
    m_ports->ports.clear();
    QVERIFY(onlineChanged.wait(5000));
    QVERIFY2(polls.count() <= 2, qPrintable(QString::number(polls.count())));
    QCOMPARE(device->onlineComponents(), QBitArray(1, false));
    QCOMPARE(activeChanged.count(), 2);
    QVERIFY(m_manager->activeSerialPorts().isEmpty());
    QVERIFY(!m_manager->isBusy(DeviceAddress(port)));
    peer->stop();

    // The same unique id on another pty takes the same object.
    m_manager->setPollInterval(60 * 60 * 1000);
    OrvPeer *moved = startPeer();
    QVERIFY(moved);
    const SerialPortInfo otherPort = ListedSerialPorts::usbPort(moved->path());
    m_ports->ports = {otherPort};
    m_manager->poll();
    QVERIFY(found.wait(5000));
    QCOMPARE(found.count(), 2);
    QCOMPARE(found.at(1).at(0).value<Device *>(), device);
    QCOMPARE(device->address(), DeviceAddress(otherPort));
    QCOMPARE(device->onlineComponents(), QBitArray(1, true));
    QVERIFY(initialized.wait(5000));
    QCOMPARE(device->presetList().count(), 0);
    // Found twice, still forwarded once per reading of its list.
    QCOMPARE(initialized.count(), 2);
    QSignalSpy listRead(device, &Device::retrievedPresetList);
    device->refreshPresetList();
    QVERIFY(listRead.wait(5000));
    QCOMPARE(initialized.count(), 3);
}

// A device port keeps its path while the device restarts (the system names
// the new line as the old one): the lister lists it at every poll, so only
// the broken line tells that the device went away. A symbolic link stands
// for that path.
void TestOrvDeviceManager::restartUnderTheSamePathIsNoticed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ttyACM0"));
    OrvPeer *before = startPeer({QStringLiteral("--firmware"), QStringLiteral("0x01000200")});
    QVERIFY(before);
    QVERIFY(QFile::link(before->path(), path));
    const SerialPortInfo port = ListedSerialPorts::usbPort(path);
    m_ports->ports = {port};
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    QSignalSpy activeChanged(m_manager.get(), &OrvDeviceManager::activeSerialPortsChanged);
    m_manager->poll();
    QVERIFY(found.wait(5000));
    auto *device = qobject_cast<DirectlyConnectedDevice *>(found.at(0).at(0).value<Device *>());
    QVERIFY(device);
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x01000200));
    QSignalSpy dataChanged(device, &Device::deviceDataChanged);

    // The device restarts: its line breaks, and it is off line at once,
    // though its port stays listed.
    before->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!device->isOnline(), 5000);
    QCOMPARE(m_manager->activeSerialPorts(), QList<SerialPortInfo>{port});
    QCOMPARE(activeChanged.count(), 1);

    // It is back under the same path, with a new firmware, by the next poll:
    // asked again, the same object takes its new data.
    OrvPeer *after = startPeer({QStringLiteral("--firmware"), QStringLiteral("0x01000300")});
    QVERIFY(after);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(after->path(), path));
    m_manager->poll();
    QVERIFY(found.wait(5000));
    QCOMPARE(found.at(1).at(0).value<Device *>(), device);
    QCOMPARE(m_manager->device(DeviceLink::peerUid), device);
    QVERIFY(device->isOnline());
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x01000300));
    QVERIFY(!dataChanged.isEmpty());
    QCOMPARE(activeChanged.count(), 1);

    // Later polls of the sound line ask nothing again: a read of the
    // device's data, queued behind anything they sent, is the second.
    m_manager->poll();
    m_manager->poll();
    dataChanged.clear();
    device->refreshDeviceData();
    QVERIFY(dataChanged.wait(5000));
    QCOMPARE(deviceDataSeqs(*after).size(), 2);
    QCOMPARE(found.count(), 2);
}

void TestOrvDeviceManager::twoPortsQueriedInListOrder()
{
    // The first device answers late: the second is found meanwhile, on its
    // own transport.
    OrvPeer *late = startPeer({QStringLiteral("--unique-id"), QStringLiteral("0x1111"), QStringLiteral("--delay"),
                           QStringLiteral("1200"), QStringLiteral("--name"), QStringLiteral("Late")});
    OrvPeer *quick = startPeer({QStringLiteral("--unique-id"), QStringLiteral("0x2222"), QStringLiteral("--name"),
                            QStringLiteral("Quick")});
    QVERIFY(late && quick);
    m_manager->serialExchanger()->setBaseWaitTimeout(2000);
    m_ports->ports = {ListedSerialPorts::usbPort(late->path()), ListedSerialPorts::usbPort(quick->path())};
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    m_manager->poll();
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 8000);
    QCOMPARE(found.at(0).at(0).value<Device *>()->deviceData().name(), QStringLiteral("Quick"));
    QCOMPARE(found.at(1).at(0).value<Device *>()->deviceData().name(), QStringLiteral("Late"));
    // Queried in list order: the manager's factory numbers from 5000.
    QCOMPARE(deviceDataSeqs(*late).value(0), QStringLiteral("seq=0x1388"));
    QCOMPARE(deviceDataSeqs(*quick).value(0), QStringLiteral("seq=0x1389"));
    QVERIFY(m_manager->device(0x1111) != m_manager->device(0x2222));
}

void TestOrvDeviceManager::swappedPortsChangeTheActiveList()
{
    // No device behind either path: each query fails once.
    const SerialPortInfo first = ListedSerialPorts::usbPort(QStringLiteral("/nonexistent/ttyACM0"));
    const SerialPortInfo second = ListedSerialPorts::usbPort(QStringLiteral("/nonexistent/ttyACM1"));
    QSignalSpy failed(m_manager.get(), &OrvDeviceManager::deviceInitFailed);
    QSignalSpy activeChanged(m_manager.get(), &OrvDeviceManager::activeSerialPortsChanged);
    m_ports->ports = {first, second};
    m_manager->poll();
    QTRY_COMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).value<SerialPortInfo>(), first);
    QCOMPARE(failed.at(1).at(0).value<SerialPortInfo>(), second);

    m_ports->ports = {second, first};
    m_manager->poll();
    QCOMPARE(activeChanged.count(), 2);
    QCOMPARE(m_manager->activeSerialPorts(), (QList<SerialPortInfo>{second, first}));
    m_manager->poll();
    QCOMPARE(activeChanged.count(), 2);
    // A failed port stays listed and is not asked again.
    QCoreApplication::processEvents();
    QCOMPARE(failed.count(), 2);
}

void TestOrvDeviceManager::otherUsbIdsNeverQueried_data()
{
    QTest::addColumn<bool>("hasIds");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("productId");
    QTest::newRow("vendor id of the family, other product id") << true << 0x1FC9 << 0x80DE;
    QTest::newRow("other vendor id, product id of the family") << true << 0x1FCA << 0x80DD;
    QTest::newRow("no USB ids") << false << 0 << 0;
}

void TestOrvDeviceManager::otherUsbIdsNeverQueried()
{
    QFETCH(bool, hasIds);
    QFETCH(int, vendorId);
    QFETCH(int, productId);
    OrvPeer *foreign = startPeer({QStringLiteral("--unique-id"), QStringLiteral("0x3333")});
    OrvPeer *device = startPeer();
    QVERIFY(foreign && device);
    const SerialPortInfo foreignPort = hasIds ? ListedSerialPorts::usbPort(foreign->path(), vendorId, productId)
                                              : SerialPortInfo(foreign->path());
    const SerialPortInfo devicePort = ListedSerialPorts::usbPort(device->path());
    m_ports->ports = {foreignPort, devicePort};
    QSignalSpy initialized(m_manager.get(), &OrvDeviceManager::deviceInitialized);
    m_manager->poll();
    QCOMPARE(m_manager->activeSerialPorts(), QList<SerialPortInfo>{devicePort});
    // The listed device goes through several exchanges meanwhile.
    QVERIFY(initialized.wait(5000));
    QVERIFY(foreign->events(QStringLiteral("command")).isEmpty());
    QVERIFY(!m_manager->device(0x3333));
}

void TestOrvDeviceManager::silentDeviceFailsOnceAndIsNotAskedAgain()
{
    OrvPeer *peer = startPeer();
    QVERIFY(peer);
    peer->control(QStringLiteral("mute"));
    QVERIFY(peer->waitForEvents(QStringLiteral("muted")));
    const SerialPortInfo port = ListedSerialPorts::usbPort(peer->path());
    m_ports->ports = {port};
    QSignalSpy failed(m_manager.get(), &OrvDeviceManager::deviceInitFailed);
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    m_manager->poll();
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.at(0).at(0).value<SerialPortInfo>(), port);
    for (int i = 0; i < 3; ++i)
        m_manager->poll();
    // Only an explicit query asks again; polls sent nothing before it.
    m_manager->queryDevice(port);
    QVERIFY(failed.wait(5000));
    QCOMPARE(failed.count(), 2);
    QVERIFY(found.isEmpty());
    QCOMPARE(deviceDataSeqs(*peer), (QStringList{QStringLiteral("seq=0x1388"), QStringLiteral("seq=0x1389")}));
}

void TestOrvDeviceManager::componentCount_data()
{
    QTest::addColumn<QString>("deviceType");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("claimLogged");
    // Types below 256 take the built-in count (1 for a type without one).
    QTest::newRow("built-in count") << QStringLiteral("0x84") << QStringLiteral("0") << 1 << false;
    QTest::newRow("reported count of two") << QStringLiteral("0x101") << QStringLiteral("2") << 2 << false;
    QTest::newRow("reported count of none") << QStringLiteral("0x101") << QStringLiteral("0") << 1 << true;
}

void TestOrvDeviceManager::componentCount()
{
    QFETCH(QString, deviceType);
    QFETCH(QString, reported);
    QFETCH(int, components);
    QFETCH(bool, claimLogged);
    LogCapture log;
    OrvPeer *peer = startPeer({QStringLiteral("--device-type"), deviceType, QStringLiteral("--component-count"), reported});
    QVERIFY(peer);
    m_ports->ports = {ListedSerialPorts::usbPort(peer->path())};
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    m_manager->poll();
    QVERIFY(found.wait(5000));
    auto *device = qobject_cast<DirectlyConnectedDevice *>(found.at(0).at(0).value<Device *>());
    QCOMPARE(device->componentCount(), components);
    QCOMPARE(device->commandFactory()->componentCount(), components);
    QCOMPARE(log.count(QStringLiteral("Device claims to have 0 components. Assuming 1.")), claimLogged ? 1 : 0);
    if (components > 1) {
        // The records of every component are read again, one command each.
        QSignalSpy dataChanged(device, &Device::deviceDataChanged);
        QVERIFY(dataChanged.wait(5000));
        QCOMPARE(device->deviceData().count(), components);
        QCOMPARE(deviceDataSeqs(*peer).size(), 1 + components);
    }
}

void TestOrvDeviceManager::announceDeviceEmitsFoundBeforeInitialized()
{
    HeldDevice device;
    QStringList order;
    connect(m_manager.get(), &OrvDeviceManager::deviceFound, this, [&](Device *d) {
        QCOMPARE(d, &device);
        order << QStringLiteral("found");
    });
    connect(m_manager.get(), &OrvDeviceManager::deviceInitialized, this, [&](Device *d) {
        QCOMPARE(d, &device);
        order << QStringLiteral("initialized");
    });
    m_manager->announceDevice(&device);
    QCOMPARE(order, (QStringList{QStringLiteral("found"), QStringLiteral("initialized")}));
    QVERIFY(m_manager->activeSerialPorts().isEmpty());
}

void TestOrvDeviceManager::networkTransportStaysIdle()
{
    // A listener where a started exchanger on 127.0.0.1 would be heard: each
    // datagram as one line of hexadecimal digits.
    QProcess listener;
    listener.start(QStringLiteral(SORVANE_PYTHON3),
                   {QStringLiteral("-c"), QStringLiteral("import socket, sys\n"
                                                         "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                                         "s.bind(('127.0.0.1', 5001))\n"
                                                         "print('ready', flush=True)\n"
                                                         "while True:\n"
                                                         "    print(s.recv(65536).hex(), flush=True)\n")});
    QVERIFY(listener.waitForStarted(10000));
    QVERIFY(listener.waitForReadyRead(10000));
    QCOMPARE(listener.readLine().trimmed(), QByteArray("ready"));

    OrvDeviceManager manager(m_registry.get(), QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(manager.ipExchanger()->interfaceAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    // A poll with the system's lister, which lists in a worker thread.
    QSignalSpy completed(&manager, &OrvDeviceManager::pollCompleted);
    manager.poll();
    QVERIFY(completed.wait(5000));
    QVERIFY(!manager.ipExchanger()->isStarted());
    QCOMPARE(manager.ipExchanger()->socketCount(), 0);
    QVERIFY(!manager.isBusy(DeviceAddress(QHostAddress(QStringLiteral("127.0.0.2")))));

    // Whatever was sent before the marker arrives before it.
    QUdpSocket marker;
    QVERIFY(marker.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QCOMPARE(marker.writeDatagram(QByteArray("marker"), QHostAddress(QStringLiteral("127.0.0.1")), 5001), 6);
    QByteArray heard;
    QVERIFY(OrvPeer::waitUntil([&] {
        heard += listener.readAllStandardOutput();
        return heard.contains(QByteArray("marker").toHex());
    }, 5000));
    QCOMPARE(heard.trimmed(), QByteArray("marker").toHex());
    listener.kill();
    listener.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TestOrvDeviceManager)
#include "tst_orvdevicemanager.moc"

