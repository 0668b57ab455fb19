// The drive firmware update against folders that play the mounted volumes:
// images made by tests/tools/firmwareimage.py (python3 struct), the switch
// command read by the Python device peer on a pseudo-terminal, volumes that
// appear after some polls or were there before, and the drive's outcomes.

#include "builtinregistry.h"
#include "guitest.h"
#include "listedserialports.h"
#include "orvdevicemanager.h"
#include "orvpeer.h"
#include "pythontool.h"
#include "serialdrivefwudialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Folders of a temporary directory as mounted volumes. The first listing is
// the dialog's snapshot; a volume appears from listing `from` on and is
// ready from listing `readyFrom` on.
class FolderVolumes : public VolumeLister
{
public:
    struct Entry
    {
        MountedVolume volume;
        int from = 1;
        int readyFrom = 1;
    };

    // Counts the call before comparing, so the first call is listing 1. An entry with from 5 is
    // absent from listings 1 to 4 and first shows up in listing 5.
    QList<MountedVolume> mountedVolumes() override
    {
        ++listings;
        QList<MountedVolume> volumes;
        for (const Entry &entry : entries) {
            if (listings < entry.from)
                continue;
            MountedVolume volume = entry.volume;
            // The flag is worked out on a copy, so the ready value stored in the entry has no
            // effect. With from 3 and readyFrom 5 the volume is listed as not ready in listings 3
            // and 4 and as ready from 5 on.
            volume.ready = listings >= entry.readyFrom;
            volumes.append(volume);
        }
        return volumes;
    }

    QList<Entry> entries;
    int listings = 0;
};

// A file that cannot be opened reads as empty, so comparing the result with a non-empty image
// fails for a missing file as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString copiedMessage = QStringLiteral("The new firmware has successfully been copied to the device. To "
                                             "finish the update process, please reboot the device.");
// driveUpdate also compares a row's message with this text to decide whether it checks the number
// of listings or the ticks left.
const QString timeoutMessage =
    QStringLiteral("ERROR: I could not detect any device being switched to firmware update mode.");

// Replaces any earlier content and reports a short write as failure. The file is closed when it
// goes out of scope, so the bytes are flushed before the caller goes on.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSerialDriveFwuDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void imageChecks_data();
    void imageChecks();
    void driveUpdate_data();
    void driveUpdate();
    void screenshot();

private:
    // Runs the update; while it runs, tries to close the dialog during the
    // polls, and once the outcome shows, records it and presses Close.
    bool run(SerialDriveFwuDialog &dialog, const QString &image, const SerialPortInfo &port,
             const std::function<void()> &whilePolling = {});
    // A volume folder of the temporary directory.
    MountedVolume volume(const QString &folder, const QString &name, qint64 size = 64 * 1024);

    // The manager is given a bare pointer to this registry. Being declared first, the registry is
    // destroyed after the manager.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvDeviceManager> m_manager;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Made once for the whole run and written to a new temporary directory by each test that needs
    // a good image.
    QByteArray m_image;
    // The label text at the moment run() presses Close; it stays empty if no outcome was ever
    // shown.
    QString m_outcome;
    QString m_outcomeShot;
    // Once raised, this flag and the next keep their value for the rest of the update, so a single
    // bad tick among many is enough to fail the test.
    bool m_closedWhilePolling = false;
    bool m_enabledWhilePolling = false;
    // Set on the first tick that finds the dialog polling. It also makes run() call whilePolling
    // only once.
    bool m_sawPolling = false;
};

void TestSerialDriveFwuDialog::initTestCase()
{
    m_registry = makeBuiltinRegistry();
    m_image = runPython({toolScript(QStringLiteral("firmwareimage.py")), QStringLiteral("image"), QStringLiteral("6000")}, {});
    QCOMPARE(m_image.size(), 6000);
}

// QTest calls this before every test function and every data row, so each row gets its own manager
// and an empty directory.
void TestSerialDriveFwuDialog::init()
{
    m_manager = std::make_unique<OrvDeviceManager>(m_registry.get(), QHostAddress::LocalHost, nullptr,
                                                   std::make_unique<ListedSerialPorts>());
    // An hour, 3600000 ms, is far longer than a row takes, so the manager's periodic poll does not
    // fall into the update under test.
    m_manager->setPollInterval(60 * 60 * 1000);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_outcome.clear();
    // run() only ever raises these flags, so without the reset one row's result would carry over
    // into the next.
    m_closedWhilePolling = false;
    m_enabledWhilePolling = false;
    m_sawPolling = false;
}

