// The preset backup against the Python device peer over a pseudo-terminal:
// real ORV presets down and back up, an empty directory, an unread list,
// failures on the way down and up; and the firmware update that secures the
// presets first and restores them on the restarted device.

#include "../libquennet/binary/presetfixture.h"

#include "abstractbootloaderrepository.h"
#include "devicelink.h"
#include "mockdevicefixture.h"
#include "devicepreset.h"
#include "firmwareuploader.h"
#include "presetbackup.h"
#include "retrievepresetlistrequest.h"
#include "submitpresetrequest.h"
#include "simplecommandrequest.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reports that no bootloader update is needed, which keeps the update test to firmware and
// presets.
class NoBootloaders : public AbstractBootloaderRepository
{
public:
    bool isBootloaderUpdateRequired(const DeviceData &, const VersionNumber &, const VersionNumber &) override
    {
        return false;
    }
    QString bootloaderFile(const DeviceData &, const VersionNumber &) override { return QString(); }
};

// Takes the first argument of each recorded emission, in the order of emission.
QList<double> values(const QSignalSpy &spy)
{
    QList<double> list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.first().toDouble();
    return list;
}

// Equal neighbours are allowed, and an empty list passes too. The tests therefore also check the
// last value, which requires at least one progress signal.
bool nonDecreasing(const QList<double> &list)
{
    return std::is_sorted(list.cbegin(), list.cend());
}

} // namespace

class TestPresetBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void downloadsAndRestoresOverTheSameSlots();
    void emptyDirectory();
    void unreadListFailsAfterDownloadReturns();
    void failedDownloadStops();
    void failingUploadsFailTheRestoreOnce();
    void firmwareUpdateSecuresAndRestoresPresets();
    void simulatedDeviceAfterErase();

private:
    // A device with a working preset and presets at positions 0 .. count-1.
    bool connectWithPresets(int count, const QStringList &peerArguments = {}, int baseWait = 0);
    std::unique_ptr<DevicePreset> preset(quint32 seed);
    // Counts matching commands in the peer's log since it started, so tests compare two readings.
    // The space after the 6 keeps longer numbers such as 60 from matching.
    int typeSixCommands() { return m_link->peer.events(QStringLiteral("command")).filter(QStringLiteral("type=6 ")).size(); }

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DeviceLink> m_link;
    // Index 0 is the working preset and index i + 1 the preset sent to slot i. Keeping them here
    // also keeps them alive while requests use the plain pointers.
    std::vector<std::unique_ptr<DevicePreset>> m_sent;
};

void TestPresetBackup::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
}

