// The first-generation firmware update and the downgrade on a recording
// communicator that knows the local address of each device: the image is
// served by TFTP on loopback to the device's address only, and the Python
// raw-UDP client fetches it from there as the device would. Then the whole
// update on the network: the UDP exchanger bound to 127.0.0.1 finds the
// Python device peer (first generation, on a free loopback address), the connection
// manager makes its device, and the peer, switched into firmware mode, reads
// the image by TFTP and restarts. Nothing is broadcast.

#include "abstractbootloaderrepository.h"
#include "binaryconverter.h"
#include "builtinregistry.h"
#include "deviceconnectionmanager.h"
#include "directlyconnecteddevice.h"
#include "firmwareuploader.h"
#include "firmwareuploadstrategies.h"
#include "ipdataexchanger.h"
#include "orvpeer.h"
#include "requestdoubles.h"
#include "sha256hex.h"
#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"
#include "versionnumber.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

const QHostAddress deviceIp(QStringLiteral("127.0.0.5"));

// Reaches every device from 127.0.0.1.
class LocalAddressCommunicator : public RecordingCommunicator
{
    Q_OBJECT

public:
    // Q_INVOKABLE makes the method callable by name through the meta-object, which is why this
    // class needs Q_OBJECT and the file includes its own moc output at the end. The argument is
    // ignored.
    Q_INVOKABLE QHostAddress localIpForIpAddr(QHostAddress) { return QHostAddress(QStringLiteral("127.0.0.1")); }
};

// A device on the network whose on-line state a test sets.
class NetworkDevice : public FactoryDevice
{
public:
    // The protocol version selects the command factory: update() passes 0 for first-generation
    // commands, downgrade() passes 1 for second-generation ones.
    NetworkDevice(QObject *communicator, int protocolVersion)
        : FactoryDevice(communicator)
    {
        // Has to come before the factory, which is created from this address.
        heldAddress = DeviceAddress(deviceIp);
        addFactory(AbstractDeviceCommandFactory::create(protocolVersion, heldAddress, 1, 10));
    }
    QBitArray onlineComponents() const override { return QBitArray(1, online); }
    // Stores the state first and signals afterwards, so that a slot reading onlineComponents()
    // already sees the new value. It signals on each call, even without a change. A test that
    // wants a silent change writes the field directly.
    void setOnline(bool value)
    {
        online = value;
        emit deviceDataChanged(this);
    }

    bool online = true;
};

class DowngradeRepository : public AbstractBootloaderRepository
{
public:
    bool isBootloaderUpdateRequired(const DeviceData &, const VersionNumber &, const VersionNumber &) override
    {
        return false;
    }
    QString bootloaderFile(const DeviceData &, const VersionNumber &required) override
    {
        return required == VersionNumber(0, 0, 0, 0) ? v1Bootloader : QString();
    }
    QString v1Bootloader;
};

// Binding to port 0 lets the system pick a free port. The socket closes on return, which releases
// the port for the server that is started on it later.
quint16 freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

} // namespace

class TestV1FirmwareUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void update_data();
    void update();
    void downgrade_data();
    void downgrade();
    void updateOverTheNetwork_data();
    void updateOverTheNetwork();

private:
    QString writeFile(const QString &name, const QByteArray &contents);
    // The Python client's lines, run while the event loop turns.
    QStringList client(quint16 port, const QString &scenario, const QString &source);

    QTemporaryDir m_dir;
};

void TestV1FirmwareUpload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The connection manager's signals carry the device.
    qRegisterMetaType<Device *>();
}

// Returns the full path, or an empty string when the file cannot be opened. The file object closes
// on return, so the contents are complete before an uploader reads them. A file of the same name
// from an earlier row is overwritten.
QString TestV1FirmwareUpload::writeFile(const QString &name, const QByteArray &contents)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(contents);
    return path;
}