// Runs after a failed row too, so the manager and the temporary folders of that row do not outlive
// it.
void TestSerialDriveFwuDialog::cleanup()
{
    m_manager.reset();
    m_dir.reset();
}

// Creates the folder but does not announce it; the volume is listed only once the caller puts it
// into an entry. The folder name keeps volumes of equal name apart: "stick" gives the device
// "/dev/fake-stick" and its own root path. The size is just a number reported to the dialog and
// does not limit what can be written.
MountedVolume TestSerialDriveFwuDialog::volume(const QString &folder, const QString &name, qint64 size)
{
    QDir(m_dir->path()).mkpath(folder);
    return MountedVolume{name, ("/dev/fake-" + folder).toUtf8(), m_dir->filePath(folder), size, true};
}

// runFirmwareUpdate() does not return until the dialog is finished, so the test has to act from a
// timer that fires while that call is running. The result tells whether the update got as far as
// polling, not whether the copy worked: driveUpdate expects true even in rows that end with an
// error text, imageChecks expects false.
bool TestSerialDriveFwuDialog::run(SerialDriveFwuDialog &dialog, const QString &image, const SerialPortInfo &port,
                                   const std::function<void()> &whilePolling)
{
    // The callback captures the arguments by reference. The timer is local, so it is gone before
    // those references can dangle.
    QTimer watch;
    watch.setInterval(2);
    connect(&watch, &QTimer::timeout, &dialog, [&] {
        // Ticks before the dialog is shown or after it has closed are ignored; otherwise the
        // outcome could be recorded and Close pressed a second time.
        if (!dialog.isVisible())
            return;
        if (dialog.isPolling()) {
            // The hook runs before the flag is set, and the flag then keeps later ticks from
            // running it again.
            if (!m_sawPolling && whilePolling)
                whilePolling();
            m_sawPolling = true;
            m_enabledWhilePolling = m_enabledWhilePolling || dialog.buttonBox()->isEnabled();
            // Escape rejects a dialog; it must not end a running update.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            // Closing the window is a second way out besides Escape, and the dialog must still be
            // visible after both attempts.
            dialog.close();
            m_closedWhilePolling = m_closedWhilePolling || !dialog.isVisible();
            return;
        }
        // Disabled buttons outside polling mean that the update is still at work, so the label may
        // not hold its final text yet.
        if (!dialog.buttonBox()->isEnabled())
            return;
        m_outcome = dialog.label()->text();
        m_outcomeShot = GuiTest::saveScreenshot(&dialog, QStringLiteral("serialdrivefwudialog-outcome"));
        // The click ends the dialog and with it the update call, which is why the text and the
        // picture are taken first.
        dialog.buttonBox()->button(QDialogButtonBox::Close)->click();
    });
    watch.start();
    return dialog.runFirmwareUpdate(image, port, m_manager.get());
}

void TestSerialDriveFwuDialog::form()
{
    SerialDriveFwuDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("SerialDriveFwuDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ORV Firmware Update"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("What is happening right now?"));
    QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("label"))->wordWrap());
    QVERIFY(dialog.findChild<QVBoxLayout *>(QStringLiteral("verticalLayout")));
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Close);
    // Before any update has started the counter reads -1, which cannot be mistaken for a countdown
    // that has reached 0.
    QCOMPARE(dialog.pollTicksLeft(), -1);
    QVERIFY(!dialog.isPolling());

    QWidget parent;
    parent.setObjectName(QStringLiteral("window"));
    // The parent owns this dialog and deletes it at the end of the test. A name given from outside
    // must replace the one the dialog gives itself.
    auto *named = new SerialDriveFwuDialog(&parent);
    named->setObjectName(QStringLiteral("mine"));
    QCOMPARE(named->objectName(), QStringLiteral("mine"));
}

void TestSerialDriveFwuDialog::imageChecks_data()
{
    QTest::addColumn<QStringList>("image");
    QTest::addColumn<bool>("withPort");
    QTest::addColumn<QString>("message");

    // An empty list makes imageChecks write no file, and the directory is new for each row, so the
    // path does not exist.
    QTest::newRow("missing file") << QStringList() << true << "ERROR: I cannot open the firmware file.";
    QTest::newRow("header sum 1") << QStringList{QStringLiteral("badsum"), QStringLiteral("4096")} << true
                                  << "ERROR: I cannot identify this file as a valid ORV firmware.";
    QTest::newRow("31 bytes") << QStringList{QStringLiteral("short")} << true
                              << "ERROR: I cannot identify this file as a valid ORV firmware.";
    QTest::newRow("secure update header in front")
        << QStringList{QStringLiteral("sfwu"), QStringLiteral("WUX"), QStringLiteral("4096")} << true
        << "ERROR: I cannot identify this file as a valid ORV firmware.";
    // The image itself is a good one here, so the missing port is what has to stop the update.
    QTest::newRow("no port") << QStringList{QStringLiteral("image"), QStringLiteral("4096")} << false
                             << "ERROR: I cannot connect to the device.";
}