// The peer's error text has to be read before the link is reset. Deferred deletions are delivered
// at the end so that objects released with deleteLater() do not linger into the next test.
void TestPresetBackup::cleanup()
{
    if (QTest::currentTestFailed() && m_link)
        qWarning().noquote() << "Peer:" << m_link->peer.errorText().right(3000);
    m_link.reset();
    m_sent.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<DevicePreset> TestPresetBackup::preset(quint32 seed)
{
    Fixture::Shape shape;
    shape.inputs = 2;
    shape.outputs = 2;
    shape.hardwareOutputs = 2;
    shape.outputEqs = 2;
    return Fixture::makePreset(*m_registry, Fixture::OrvType, shape, seed);
}

// Stops at the first step that fails and returns false, so callers wrap it in QVERIFY. Every
// upload is waited for before the next one starts.
bool TestPresetBackup::connectWithPresets(int count, const QStringList &peerArguments, int baseWait)
{
    m_link = std::make_unique<DeviceLink>(peerArguments, baseWait);
    if (!m_link->connect(*m_registry))
        return false;
    DirectlyConnectedDevice *device = m_link->device.get();
    // Seed 100 keeps the working preset distinct from the slots, which use their own numbers from
    // 0 as seeds.
    m_sent.push_back(preset(100));
    if (!DeviceLink::finishes(device->submitWorkingPreset(m_sent.back().get(), false)))
        return false;
    for (int slot = 0; slot < count; ++slot) {
        m_sent.push_back(preset(quint32(slot)));
        if (!DeviceLink::finishes(device->overwritePreset(m_sent.back().get(), PresetPosition(quint8(slot), false))))
            return false;
    }
    // Reading the list back is more than a check: the backup works from the list the device object
    // holds, and fails if it was never read.
    return DeviceLink::finishes(device->retrievePresetList()) && device->presetList().count() == count;
}

void TestPresetBackup::downloadsAndRestoresOverTheSameSlots()
{
    QVERIFY(connectWithPresets(3));
    DirectlyConnectedDevice *device = m_link->device.get();
    const int before = typeSixCommands();
    PresetBackup backup;
    QVERIFY(backup.isEmpty());
    QSignalSpy finished(&backup, &PresetBackup::downloadFinished);
    QSignalSpy failed(&backup, &PresetBackup::downloadFailed);
    QSignalSpy progress(&backup, &PresetBackup::operationProgressed);
    backup.download(device, 254);
    // The total is known as soon as download() returns: the working preset plus three listed ones.
    QCOMPARE(backup.total(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(failed.size(), 0);
    // The working preset, then indexes 0, 1, 2, one after the other.
    QCOMPARE(typeSixCommands() - before, 4);
    QVERIFY(backup.workingPreset());
    QCOMPARE(backup.workingPreset()->name(), m_sent.at(0)->name());
    QCOMPARE(backup.presets().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The offset of 1 skips the working preset at the front of m_sent.
        QCOMPARE(backup.presets().at(i)->name(), m_sent.at(size_t(i) + 1)->name());
        // The backup is the parent and deletes these presets, so they must not be used after it is
        // gone or deleted by anyone else.
        QCOMPARE(backup.presets().at(i)->parent(), &backup);
    }
    QVERIFY(nonDecreasing(values(progress)));
    QCOMPARE(values(progress).last(), 1.0);
    QVERIFY(!backup.isEmpty());

    // The device now lists two presets (slot 1 deleted): indexes 0 and 1
    // (positions 0 and 2) are overwritten, the third becomes a new preset in the
    // first free slot, 1.
    QVERIFY(DeviceLink::finishes(device->deletePreset(PresetPosition(1, false))));
    QTRY_COMPARE(device->presetList().count(), 2);
    // Setting up the device has already logged stored events; only those after this count belong
    // to the restore.
    const int storedBefore = m_link->peer.events(QStringLiteral("stored")).size();
    QSignalSpy restored(&backup, &PresetBackup::restoreFinished);
    QSignalSpy restoreFailed(&backup, &PresetBackup::restoreFailed);
    backup.restore(device);
    QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 10000);
    QCOMPARE(restoreFailed.size(), 0);
    QStringList positions;
    // The first two words of each event are slot and flag, which is all the comparison below
    // needs.
    for (const QString &stored : m_link->peer.events(QStringLiteral("stored")).mid(storedBefore))
        positions << stored.section(QLatin1Char(' '), 0, 1);
    QCOMPARE(positions, (QStringList{QStringLiteral("slot=255 flag=0"), QStringLiteral("slot=0 flag=0"),
                                 QStringLiteral("slot=2 flag=0"), QStringLiteral("slot=1 flag=0")}));
    QTRY_COMPARE_WITH_TIMEOUT(device->presetList().count(), 3, 10000);
    // The presets keep their order but not their slots: the one from slot 1 now sits at position
    // 2, and the one from slot 2 has moved into the freed slot 1.
    QCOMPARE(device->presetList().nameOf(PresetPosition(2, false)), m_sent.at(2)->name());
    QCOMPARE(device->presetList().nameOf(PresetPosition(1, false)), m_sent.at(3)->name());
}

void TestPresetBackup::emptyDirectory()
{
    QVERIFY(connectWithPresets(0));
    const int before = typeSixCommands();
    PresetBackup backup;
    QSignalSpy finished(&backup, &PresetBackup::downloadFinished);
    backup.download(m_link->device.get(), 254);
    // Only the working preset is left to fetch, and an empty list that has been read counts as
    // success.
    QCOMPARE(backup.total(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(typeSixCommands() - before, 1);
    QVERIFY(backup.presets().isEmpty());
    QVERIFY(backup.workingPreset());
}

void TestPresetBackup::unreadListFailsAfterDownloadReturns()
{
    m_link = std::make_unique<DeviceLink>();
    // Connects without reading the preset list, which connectWithPresets() would have done.
    QVERIFY(m_link->connect(*m_registry));
    PresetBackup backup;
    QSignalSpy failed(&backup, &PresetBackup::downloadFailed);
    backup.download(m_link->device.get(), 254);
    // The failure must not be signalled from inside download(); it arrives once the event loop
    // runs, so the caller is never re-entered during its own call.
    QCOMPARE(failed.size(), 0);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(typeSixCommands(), 0);
    QVERIFY(backup.isEmpty());
}

void TestPresetBackup::failedDownloadStops()
{
    QVERIFY(connectWithPresets(2, {}, 100));
    m_link->peer.control(QStringLiteral("mute"));
    // Waits until the peer confirms that it is muted; otherwise it might still answer the first
    // request.
    QVERIFY(m_link->peer.waitForEvents(QStringLiteral("muted")));
    const int before = m_link->peer.events(QStringLiteral("command")).size();
    PresetBackup backup;
    QSignalSpy finished(&backup, &PresetBackup::downloadFinished);
    QSignalSpy failed(&backup, &PresetBackup::downloadFailed);
    backup.download(m_link->device.get(), 254);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    // Leaves time for a second failure signal or a request for the next preset, either of which
    // the checks below would catch.
    QTest::qWait(300);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 0);
    // Only the working preset was asked for: every command since is one
    // sequence number (resends).
    QSet<QString> sequenceNumbers;
    for (const QString &command : m_link->peer.events(QStringLiteral("command")).mid(before)) {
        QVERIFY(command.startsWith(QStringLiteral("type=6 ")));
        // The second word holds the sequence number. Resends repeat it, so the set stays at one
        // entry however often the command was sent; a size of 1 also shows that something was sent
        // at all.
        sequenceNumbers << command.section(QLatin1Char(' '), 1, 1);
    }
    QCOMPARE(sequenceNumbers.size(), 1);
}

void TestPresetBackup::failingUploadsFailTheRestoreOnce()
{
    QVERIFY(connectWithPresets(2, {}, 100));
    PresetBackup backup;
    QSignalSpy downloaded(&backup, &PresetBackup::downloadFinished);
    // Downloaded while the peer still answers, so the restore has the working preset and two
    // others to upload.
    backup.download(m_link->device.get(), 254);
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.size(), 1, 10000);
    m_link->peer.control(QStringLiteral("mute"));
    QVERIFY(m_link->peer.waitForEvents(QStringLiteral("muted")));
    QSignalSpy restored(&backup, &PresetBackup::restoreFinished);
    QSignalSpy failed(&backup, &PresetBackup::restoreFailed);
    backup.restore(m_link->device.get());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QTest::qWait(500);
    // Three presets were waiting to go up, but their failures add up to a single signal.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(restored.size(), 0);
    // After a failure the counter reads -1, which tells this state apart from a finished run with
    // nothing left.
    QCOMPARE(backup.tasksLeft(), -1);
}

void TestPresetBackup::firmwareUpdateSecuresAndRestoresPresets()
{
    // With this option the peer process ends after the update, and the test has to supply its
    // successor.
    QVERIFY(connectWithPresets(3, {QStringLiteral("--restart-on-switch")}));
    DirectlyConnectedDevice *device = m_link->device.get();
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("orv.sfwu"));
    {
        // The inner block closes the file, so all 1208 bytes (8 of header, 1200 of filler) are
        // written out before the uploader opens it.
        QFile file(firmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(")ORV)FWU") + QByteArray(1200, 'f'));
    }
    NoBootloaders repository;
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), &repository);
    uploader.setTimeout(10);
    uploader.setFirmwareFile(firmware);
    PresetBackup backup;
    QSignalSpy finished(&uploader, &FirmwareUploader::finished);
    QSignalSpy progress(&uploader, &FirmwareUploader::transferProgressed);
    QStringList lines;
    connect(&uploader, &FirmwareUploader::logOutputAvailable, this, [&](const QString &line) { lines << line; });
    uploader.start(device, &backup, true);
    // Three presets: x = 0.4, share = x / (2x + 1).
    QCOMPARE(uploader.backupShare(), 0.4 / 1.8);
    std::unique_ptr<OrvPeer> restarted;
    QVERIFY(OrvPeer::waitUntil(
        [&] {
            // Checked from left to right: no successor yet, restart logged, old process gone. Only
            // then is the new peer started, and the first condition makes sure that this happens
            // once.
            if (!restarted && !m_link->peer.events(QStringLiteral("restart")).isEmpty() && m_link->peer.waitForExit(100)) {
                device->setOnline(false);
                restarted = std::make_unique<OrvPeer>();
                if (restarted->start()) {
                    // The new peer has another port, so the address is replaced while the device
                    // is offline; going online first would address the old one.
                    device->updateAddress(DeviceAddress(restarted->port()), 1);
                    device->setOnline(true);
                }
            }
            return !finished.isEmpty();
        },
        30000));
    QCOMPARE(finished.first().first().value<FirmwareUploader::Status>(), FirmwareUploader::Succeeded);
    QCOMPARE(lines.first(), QStringLiteral("Downloading presets from device..."));
    QVERIFY(lines.contains(QStringLiteral("Uploading Presets back to device...")));
    QCOMPARE(lines.last(), QStringLiteral("ORV Peer is now up and running with the new firmware."));
    // The restarted device gets the working preset and the three presets
    // over the positions the device listed.
    QVERIFY(restarted);
    QStringList positions;
    // Every stored event counts here without a baseline, because the new process starts with an
    // empty log.
    for (const QString &stored : restarted->events(QStringLiteral("stored")))
        positions << stored.section(QLatin1Char(' '), 0, 0);
    // Sorted because only the set of slots matters here. The order is textual, which puts "slot=2"
    // before "slot=255".
    positions.sort();
    QCOMPARE(positions, (QStringList{QStringLiteral("slot=0"), QStringLiteral("slot=1"), QStringLiteral("slot=2"),
                                 QStringLiteral("slot=255")}));
    const QList<double> steps = values(progress);
    QVERIFY(nonDecreasing(steps));
    QCOMPARE(steps.last(), 1.0);
}

