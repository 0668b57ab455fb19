// The second-generation firmware update end to end over a pseudo-terminal:
// the Python device peer answers version queries, takes bootloader and
// firmware images by block transfer and, on the switch command, restarts (it
// drops its line; a new peer with the same unique id comes up on a new one,
// and the device is found there again). A repository double decides which
// bootloaders are due. Every failure is a table row. Finally the update of
// a device that the device manager found on a listed port: the restarted
// peer is found on its new port, or under the old path that the system gave
// its new line, and the same device object carries on with its new data.

#include "abstractbootloaderrepository.h"
#include "devicelink.h"
#include "firmwareuploader.h"
#include "listedserialports.h"
#include "logcapture.h"
#include "orvdevicemanager.h"
#include "sha256hex.h"
#include "versionnumber.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Bootloader files by required version; an update is due when required and
// current differ in major, minor or patch.
class RepositoryDouble : public AbstractBootloaderRepository
{
public:
    bool isBootloaderUpdateRequired(const DeviceData &, const VersionNumber &required,
                                    const VersionNumber &current) override
    {
        return required.major() != current.major() || required.minor() != current.minor()
               || required.patch() != current.patch();
    }
    QString bootloaderFile(const DeviceData &, const VersionNumber &required) override
    {
        asked << required.toString();
        return files.value(required.toString());
    }

    QMap<QString, QString> files;
    QStringList asked;
};

} // namespace

class TestFirmwareUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void updateSucceeds_data();
    void updateSucceeds();
    void updateFails_data();
    void updateFails();
    void updateThroughTheDeviceManager_data();
    void updateThroughTheDeviceManager();

private:
    // Runs an update to its end; the peer's restarts are answered as the
    // device manager answers a port that vanishes and one that appears: the
    // device goes off line, then (when `comeBack`) is found on the new line
    // and goes on line.
    bool runUpdate(FirmwareUploader &uploader, QSignalSpy &finished, int timeoutMs);
    QString writeFile(const QString &name, const QByteArray &contents);

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DeviceLink> m_link;
    std::unique_ptr<OrvPeer> m_restarted;
    QStringList m_restartArguments;
    bool m_comeBack = true;
    QTemporaryDir m_dir;
    RepositoryDouble m_repository;
};

void TestFirmwareUpload::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_registry = DeviceLink::makeRegistry();
    // The device manager's signals carry the device.
    qRegisterMetaType<Device *>();
}

void TestFirmwareUpload::init()
{
    m_repository.files.clear();
    m_repository.asked.clear();
    m_restarted.reset();
    m_comeBack = true;
}

void TestFirmwareUpload::cleanup()
{
    if (QTest::currentTestFailed() && m_link) {
        qWarning().noquote() << "Peer:" << m_link->peer.errorText().right(3000);
        if (m_restarted)
            qWarning().noquote() << "Restarted peer:" << m_restarted->errorText().right(3000);
    }
    m_restarted.reset();
    m_link.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestFirmwareUpload::writeFile(const QString &name, const QByteArray &contents)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(contents);
    return path;
}

bool TestFirmwareUpload::runUpdate(FirmwareUploader &uploader, QSignalSpy &finished, int timeoutMs)
{
    DirectlyConnectedDevice *device = m_link->device.get();
    bool restartHandled = false;
    return OrvPeer::waitUntil(
        [&] {
            if (!restartHandled && !m_link->peer.events(QStringLiteral("restart")).isEmpty()
                && m_link->peer.waitForExit(100)) {
                restartHandled = true;
                device->setOnline(false);
                if (m_comeBack) {
                    m_restarted = std::make_unique<OrvPeer>(m_restartArguments);
                    if (m_restarted->start()) {
                        device->updateAddress(DeviceAddress(m_restarted->port()), 1);
                        device->setOnline(true);
                    }
                }
            }
            return !finished.isEmpty();
        },
        timeoutMs);
    Q_UNUSED(uploader)
}

void TestFirmwareUpload::updateSucceeds_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<QStringList>("restartArguments");
    QTest::addColumn<int>("bootloaderImages");
    QTest::newRow("bootloader up to date: firmware at once")
        << QStringList{QStringLiteral("--restart-on-switch")} << QStringList() << 0;
    QTest::newRow("bootloader due: bootloader, then firmware")
        << QStringList{QStringLiteral("--restart-on-switch"), QStringLiteral("--bootloader-version"),
                       QStringLiteral("0x01000000"), QStringLiteral("--required-bootloader"),
                       QStringLiteral("0x01020000")}
        << QStringList{QStringLiteral("--bootloader-version"), QStringLiteral("0x01020000"),
                       QStringLiteral("--required-bootloader"), QStringLiteral("0x01020000")}
        << 1;
}