void TestSerialDriveFwuDialog::imageChecks()
{
    QFETCH(QStringList, image);
    QFETCH(bool, withPort);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(QStringLiteral("firmware.bin"));
    if (!image.isEmpty())
        QVERIFY(writeFile(path, runPython(QStringList{toolScript(QStringLiteral("firmwareimage.py"))} + image, {})));
    OrvPeer peer;
    // The peer is started for the row without a port as well, so that the last check can show that
    // no command was sent.
    QVERIFY(peer.start());
    FolderVolumes volumes;
    // A suitable drive is on offer from the first listing, so the error cannot come from a lack of
    // volumes.
    volumes.entries.append({volume(QStringLiteral("drive"), QStringLiteral("ORV FWU")), 1, 1});
    SerialDriveFwuDialog dialog;
    dialog.setVolumeLister(&volumes);
    QVERIFY(!run(dialog, path, withPort ? SerialPortInfo(peer.port()) : SerialPortInfo()));
    QCOMPARE(m_outcome, message);
    QVERIFY(!m_sawPolling);
    // Not even the snapshot was taken, which shows that the file and the port are checked before
    // the volumes are looked at.
    QCOMPARE(volumes.listings, 0);
    // Nothing reached the device.
    QVERIFY(!peer.waitForEvents(QStringLiteral("command"), 1, 300));
}

void TestSerialDriveFwuDialog::driveUpdate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    // Listing 1 is the snapshot, so a from of 5 means the fourth poll. driveUpdate then expects
    // pollCount + 2 - 5 ticks left, which is pollCount - 3: the poll that finds the drive is not
    // yet counted off.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("readyFrom");
    // What the drive holds: "firmware.bin", nothing, or a folder where the
    // new image should go.
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("copied");

    const QString done = copiedMessage;
    const QString timeout = timeoutMessage;
    const QString fw = QStringLiteral("firmware.bin");
    QTest::newRow("appears after a few polls") << "ORV FWU" << qint64(64 * 1024) << 5 << 1 << fw << done << true;
    // Together with the row of 500000 bytes this fixes the size limit as exclusive: 499999 is
    // accepted, one byte more is not.
    QTest::newRow("just under 500000 bytes") << "ORV FWU" << qint64(499999) << 3 << 1 << fw << done << true;
    // A from of 1 puts the drive into the snapshot, so it never counts as new and the polls run
    // out.
    QTest::newRow("there before the switch") << "ORV FWU" << qint64(64 * 1024) << 1 << 1 << fw << timeout << false;
    QTest::newRow("name differs in case") << "orv fwu" << qint64(64 * 1024) << 3 << 1 << fw << timeout << false;
    QTest::newRow("500000 bytes") << "ORV FWU" << qint64(500000) << 3 << 1 << fw << timeout << false;
    // The drive becomes ready at listing 5 but is still not taken: what counts is its state when
    // it is first seen, at listing 3.
    QTest::newRow("not ready when first seen") << "ORV FWU" << qint64(64 * 1024) << 3 << 5 << fw << timeout << false;
    // The empty drive text leaves the volume without a file to remove, so the update stops before
    // it copies.
    QTest::newRow("no firmware.bin") << "ORV FWU" << qint64(64 * 1024) << 3 << 1 << QString()
                                     << "ERROR: I failed removing the old firmware from the device." << false;
    // Here the old file can be removed, but a folder already has the name of the new image, so the
    // copy itself fails.
    QTest::newRow("copy refused") << "ORV FWU" << qint64(64 * 1024) << 3 << 1 << "folder"
                                  << "ERROR: I failed copying the new firmware to the device." << false;
}