// A simulated device in the process: three presets down, the store erased,
// and all of them back as new presets (the device lists none any more).
void TestPresetBackup::simulatedDeviceAfterErase()
{
    std::unique_ptr<OrvMockDevice> device = MockFixture::makeDevice(m_registry.get());
    QVERIFY(device);
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << QStringLiteral("Backed up %1").arg(i);
        const std::unique_ptr<DevicePreset> stored = MockFixture::namedPreset(*m_registry, names.last());
        QVERIFY(device->addPreset(stored.get(), false));
    }
    // addPreset() writes to the simulated store directly, so the list is refreshed before the
    // backup relies on it.
    QVERIFY(MockFixture::run(device->refreshPresetList()).finished);
    QCOMPARE(device->presetList().count(), 3);

    PresetBackup backup;
    QSignalSpy downloaded(&backup, &PresetBackup::downloadFinished);
    backup.download(device.get(), 254);
    // wait() only notices signals emitted after it is called, so this depends on the download
    // finishing later from the event loop.
    QVERIFY(downloaded.wait(10000));
    QCOMPARE(backup.total(), 4);
    QStringList downloadedNames;
    for (const DevicePreset *preset : backup.presets())
        downloadedNames << preset->name();
    QCOMPARE(downloadedNames, names);

    // Clears the device but not the backup, which holds its own preset objects and can still
    // restore them.
    QVERIFY(MockFixture::run(device->eraseFlash()).finished);
    QTRY_COMPARE(device->presetList().count(), 0);
    QSignalSpy restored(&backup, &PresetBackup::restoreFinished);
    QSignalSpy failed(&backup, &PresetBackup::restoreFailed);
    backup.restore(device.get());
    QVERIFY(restored.wait(10000));
    QCOMPARE(failed.size(), 0);
    QVERIFY(MockFixture::run(device->refreshPresetList()).finished);
    QStringList listed = device->presetList().names();
    // The slots handed out to the new presets are not part of the test. The names were created in
    // ascending order, so a sorted list can be compared with them directly.
    listed.sort();
    QCOMPARE(listed, names);
    // The working preset is not in the list of names, so its return is checked through the store.
    QVERIFY(device->storedPositions().contains(PresetPosition::workingPreset()));
}

QTEST_GUILESS_MAIN(TestPresetBackup)
#include "tst_presetbackup.moc"