void TestFirmwareUpload::updateSucceeds()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(QStringList, restartArguments);
    QFETCH(int, bootloaderImages);
    m_restartArguments = restartArguments;
    m_link = std::make_unique<DeviceLink>(peerArguments);
    QVERIFY(m_link->connect(*m_registry));
    QByteArray firmware = QByteArray(")ORV)FWU");
    for (int i = 0; i < 5000; ++i)
        firmware.append(char(i * 7));
    const QByteArray bootloader(1500, 'b');
    m_repository.files.insert(QStringLiteral("1.2.0.0"), writeFile(QStringLiteral("bootloader-1.2.bin"), bootloader));

    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &m_repository);
    uploader.setTimeout(10);
    uploader.setFirmwareFile(writeFile(QStringLiteral("orv.sfwu"), firmware));
    QCOMPARE(uploader.family(), FirmwareUploader::ORV);
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QSignalSpy progress(&uploader, &FirmwareUploader::transferProgressed);
    QStringList lines;
    connect(&uploader, &FirmwareUploader::logOutputAvailable, this, [&](const QString &line) {
        if (lines.isEmpty() || lines.last() != line)
            lines << line;
    });
    uploader.start(m_link->device.get(), nullptr, true);
    QVERIFY(runUpdate(uploader, finished, 20000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Succeeded);
    QCOMPARE(uploader.state(), 0);

    // What the device took, byte for byte: the whole file, header included.
    const QStringList images = m_link->peer.events(QStringLiteral("image"));
    QCOMPARE(images.size(), bootloaderImages + 1);
    if (bootloaderImages)
        QCOMPARE(images.first(), QStringLiteral("kind=bootloader component=0 size=1500 sha256=") + sha256Hex(bootloader));
    QCOMPARE(images.last(), QStringLiteral("kind=firmware component=0 size=%1 sha256=").arg(firmware.size())
                                + sha256Hex(firmware));
    QCOMPARE(m_link->peer.events(QStringLiteral("firmware-mode")),
             QStringList{QStringLiteral("on=0 component=255")});
    // The bootloaders are read again once the device is back.
    QCOMPARE(m_link->peer.events(QStringLiteral("version-query")).size(), 1);
    QVERIFY(m_restarted);
    QCOMPARE(m_restarted->events(QStringLiteral("version-query")).size(), 1);
    QVERIFY(m_restarted->events(QStringLiteral("image")).isEmpty());

    const QString name = QStringLiteral("ORV Peer");
    QStringList expected;
    if (bootloaderImages)
        expected << QStringLiteral("Updating the bootloader...");
    expected << name + QStringLiteral(" is preparing for firmware update. This may take a minute...")
             << QStringLiteral("Uploading firmware to device...") << QStringLiteral("Upload complete. Triggering update...")
             << name + QStringLiteral(" is initiating the update...")
             << name + QStringLiteral(" is updating itself, waiting for it to come back online...")
             << name + QStringLiteral(" is now up and running with the new firmare")
             << name + QStringLiteral(" is now up and running with the new firmware.");
    QCOMPARE(lines, expected);

    // Without a backup the transfer covers 0 to 0.9; the device's return 1.
    QVERIFY(progress.size() >= 2);
    double previous = 0;
    for (int i = 0; i < progress.size() - 1; ++i) {
        const double value = progress.at(i).first().toDouble();
        QVERIFY(value >= previous && value <= 0.9);
        previous = value;
    }
    QCOMPARE(progress.at(progress.size() - 2).first().toDouble(), 0.9);
    QCOMPARE(progress.last().first().toDouble(), 1.0);
}