// Runs the probe script from the given source address and returns its output without empty lines,
// so that last() is the last line it printed.
QStringList TestV1FirmwareUpload::client(quint16 port, const QString &scenario, const QString &source)
{
    QProcess process;
    process.start(QStringLiteral(SORVANE_PYTHON3),
                  {QStringLiteral(SORVANE_TEST_DATA_DIR "/tftp_probe.py"), QString::number(port), scenario,
                   QStringLiteral("500"), source});
    QDeadlineTimer deadline(20000);
    // Turns the event loop instead of blocking on the process, because the upload under test goes
    // on in this thread while the client talks to it. After 20 s the loop gives up, and what was
    // printed until then is returned; the process object ends a client that still runs.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The rows separate three endings. NotStarted means that the device never asked for the image,
// Failed that it asked but the transfer broke off, and SucceededWithProblems that the image went
// over but the device did not return.
void TestV1FirmwareUpload::update_data()
{
    QTest::addColumn<QString>("fetch");         // scenario of the client, empty for none
    QTest::addColumn<QString>("source");        // the client's address
    QTest::addColumn<QString>("back");          // "online", "later" or "never"
    QTest::addColumn<bool>("portTaken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastLine");
    const QString ok = QStringLiteral("ORV1 is now up and running with the new firmware.");
    const QString notInitialised = QStringLiteral(
        "<b>Error:</b> The firmware update could not be initialized.\nThis may have happened because of a conflict "
        "with your system's firewall.");
    QTest::newRow("device fetches, is on line") << "fetch" << "127.0.0.5" << "online" << false
                                                << int(FirmwareUploader::Succeeded) << ok;
    QTest::newRow("device fetches, restarts and comes back") << "fetch" << "127.0.0.5" << "later" << false
                                                             << int(FirmwareUploader::Succeeded) << ok;
    QTest::newRow("device fetches and is never seen again")
        << "fetch" << "127.0.0.5" << "never" << false << int(FirmwareUploader::SucceededWithProblems)
        << QStringLiteral("<b>Warning:</b> The firmware update seems to have worked, but the device cannot be found "
                          "back on the network.");
    QTest::newRow("nobody fetches") << "" << "" << "online" << false << int(FirmwareUploader::NotStarted)
                                    << notInitialised;
    // A request from a wrong address has to count for nothing: same status and same line as when
    // nobody asks.
    QTest::newRow("another address asks: refused") << "fetch" << "127.0.0.1" << "online" << false
                                                   << int(FirmwareUploader::NotStarted) << notInitialised;
    QTest::newRow("device asks and never acknowledges")
        << "ask" << "127.0.0.5" << "online" << false << int(FirmwareUploader::Failed)
        << QStringLiteral("<b>Error:</b> The firmware update could not be completed.");
    QTest::newRow("server port taken") << "" << "" << "online" << true << int(FirmwareUploader::NotStarted)
                                       << QStringLiteral("<b>Error:</b> Failed to initialize the server for firmware update.");
}

void TestV1FirmwareUpload::update()
{
    QFETCH(QString, fetch);
    QFETCH(QString, source);
    QFETCH(QString, back);
    QFETCH(bool, portTaken);
    QFETCH(int, status);
    QFETCH(QString, lastLine);
    LocalAddressCommunicator communicator;
    NetworkDevice device(&communicator, 0);
    DeviceData data;
    data.setName(QStringLiteral("ORV1"));
    // The name appears in the closing line, which the rows expect to begin with "ORV1".
    device.data = data;
    // 3100 bytes are six blocks of 512 and a last one of 28. The different tail makes a transfer
    // that loses its end visible in the contents as well as in the size.
    const QByteArray image = QByteArray(3000, 'v') + QByteArray(100, 'w');
    // Declared at this level because the port has to stay taken until the test ends. It is left
    // unbound in the other rows.
    QUdpSocket holder;
    quint16 port = freeLoopbackPort();
    if (portTaken) {
        QVERIFY(holder.bind(QHostAddress::LocalHost, 0));
        port = holder.localPort();
    }
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    // Must be set before start(), which brings up the server. The client is given the same number
    // further down.
    uploader.setTftpPort(port);
    // Rows where the device asks wait long enough for the client to start under load.
    uploader.setTftpStartTimeout(source == QLatin1String("127.0.0.5") ? 10000 : 1500);
    // In the "never" row the wait has to run out, so half a second keeps the test short. The other
    // rows leave the device 10 s.
    uploader.setTimeout(back == QLatin1String("never") ? 0.5 : 10);
    // Eight header bytes go in front of the image. The client must receive 3100 bytes and not
    // 3108, which shows that the header is cut off before serving.
    uploader.setFirmwareFile(writeFile(QStringLiteral("orv.sfwu"), QByteArray(")ORV)FWU") + image));
    // The spy and the line collector are connected before start(), since an update may end or
    // write lines while that call is still running.
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QStringList lines;
    connect(&uploader, &FirmwareUploader::logOutputAvailable, this, [&](const QString &line) { lines << line; });
    uploader.start(&device, nullptr, true);
    auto *strategy = dynamic_cast<FirmwareUploader::V1UploadStrategy *>(uploader.strategy());
    QVERIFY(strategy);
    // The address comes from the communicator's localIpForIpAddr, so the server listens only where
    // this device can reach it.
    QCOMPARE(strategy->bindAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
    if (portTaken) {
        QTRY_COMPARE(finished.size(), 1);
        // Without a server the device is not told to change its mode; it would otherwise wait for
        // an image that nobody serves.
        QVERIFY(communicator.queued.isEmpty());
    } else {
        // The switch into firmware-upload mode goes once the server runs.
        QTRY_COMPARE(communicator.queued.size(), 1);
        const DeviceCommand command = communicator.queued.first();
        QCOMPARE(command.header()->protocolVersion(), 0);
        QCOMPARE(command.header()->msgType(), int(V1DeviceCommandFactory::FirmwareModeCode));
        QCOMPARE(command.localAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
        // Written directly, without a signal. The uploader finds the device off line when it looks
        // after the transfer, as with a device that restarts into the new image.
        if (back != QLatin1String("online"))
            device.online = false;
        if (!fetch.isEmpty()) {
            const QStringList seen = client(port, fetch, source);
            // Only the device's own address is given data. The "ask" row fits neither branch,
            // since it has the right address but no complete fetch; its result is checked by
            // status and last line.
            if (fetch == QLatin1String("fetch") && source == QLatin1String("127.0.0.5")) {
                QCOMPARE(seen, (QStringList{QStringLiteral("data 1 512"),
                                            QStringLiteral("done %1 %2").arg(image.size()).arg(sha256Hex(image))}));
            } else if (source != QLatin1String("127.0.0.5")) {
                QCOMPARE(seen, QStringList{QStringLiteral("silence")});
            }
        }
        if (back == QLatin1String("later")) {
            // Waits until the transfer is over and the uploader is waiting for the device. Signals
            // sent before that point would not test the wait.
            QTRY_COMPARE(uploader.state(), 3);
            // New device data while still off line: the wait goes on.
            device.setOnline(false);
            QCOMPARE(uploader.state(), 3);
            // The state change that ends the wait.
            device.setOnline(true);
        }
        // The limit lies above the 10 s that the uploader may itself wait, so a time-out of the
        // uploader is seen as its own status and not as a test that hung.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    }
    QCOMPARE(int(finished.first().first().value<FirmwareUploader::Status>()), status);
    QCOMPARE(lines.last(), lastLine);
    QCOMPARE(uploader.state(), 0);
    if (status == FirmwareUploader::Succeeded)
        QVERIFY(lines.contains(QStringLiteral("The firmware upload is finished.")));
}

void TestV1FirmwareUpload::downgrade_data()
{
    QTest::addColumn<bool>("bootloaderKnown");
    QTest::addColumn<int>("status");
    QTest::newRow("compatible bootloader, then the image by TFTP") << true << int(FirmwareUploader::Succeeded);
    QTest::newRow("no compatible bootloader") << false << int(FirmwareUploader::Failed);
}

// A second-generation device given a plain image gets the first-generation
// compatible bootloader first, then fetches the whole image by TFTP.
void TestV1FirmwareUpload::downgrade()
{
    QFETCH(bool, bootloaderKnown);
    QFETCH(int, status);
    LocalAddressCommunicator communicator;
    NetworkDevice device(&communicator, 1);
    DowngradeRepository repository;
    // Without a file the repository returns an empty name, and that is what the second row needs
    // to fail.
    if (bootloaderKnown)
        repository.v1Bootloader = writeFile(QStringLiteral("v1-bootloader.bin"), QByteArray(900, 'l'));
    QByteArray plain(4096, 'p');
    // Overwrites four bytes in place, so the size stays 4096. The check of fileKind() below
    // confirms that the result counts as a plain image.
    plain.replace(32, 4, QByteArray::fromHex("efbeadde"));
    const quint16 port = freeLoopbackPort();
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &repository);
    uploader.setTftpPort(port);
    uploader.setFirmwareFile(writeFile(QStringLiteral("plain.bin"), plain));
    QCOMPARE(uploader.fileKind(), FirmwareUploader::PlainImage);
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QSignalSpy lines(&uploader, &FirmwareUploader::logOutputAvailable);
    uploader.start(&device, nullptr, false);
    // The strategy follows from both sides, a second-generation device and a plain image. Either
    // one alone would not make this a downgrade.
    QVERIFY(dynamic_cast<FirmwareUploader::V2toV1DowngradeStrategy *>(uploader.strategy()));
    if (!bootloaderKnown) {
        // Compared without waiting: the missing bootloader is noticed inside start(), before the
        // event loop turns, and nothing is sent.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(lines.last().first().toString(),
                 QStringLiteral("<b>Error:</b> No downgrade compatible bootloader available."));
        QCOMPARE(int(finished.first().first().value<FirmwareUploader::Status>()), status);
        return;
    }
    QTRY_COMPARE(communicator.queued.size(), 1);
    // A copy, because the queue grows as soon as the command is answered.
    const DeviceCommand bootloader = communicator.queued.first();
    QCOMPARE(bootloader.header()->msgType(), int(V2DeviceCommandFactory::FirmwareUploadMsg));
    QCOMPARE(bootloader.payload(), QByteArray(900, 'l'));
    // The switch into firmware mode follows only after this answer. The size of the queue goes
    // from 1 to 2 and shows that the two commands are not sent together.
    communicator.answer(bootloader);
    QTRY_COMPARE(communicator.queued.size(), 2);
    QCOMPARE(communicator.queued.at(1).header()->msgType(), int(V2DeviceCommandFactory::FirmwareModeMsg));
    // A plain image is served whole.
    QCOMPARE(client(port, QStringLiteral("fetch"), deviceIp.toString()).last(),
             QStringLiteral("done %1 %2").arg(plain.size()).arg(sha256Hex(plain)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(int(finished.first().first().value<FirmwareUploader::Status>()), status);
}

void TestV1FirmwareUpload::updateOverTheNetwork_data()
{
    QTest::addColumn<int>("imageSize");
    // 102477 bytes: 200 full blocks and one of 77, whose short length tells the receiver that it
    // is the last.
    QTest::newRow("image ends inside a block") << 200 * 512 + 77;
    // The device waits for the empty block that ends a transfer of whole blocks.
    QTest::newRow("image of whole blocks") << 64 * 512;
}

void TestV1FirmwareUpload::updateOverTheNetwork()
{
    QFETCH(int, imageSize);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    constexpr quint32 uid = 0x6006;
    // Declared before the converter and the manager, which hold plain pointers to it, so that it
    // is destroyed after them. The exchanger stands before the manager for the same reason.
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    BinaryConverter converter(registry.get());
    IpDataExchanger exchanger(local);
    exchanger.setPingInterval(100);
    exchanger.setBaseWaitTimeout(100);
    // Well below the 1000 given to the peer as its restart time. The device is thus noticed as off
    // line before it returns, and the line about waiting for it, expected below, can appear.
    exchanger.setConnectionTimeout(300);
    DeviceConnectionManager manager(&exchanger, registry.get(), &converter);
    QSignalSpy found(&manager, &DeviceConnectionManager::newDeviceFound);

    const quint16 port = freeLoopbackPort();
    const QString stored = m_dir.filePath(QStringLiteral("fetched-%1.bin").arg(imageSize));
    // The peer fetches from the port that the uploader is given later and stores what it received,
    // so the bytes can be compared with the image at the end.
    OrvPeer peer({QStringLiteral("--udp"), QStringLiteral("loopback"), QStringLiteral("--v1"), QStringLiteral("--unique-id"),
                  QString::number(uid), QStringLiteral("--name"), QStringLiteral("Network V1"),
                  QStringLiteral("--tftp-port"), QString::number(port), QStringLiteral("--tftp-store"), stored,
                  QStringLiteral("--restart-ms"), QStringLiteral("1000"), QStringLiteral("--updated-firmware"),
                  QStringLiteral("0x01000300")});
    QVERIFY(peer.start());
    // Only the peer's address is watched, and the list is set before init() so that the exchanger
    // starts with it.
    exchanger.setWatchlist({peer.address()});
    exchanger.init();
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 5000);
    DirectlyConnectedDevice *device = manager.device(uid);
    QVERIFY(device);
    QCOMPARE(device->protocolVersion(), 0);
    // The device is found before its data has arrived. The upload has to wait for the name, as the
    // expected log lines contain it.
    QTRY_VERIFY_WITH_TIMEOUT(!device->deviceData().name().isEmpty(), 5000);
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x00090A00));

    QByteArray image;
    image.reserve(imageSize);
    // 131 is odd, so any 256 bytes in a row hold 256 different values. That pattern alone would
    // repeat in each block, as 512 * 131 is a multiple of 256; adding i / 512 shifts every block
    // by one. Byte 0 is 0 and byte 512 is 1, so a swapped or repeated block changes the contents.
    for (int i = 0; i < imageSize; ++i)
        image.append(char((i * 131 + i / 512) & 0xFF));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    uploader.setTftpPort(port);
    uploader.setTftpStartTimeout(10000);
    uploader.setTimeout(10);
    uploader.setFirmwareFile(writeFile(QStringLiteral("network.sfwu"), QByteArray(")ORV)FWU") + image));
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QStringList lines;
    connect(&uploader, &FirmwareUploader::logOutputAvailable, this, [&](const QString &line) { lines << line; });
    uploader.start(device, nullptr, true);
    auto *strategy = dynamic_cast<FirmwareUploader::V1UploadStrategy *>(uploader.strategy());
    QVERIFY(strategy);
    // The exchanger's socket reaches the device.
    QCOMPARE(strategy->bindAddress(), local);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    // Prints the uploader's lines and the end of the peer's error output first, because the
    // comparison below leaves the test when it fails.
    if (finished.first().first().value<FirmwareUploader::Status>() != FirmwareUploader::Succeeded)
        qWarning().noquote() << lines.join(QLatin1Char('\n')) << peer.errorText().right(3000);
    QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Succeeded);
    // The device, silent since it restarted into its bootloader, went off
    // line; the update ends when it is back.
    const int finishedAt = lines.indexOf(QStringLiteral("The firmware upload is finished."));
    // A missing line gives -1, and mid(0) would then compare the whole log and hide the real
    // cause.
    QVERIFY(finishedAt >= 0);
    // Exactly these two lines may follow, so a repeated waiting message or an additional warning
    // fails too.
    QCOMPARE(lines.mid(finishedAt + 1),
             (QStringList{QStringLiteral("Network V1 is busy carrying out the update. I'm waiting for it to come back "
                                         "online..."),
                          QStringLiteral("Network V1 is now up and running with the new firmware.")}));
    QVERIFY(device->isOnline());

    // The device took the image without the file's header, byte for byte.
    QCOMPARE(peer.events(QStringLiteral("firmware-mode")),
             QStringList{QStringLiteral("on=1 component=254 generation=1")});
    // One finished transfer, with size and hash of the image alone, without the 8 bytes that were
    // put in front of it in the file.
    QCOMPARE(peer.events(QStringLiteral("tftp-done")),
             QStringList{QStringLiteral("size=%1 sha256=%2").arg(image.size()).arg(sha256Hex(image))});
    QFile fetched(stored);
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QVERIFY(fetched.readAll() == image);
    QVERIFY(peer.events(QStringLiteral("tftp-stranger")).isEmpty());
    // The peer restarted once, so the return seen above belongs to this update.
    QCOMPARE(peer.events(QStringLiteral("back")).size(), 1);
    // The returning device is matched to the known one: the same object under the same id, and no
    // second discovery. Pointers held elsewhere stay usable across an update.
    QCOMPARE(manager.device(uid), device);
    QCOMPARE(found.count(), 1);
    // Back with the new firmware, the device shows its version.
    QTRY_COMPARE_WITH_TIMEOUT(device->firmwareVersion(), VersionNumber::fromWord(0x01000300), 5000);
    QCOMPARE(device->deviceData().name(), QStringLiteral("Network V1"));
}

QTEST_GUILESS_MAIN(TestV1FirmwareUpload)
#include "tst_v1firmwareupload.moc"