void TestSerialDriveFwuDialog::driveUpdate()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, from);
    QFETCH(int, readyFrom);
    QFETCH(QString, drive);
    QFETCH(QString, message);
    QFETCH(bool, copied);

    const QByteArray image = m_image;
    const QString imagePath = m_dir->filePath(QStringLiteral("image.bin"));
    QVERIFY(writeFile(imagePath, image));

    FolderVolumes volumes;
    // The computer's own disk and another stick are there all along.
    volumes.entries.append({volume(QStringLiteral("root"), QStringLiteral("system"), 1LL << 40), 1, 1});
    // This stick has the name and size of a wanted drive and turns ready on the first poll. Only
    // its place in the snapshot, where it was listed as not ready, keeps it from being chosen.
    volumes.entries.append({volume(QStringLiteral("stick"), QStringLiteral("ORV FWU"), 64 * 1024), 1, 2});
    const MountedVolume device = volume(QStringLiteral("device"), name, size);
    volumes.entries.append({device, from, readyFrom});
    const QDir root(device.rootPath);
    const QString newFirmware = root.filePath(SerialDriveFwuDialog::newFirmwareFileName());
    if (drive == QLatin1String("firmware.bin"))
        QVERIFY(writeFile(root.filePath(drive), QByteArray("old firmware")));
    else if (drive == QLatin1String("folder"))
        QVERIFY(writeFile(root.filePath(QStringLiteral("firmware.bin")), QByteArray("old firmware")) && root.mkdir(newFirmware));

    OrvPeer peer;
    QVERIFY(peer.start());
    SerialDriveFwuDialog dialog;
    dialog.setVolumeLister(&volumes);
    // With one millisecond between polls, the rows that run through all the polls stay short.
    dialog.setPollInterval(1);
    QVERIFY(run(dialog, imagePath, SerialPortInfo(peer.port())));
    QCOMPARE(m_outcome, message);
    QVERIFY(m_sawPolling);
    QVERIFY(!m_enabledWhilePolling);
    QVERIFY(!m_closedWhilePolling);
    QVERIFY(!dialog.isPolling());
    QVERIFY(dialog.buttonBox()->isEnabled());
    // The first listing is the snapshot; each poll lists once.
    if (message == timeoutMessage)
        QCOMPARE(volumes.listings, SerialDriveFwuDialog::pollCount + 1);
    else
        QCOMPARE(dialog.pollTicksLeft(), SerialDriveFwuDialog::pollCount + 2 - from);
    // In the "copy refused" row the path does exist, but as a folder, so isFile() is still false.
    QCOMPARE(QFileInfo(newFirmware).isFile(), copied);
    if (copied) {
        QCOMPARE(readFile(newFirmware), image);
        QVERIFY(!root.exists(QStringLiteral("firmware.bin")));
    }
    // The stick that was there before is never touched.
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("stick"))).isEmpty());

    // The switch into firmware-update mode, as the device read it: message
    // type 12 with its flag off, for the whole device, numbered from 0.
    QVERIFY(peer.waitForEvents(QStringLiteral("firmware-mode")));
    // Comparing the whole list also proves that the switch was sent only once.
    QCOMPARE(peer.events(QStringLiteral("firmware-mode")), QStringList{QStringLiteral("on=0 component=255")});
    // The space at the end of the prefix matters: without it a size of 40 would match too.
    QVERIFY(peer.events(QStringLiteral("command")).first().startsWith(QStringLiteral("type=12 seq=0x0 size=4 ")));
}

void TestSerialDriveFwuDialog::screenshot()
{
    const QString imagePath = m_dir->filePath(QStringLiteral("image.bin"));
    QVERIFY(writeFile(imagePath, m_image));
    FolderVolumes volumes;
    const MountedVolume device = volume(QStringLiteral("device"), QStringLiteral("ORV FWU"));
    // The old file must be there, since an update that finds nothing to remove ends in an error
    // instead of the copied message.
    QVERIFY(writeFile(QDir(device.rootPath).filePath(QStringLiteral("firmware.bin")), QByteArray("old")));
    // Listing 40 is the 39th poll. At 5 ms each that is about 195 ms of polling, which leaves the
    // 2 ms timer in run() time to take the picture.
    volumes.entries.append({device, 40, 1});
    OrvPeer peer;
    QVERIFY(peer.start());
    SerialDriveFwuDialog dialog;
    dialog.setVolumeLister(&volumes);
    dialog.setPollInterval(5);
    QString pollingShot;
    QVERIFY(run(dialog, imagePath, SerialPortInfo(peer.port()),
                [&] { pollingShot = GuiTest::saveScreenshot(&dialog, QStringLiteral("serialdrivefwudialog-polling")); }));
    QVERIFY(!pollingShot.isEmpty());
    QVERIFY(!m_outcomeShot.isEmpty());
    QCOMPARE(m_outcome, copiedMessage);
}

SORVANE_GUITEST_MAIN(TestSerialDriveFwuDialog)
#include "tst_serialdrivefwudialog.moc"