void TestFirmwareUpload::updateFails_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<QStringList>("restartArguments");
    QTest::addColumn<bool>("comeBack");
    QTest::addColumn<bool>("bootloaderFile");
    QTest::addColumn<bool>("emptyFirmware");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("firmwareImages");

    const QStringList restart{QStringLiteral("--restart-on-switch")};
    const QStringList bootloaderDue{QStringLiteral("--bootloader-version"), QStringLiteral("0x01000000"),
                                    QStringLiteral("--required-bootloader"), QStringLiteral("0x01020000")};
    QTest::newRow("version query refused")
        << QStringList{QStringLiteral("--reject-version")} << QStringList() << true << true << false
        << QStringLiteral("The bootloader version could not be determined.") << 0;
    QTest::newRow("no bootloader file for the required version")
        << bootloaderDue << QStringList() << true << false << false
        << QStringLiteral("No bootloader available for firmware 0.9.10.0.") << 0;
    QTest::newRow("bootloader image refused")
        << bootloaderDue + QStringList{QStringLiteral("--reject"), QStringLiteral("11:6")} << QStringList() << true
        << true << false << QStringLiteral("Bootloader update failed.") << 0;
    QTest::newRow("firmware image refused")
        << QStringList{QStringLiteral("--reject"), QStringLiteral("11:5")} << QStringList() << true << true << false
        << QStringLiteral("The firmware update could not be completed.") << 0;
    QTest::newRow("empty firmware file: nothing sent, no switch")
        << restart << QStringList() << true << true << true
        << QStringLiteral("The firmware update could not be completed.") << 0;
    QTest::newRow("switch refused")
        << QStringList{QStringLiteral("--reject"), QStringLiteral("12:1")} << QStringList() << true << true << false
        << QStringLiteral("Could not switch the device to bootloader.") << 1;
    QTest::newRow("device never goes off line")
        << QStringList() << QStringList() << true << true << false
        << QStringLiteral("ORV Peer cannot be detected going offline.") << 1;
    QTest::newRow("device does not come back")
        << restart << QStringList() << false << true << false
        << QStringLiteral("ORV Peer is not coming back online.") << 1;
    QTest::newRow("version query refused after the restart")
        << restart << QStringList{QStringLiteral("--reject-version")} << true << true << false
        << QStringLiteral("The bootloader version could not be determined.") << 1;
}

void TestFirmwareUpload::updateFails()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(QStringList, restartArguments);
    QFETCH(bool, comeBack);
    QFETCH(bool, bootloaderFile);
    QFETCH(bool, emptyFirmware);
    QFETCH(QString, error);
    QFETCH(int, firmwareImages);
    m_restartArguments = restartArguments;
    m_comeBack = comeBack;
    m_link = std::make_unique<DeviceLink>(peerArguments);
    QVERIFY(m_link->connect(*m_registry));
    if (bootloaderFile)
        m_repository.files.insert(QStringLiteral("1.2.0.0"),
                                  writeFile(QStringLiteral("bootloader-1.2.bin"), QByteArray(700, 'b')));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &m_repository);
    uploader.setTimeout(1.5);
    uploader.setFirmwareFile(
        writeFile(QStringLiteral("orv.sfwu"), emptyFirmware ? QByteArray() : QByteArray(")ORV)FWU") + QByteArray(900, 'f')));
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QSignalSpy lines(&uploader, &FirmwareUploader::logOutputAvailable);
    LogCapture log;
    uploader.start(m_link->device.get(), nullptr, true);
    QVERIFY(runUpdate(uploader, finished, 15000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Failed);
    QCOMPARE(lines.last().first().toString(), QStringLiteral("<b>Error:</b> ") + error);
    QCOMPARE(m_link->peer.events(QStringLiteral("image")).filter(QStringLiteral("kind=firmware")).size(),
             firmwareImages);
    if (emptyFirmware)
        QVERIFY(m_link->peer.events(QStringLiteral("firmware-mode")).isEmpty());
    // Nothing ends twice.
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
}

void TestFirmwareUpload::updateThroughTheDeviceManager_data()
{
    QTest::addColumn<bool>("samePath");
    QTest::newRow("restarted device on a new port") << false;
    // The system names the new line as the old one; the lister lists the
    // path throughout, and the test polls by hand. A symbolic link stands
    // for the path.
    QTest::newRow("restarted device under the same path") << true;
}

void TestFirmwareUpload::updateThroughTheDeviceManager()
{
    QFETCH(bool, samePath);
    const QStringList bootloaderDue{QStringLiteral("--bootloader-version"), QStringLiteral("0x01000000"),
                                    QStringLiteral("--required-bootloader"), QStringLiteral("0x01020000")};
    const QStringList bootloaderCurrent{QStringLiteral("--bootloader-version"), QStringLiteral("0x01020000"),
                                        QStringLiteral("--required-bootloader"), QStringLiteral("0x01020000")};
    auto listed = std::make_unique<ListedSerialPorts>();
    ListedSerialPorts *ports = listed.get();
    OrvDeviceManager manager(m_registry.get(), QHostAddress(), nullptr, std::move(listed));
    manager.serialExchanger()->setBaseWaitTimeout(100);
    manager.setPollInterval(samePath ? 60 * 60 * 1000 : 100);
    QSignalSpy found(&manager, &OrvDeviceManager::deviceFound);
    OrvPeer first(QStringList{QStringLiteral("--restart-on-switch")} + bootloaderDue);
    QVERIFY(first.start());
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString linkPath = links.filePath(QStringLiteral("ttyACM0"));
    if (samePath)
        QVERIFY(QFile::link(first.path(), linkPath));
    const SerialPortInfo firstPort = ListedSerialPorts::usbPort(samePath ? linkPath : first.path());
    ports->ports = {firstPort};
    if (samePath)
        manager.poll();
    QVERIFY(found.wait(5000));
    auto *device = qobject_cast<DirectlyConnectedDevice *>(found.first().first().value<Device *>());
    QVERIFY(device);

    QByteArray firmware(")ORV)FWU");
    for (int i = 0; i < 20000; ++i)
        firmware.append(char(i * 13 + i / 256));
    const QByteArray bootloader(2100, 'B');
    m_repository.files.insert(QStringLiteral("1.2.0.0"), writeFile(QStringLiteral("bootloader-dm.bin"), bootloader));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &m_repository);
    uploader.setTimeout(10);
    uploader.setFirmwareFile(writeFile(QStringLiteral("orv-dm.sfwu"), firmware));
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QSignalSpy lines(&uploader, &FirmwareUploader::logOutputAvailable);
    uploader.start(device, nullptr, true);

    // The device reboots into its new firmware: its line breaks, and the
    // manager takes the device off line (its port gone from the list, or
    // still listed); then a line comes with the same unique id (the pty may
    // well have the old path again).
    QVERIFY(OrvPeer::waitUntil([&] { return !first.events(QStringLiteral("restart")).isEmpty() || !finished.isEmpty(); },
                               15000));
    QVERIFY2(finished.isEmpty(), qPrintable(lines.last().first().toString()));
    QVERIFY(first.waitForExit());
    if (!samePath)
        ports->ports.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!device->isOnline(), 5000);
    OrvPeer second(bootloaderCurrent + QStringList{QStringLiteral("--firmware"), QStringLiteral("0x01000300")});
    QVERIFY(second.start());
    SerialPortInfo newPort = firstPort;
    if (samePath) {
        QVERIFY(QFile::remove(linkPath));
        QVERIFY(QFile::link(second.path(), linkPath));
        manager.poll();
    } else {
        newPort = ListedSerialPorts::usbPort(second.path());
        ports->ports = {newPort};
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Succeeded);
    QCOMPARE(lines.last().first().toString(), QStringLiteral("ORV Peer is now up and running with the new firmware."));

    // The first device took the bootloader and the whole file, byte for byte.
    QCOMPARE(first.events(QStringLiteral("image")),
             (QStringList{QStringLiteral("kind=bootloader component=0 size=2100 sha256=") + sha256Hex(bootloader),
                          QStringLiteral("kind=firmware component=0 size=%1 sha256=%2")
                              .arg(firmware.size())
                              .arg(sha256Hex(firmware))}));
    QCOMPARE(first.events(QStringLiteral("firmware-mode")), QStringList{QStringLiteral("on=0 component=255")});
    // The manager found the restarted device as the same object, on its
    // line, where the bootloader check ran again and sent nothing; it shows
    // the new firmware.
    QCOMPARE(manager.device(DeviceLink::peerUid), device);
    QCOMPARE(device->address(), DeviceAddress(newPort));
    QVERIFY(device->isOnline());
    QCOMPARE(device->firmwareVersion(), VersionNumber::fromWord(0x01000300));
    QCOMPARE(second.events(QStringLiteral("version-query")).size(), 1);
    QVERIFY(second.events(QStringLiteral("image")).isEmpty());
}

QTEST_GUILESS_MAIN(TestFirmwareUpload)
#include "tst_firmwareupload.moc"
