// The manager window's firmware updates: the guided update's choice of path
// and its refusals, the Reinstall and Downgrade question, the custom update's
// file dialogs and settings, the drive update against folders that play the
// mounted volumes, and a guided update end to end with the real firmware
// uploader against the Python device peer on a pseudo-terminal, which
// restarts into its new firmware. Boxes and file dialogs are scripted.

#include "builtinregistry.h"
#include "devicelink.h"
#include "firmwareupdatedialog.h"
#include "guitest.h"
#include "isolatedenvironment.h"
#include "logcapture.h"
#include "modalfitcheck.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewmodel.h"
#include "orvfirmwarerepository.h"
#include "orvmanagerwindow.h"
#include "orvmockdevicefactory.h"
#include "orvmockdevice.h"
#include "pythontool.h"
#include "scriptedprompter.h"
#include "serialdrivefwudialog.h"
#include "sha256hex.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Titles and captions that several tables expect. In guidedPath_data() the title also tells which
// path an update has taken, because each path refuses a bad file in its own words.
const QString unsupportedTitle = QStringLiteral("Firmwareupdate unsupported");
const QString incompatibleTitle = QStringLiteral("Firmware incompatible with device");
const QString usbCaption = QStringLiteral("USB Firmware Update");
const QString sfwuCaption = QStringLiteral("Choose Sorvane Firmware...");

// True only if every byte was accepted. The QFile closes on return, which flushes it, so whoever
// reads the file next sees it whole.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array, so compare the result with contents
// that are not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the firmwareimage.py tool with these arguments and returns its output, here the bytes of an
// update file. {"sfwu", "WUX", "3000"} gives a file of family WUX with 3000 bytes behind its
// header.
QByteArray firmwareBytes(const QStringList &arguments)
{
    return runPython(QStringList{toolScript(QStringLiteral("firmwareimage.py"))} + arguments, {});
}

// The one folder that plays the device's update drive; it appears after
// the snapshot.
class DriveFolder : public VolumeLister
{
public:
    explicit DriveFolder(const QString &root) : m_root(root) {}
    QList<MountedVolume> mountedVolumes() override
    {
        // The first and second listing find nothing, the third and later ones find the drive. The
        // count is never reset, so an update that should see the drive turn up needs a DriveFolder
        // of its own.
        if (++m_listings < 3)
            return {};
        return {MountedVolume{QStringLiteral("ORV FWU"), "/dev/fake-drive", m_root, 64 * 1024, true}};
    }

private:
    QString m_root;
    int m_listings = 0;
};

// Acts on the modal dialog that is up, every few milliseconds.
class ModalDriver
{
public:
    // A modal dialog blocks the code that opened it but keeps the event loop running, so a timer
    // is the way to reach it. The driver has to exist before the blocking call. The function is
    // called again on the same dialog until that closes, so it must bear repetition.
    explicit ModalDriver(std::function<void(QWidget *)> act)
    {
        m_timer.setInterval(2);
        // The connection ends with the timer, which is a member. A driver declared after the
        // variables its function captures by reference is destroyed before them and cannot touch
        // them too late.
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            if (QWidget *modal = QApplication::activeModalWidget())
                act(modal);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

class TestOrvManagerWindowFirmware : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void guidedPath_data();
    void guidedPath();
    void versionQuestion_data();
    void versionQuestion();
    void customFirmwareDialogs_data();
    void customFirmwareDialogs();
    void refusalsKeepTheStoredPath();
    void drivePreparationFails();
    void driveUpdateOfAnExtractedImage();
    void tableActionsRunTheFlows();
    void guidedUpdateEndToEnd_data();
    void guidedUpdateEndToEnd();
    void boxesShowWholeTexts_data();
    void boxesShowWholeTexts();

private:
    // The window on an application folder whose "firmware" folder holds
    // these files (name, contents).
    std::unique_ptr<OrvManagerWindow> makeWindow(const QList<QPair<QString, QByteArray>> &firmware = {});
    // A device without link announced to the window's table; its row.
    int announce(OrvManagerWindow &window, const DeviceAddress &address, const VersionNumber &firmware,
                 const QString &name = QStringLiteral("Stage Left"), quint16 type = 0x84);
    // The row of a device announced to the window: "mock" (a simulated
    // device), "network" (127.0.0.9) or "serial" (a port without device).
    int rowFor(OrvManagerWindow &window, const QString &connection, const VersionNumber &firmware,
               const QString &name = QStringLiteral("Stage Left"), quint16 type = 0x84);
    // Lies under the same "/app" folder that makeWindow() hands to the window. It needs
    // m_environment, so it can be used only between init() and cleanup().
    QString firmwareFolder() const { return m_environment->root() + QStringLiteral("/app/firmware"); }

    // Built once for the whole run; each window, the mock factory and the device link borrow it
    // and own nothing of it.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    // The device manager is only given plain pointers, so the devices are owned here. They must
    // stay until the window is gone, which holds because windows are local to the test functions
    // while cleanup() empties these lists afterwards.
    std::vector<std::unique_ptr<DirectlyConnectedDevice>> m_devices;
    std::vector<std::unique_ptr<OrvMockDevice>> m_mocks;
    // The two firmware families as complete update files. The tables use them as opposites: a
    // serial device takes the WUX file and a network device the ORV one, and the wrong one is
    // refused as incompatible.
    QByteArray m_wux;
    QByteArray m_orv;
};

void TestOrvManagerWindowFirmware::initTestCase()
{
    qRegisterMetaType<Device *>("Device*");
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    // Kept as a member because the windows get only a plain pointer to it.
    m_registry = makeBuiltinRegistry();
    m_wux = firmwareBytes({QStringLiteral("sfwu"), QStringLiteral("WUX"), QStringLiteral("3000")});
    m_orv = firmwareBytes({QStringLiteral("sfwu"), QStringLiteral("ORV"), QStringLiteral("3000")});
    // 3000 bytes of image plus the 8-byte header. This also catches a Python tool that did not
    // run: its empty output would otherwise surface as puzzling refusals in later tests.
    QCOMPARE(m_wux.size(), 3008);
}

void TestOrvManagerWindowFirmware::init()
{
    // A new environment for each row keeps settings and firmware files of one row from reaching
    // the next; the tests that expect an empty stored path rely on it.
    m_environment = std::make_unique<IsolatedEnvironment>();
    QVERIFY(QDir().mkpath(firmwareFolder()));
}

void TestOrvManagerWindowFirmware::cleanup()
{
    // The test function has returned by now and its window is destroyed, so no table still refers
    // to these devices.
    m_devices.clear();
    m_mocks.clear();
    m_environment.reset();
}

std::unique_ptr<OrvManagerWindow> TestOrvManagerWindowFirmware::makeWindow(
    const QList<QPair<QString, QByteArray>> &firmware)
{
    // The files are written before the window is built, so they are there however early it looks
    // into the folder. Their version is part of the file name, as in "ORV-01-1-v1.0.3.0.sfwu", and
    // the tests choose it through the name alone.
    for (const auto &file : firmware)
        writeFile(QDir(firmwareFolder()).filePath(file.first), file.second);
    return std::make_unique<OrvManagerWindow>(m_registry.get(), 16, QHostAddress(), false, nullptr,
                                              m_environment->root() + QStringLiteral("/app"));
}

int TestOrvManagerWindowFirmware::announce(OrvManagerWindow &window, const DeviceAddress &address,
                                           const VersionNumber &firmware, const QString &name, quint16 type)
{
    // The id follows from the number of devices so far: 1 for the first, 2 for the second, so no
    // two devices of a test share one. The null transport means that nothing can be sent to the
    // device.
    auto device = std::make_unique<DirectlyConnectedDevice>(nullptr, address, quint32(m_devices.size() + 1), 1);
    DeviceData data;
    // A record with all fields zero goes in first; the lines below fill in the fields that the
    // update's choices depend on.
    data.append(tDeviceData{});
    data.data().deviceTypeId = type;
    data.data().firmwareVersion = firmware.toWord();
    data.data().vendorId = 1;
    data.setName(name);
    device->init(data, nullptr, nullptr, 1, DeviceDataExtension());
    window.deviceManager()->announceDevice(device.get());
    // Moving the unique_ptr leaves the device at its address, so the pointer announced above stays
    // valid, also when the vector grows later.
    m_devices.push_back(std::move(device));
    // The row is looked up by pointer and not assumed to be the last one. -1 means that the table
    // did not take the device.
    for (int row = 0; row < window.deviceModel()->rowCount(); ++row) {
        if (window.deviceModel()->deviceAt(row) == m_devices.back().get())
            return row;
    }
    return -1;
}

int TestOrvManagerWindowFirmware::rowFor(OrvManagerWindow &window, const QString &connection,
                                         const VersionNumber &firmware, const QString &name, quint16 type)
{
    // For a simulated device the firmware, name and type arguments are not used: the factory
    // decides what it builds.
    if (connection == QLatin1String("mock")) {
        OrvMockDeviceFactory factory(m_registry.get());
        m_mocks.emplace_back(factory.build());
        window.deviceManager()->announceDevice(m_mocks.back().get());
        // Relies on the table adding a new device at its end; the other kinds are searched for in
        // announce().
        return window.deviceModel()->rowCount() - 1;
    }
    // Any text other than "network" and "mock" is taken as serial, so a misspelt connection in a
    // table gives a port and no error.
    const DeviceAddress address = connection == QLatin1String("network")
                                      ? DeviceAddress(QHostAddress(QStringLiteral("127.0.0.9")))
                                      : DeviceAddress(SerialPortInfo(QStringLiteral("/nonexistent-sorvane-ports/ttyACM0")));
    return announce(window, address, firmware, name, type);
}

void TestOrvManagerWindowFirmware::guidedPath_data()
{
    QTest::addColumn<QString>("connection"); // "network", "serial" or "mock"
    QTest::addColumn<VersionNumber>("firmware");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file"); // the firmware folder's file for the device; none when empty
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    // Contents without any firmware header. The drive path and the uploader path report them under
    // different titles, which shows the path that was taken.
    const QByteArray junk("no firmware at all");
    const QString stage = QStringLiteral("Stage Left");
    const QString incompatible = QStringLiteral("The selected firmware is not compatible with the device.");
    QTest::newRow("simulated device") << "mock" << VersionNumber(1, 0, 2, 0) << 0x84 << stage << m_wux
                                      << unsupportedTitle
                                      << "This software is not able to update the firmware on this device.";
    QTest::newRow("network device below 1.0.2.0")
        << "network" << VersionNumber(1, 0, 1, 9) << 0x84 << "A<b> & B" << m_orv << "Automatic Update Not Supported"
        << "The current firmware on \"A<b> & B\" does not support automatic updating. Please contact your "
           "technical support on what to do.";
    // At the limit itself the version no longer stops the update. The WUX file, wrong for a
    // network device, is then refused by the next check, which proves that the update got that
    // far.
    QTest::newRow("network device at 1.0.2.0 goes on to the uploader")
        << "network" << VersionNumber(1, 0, 2, 0) << 0x84 << stage << m_wux << incompatibleTitle << incompatible;
    // An empty array stands for no file at all; the test then leaves the firmware folder empty.
    QTest::newRow("no firmware file for the device")
        << "serial" << VersionNumber(1, 0, 2, 0) << 0x84 << stage << QByteArray() << "Failed Initializing Automatic Update"
        << "The proper firmware file for this device could not be identified.";
    QTest::newRow("serial device below 0.128.0.100 takes the drive")
        << "serial" << VersionNumber(0, 127, 0, 0) << 0x84 << stage << junk << "Failed Identifying SFWU"
        << "The file \"%1\" could not be identified as a Secure Firmware Update.";
    QTest::newRow("serial device at 0.128.0.100 takes the uploader")
        << "serial" << VersionNumber(0, 128, 0, 100) << 0x84 << stage << m_orv << incompatibleTitle << incompatible;
    // The WUX file is what other serial devices take, so here it is the device type that makes it
    // incompatible.
    QTest::newRow("type 154 takes family 4 only")
        << "serial" << VersionNumber(1, 0, 2, 0) << 154 << stage << m_wux << incompatibleTitle << incompatible;
    QTest::newRow("not a firmware of ours") << "serial" << VersionNumber(1, 0, 2, 0) << 0x84 << stage << junk
                                            << "Not a Sorvane firmware"
                                            << "The selected file could not be identified as a Sorvane firmware update.";
}

void TestOrvManagerWindowFirmware::guidedPath()
{
    QFETCH(QString, connection);
    QFETCH(VersionNumber, firmware);
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString fileName = QStringLiteral("ORV-01-1-v1.0.3.0.sfwu");
    const QString path = QDir(firmwareFolder()).filePath(fileName);
    ScriptedPrompter prompts;
    LogCapture log;
    // With no contents, no file is created. A file of zero bytes would be another case: found, but
    // not identified.
    std::unique_ptr<OrvManagerWindow> window =
        makeWindow(file.isEmpty() ? QList<QPair<QString, QByteArray>>() : QList<QPair<QString, QByteArray>>{{fileName, file}});
    const int row = rowFor(*window, connection, firmware, name, quint16(type));
    QVERIFY(row >= 0);
    // Each row is refused before any dialog; one that opens all the same
    // is closed (a drive update polls briefly) and fails the row.
    window->setDrivePollInterval(1);
    bool dialogOpened = false;
    // Set up before the update starts, because a dialog opened by mistake would block the call
    // below. The driver closes it, and the flag turns it into a failure instead of a hang.
    ModalDriver driver([&](QWidget *modal) {
        dialogOpened = true;
        if (auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal))
            drive->buttonBox()->button(QDialogButtonBox::Close)->click();
        else if (auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal))
            dialog->cancelButton()->click();
    });

    QVERIFY(!window->guidedFirmwareUpdate(row));
    QVERIFY(!dialogOpened);
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message message = prompts.messages().first();
    QCOMPARE(message.icon, QMessageBox::Critical);
    QCOMPARE(message.title, title);
    // The path is filled in only where the text has a marker; arg() on a text without one prints a
    // warning.
    QCOMPARE(message.text, text.contains(QLatin1String("%1")) ? text.arg(path) : text);
    QVERIFY(message.hasParent);
    // The line about the chosen file is logged only if the update gets as far as looking for one.
    // Simulated devices and network devices with too old a firmware are refused earlier, and
    // without a file there is nothing to name.
    if (!file.isEmpty() && connection != QLatin1String("mock") && !title.startsWith(QLatin1String("Automatic"))) {
        // Exactly one such line is expected, with the type in hexadecimal: 0x84 stays "0x84" and
        // type 154 becomes "0x9a". Both arguments go into one arg() call, so a percent sign in the
        // path is not taken for a marker.
        QCOMPARE(log.linesStartingWith(QStringLiteral("Got FW file for:")),
                 QStringList{QStringLiteral("Got FW file for: vid 0x1 dti %1 variant 0x0   -->   \"%2\"")
                                 .arg(QStringLiteral("0x") + QString::number(type, 16), path)});
    }
}

void TestOrvManagerWindowFirmware::versionQuestion_data()
{
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("title"); // empty: no question
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("yesButton");
    QTest::addColumn<QString>("start"); // the dialog's Start button; empty: no dialog
    QTest::addColumn<bool>("result");

    const QString same = QStringLiteral("<p>The firmware version 1.0.2.0 delivered with this software seems to be the "
                                        "same as the one installed on the device.</p><p>Are you sure you want to "
                                        "upload it?</p>");
    const QString older = QStringLiteral("<p>The firmware version 1.0.1.130-DEV delivered with this software seems to "
                                         "be older than the one installed on the device.</p><p>Are you sure you want "
                                         "to upload it?</p>");
    QTest::newRow("same version, no") << "1.0.2.0" << false << "Firmware Reinstall" << same << "Yes, Please Reinstall"
                                      << QString() << false;
    QTest::newRow("same version, yes") << "1.0.2.0" << true << "Firmware Reinstall" << same << "Yes, Please Reinstall"
                                       << "Reinstall Firmware" << true;
    QTest::newRow("older version, no") << "1.0.1.130" << false << "Firmware Downgrade" << older
                                       << "Yes, Please Downgrade" << QString() << false;
    QTest::newRow("older version, yes") << "1.0.1.130" << true << "Firmware Downgrade" << older
                                        << "Yes, Please Downgrade" << "Downgrade Firmware" << true;
    // The yes column is false here since there is no question to answer; the update dialog opens
    // all the same.
    QTest::newRow("newer version asks nothing") << "1.0.3.0" << false << QString() << QString() << QString()
                                                << "Start Update" << true;
}

void TestOrvManagerWindowFirmware::versionQuestion()
{
    QFETCH(QString, fileVersion);
    QFETCH(bool, yes);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, yesButton);
    QFETCH(QString, start);
    QFETCH(bool, result);
    ScriptedPrompter prompts;
    // Only Yes is scripted. In the other rows the question gets no prepared answer, and the table
    // expects that to count as No.
    if (yes)
        prompts.pressNext(QMessageBox::Yes);
    std::unique_ptr<OrvManagerWindow> window =
        makeWindow({{QStringLiteral("ORV-01-1-v%1.sfwu").arg(fileVersion), m_wux}});
    const int row = rowFor(*window, QStringLiteral("serial"), VersionNumber(1, 0, 2, 0));
    // Stays empty if no update dialog opens, which is just what the rows answered with No expect.
    QString shownStart;
    ModalDriver driver([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal)) {
            shownStart = dialog->startButton()->text();
            dialog->cancelButton()->click();
        }
    });
    // True says that the update dialog was reached, not that firmware was written: the driver
    // cancels that dialog, and the result is still true.
    QCOMPARE(window->guidedFirmwareUpdate(row), result);
    QCOMPARE(shownStart, start);
    if (title.isEmpty()) {
        QVERIFY(prompts.messages().isEmpty());
        return;
    }
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message message = prompts.messages().first();
    QCOMPARE(message.icon, QMessageBox::Warning);
    QCOMPARE(message.title, title);
    QCOMPARE(message.text, text);
    QCOMPARE(message.buttons, (QStringList{yesButton, QStringLiteral("No, Forget It!")}));
    // The default is the button that changes nothing, so pressing Enter without reading does not
    // start a reinstall or downgrade.
    QCOMPARE(message.defaultButton, QStringLiteral("No, Forget It!"));
}

void TestOrvManagerWindowFirmware::customFirmwareDialogs_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<VersionNumber>("firmware");
    QTest::addColumn<QString>("chosen"); // "orv", "wux", "upper" (a .SFWU file), or "" (cancelled)
    QTest::addColumn<QString>("caption"); // empty: no file dialog
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("driveMessage");
    QTest::addColumn<QString>("storedKey");

    const QString secure = QStringLiteral("sfwuFnam");
    QTest::newRow("network device, accepted file") << "network" << VersionNumber(1, 0, 2, 0) << "orv" << sfwuCaption
                                                   << QString() << QString() << secure;
    QTest::newRow("network device, cancelled")
        << "network" << VersionNumber(1, 0, 2, 0) << "" << sfwuCaption << QString() << QString() << QString();
    // A refused file must leave no stored path, hence the empty key although a file was chosen.
    QTest::newRow("network device, serial family refused")
        << "network" << VersionNumber(1, 0, 2, 0) << "wux" << sfwuCaption << incompatibleTitle << QString() << QString();
    // The same WUX file that the network device refuses is accepted here, so the family is judged
    // by the kind of connection.
    QTest::newRow("serial device at 0.128.0.100, serial family")
        << "serial" << VersionNumber(0, 128, 0, 100) << "wux" << sfwuCaption << QString() << QString() << secure;
    // The file holds a good WUX update, but ".SFWU" is not treated as ".sfwu". It is not unpacked,
    // goes to the drive dialog header and all, and fails there as no valid firmware. Nothing is
    // stored for it.
    QTest::newRow("serial device below 0.128.0.100: upper-case suffix goes unchanged to the drive")
        << "serial" << VersionNumber(0, 127, 0, 0) << "upper" << usbCaption << QString()
        << "ERROR: I cannot identify this file as a valid ORV firmware." << QString();
    QTest::newRow("serial device below 0.128.0.100, cancelled")
        << "serial" << VersionNumber(0, 127, 0, 0) << "" << usbCaption << QString() << QString() << QString();
    // The refusal comes before any file dialog, so the file scripted by the test is never asked
    // for.
    QTest::newRow("simulated device") << "mock" << VersionNumber(1, 0, 2, 0) << "orv" << QString() << unsupportedTitle
                                      << QString() << QString();
}

void TestOrvManagerWindowFirmware::customFirmwareDialogs()
{
    QFETCH(QString, connection);
    QFETCH(VersionNumber, firmware);
    QFETCH(QString, chosen);
    QFETCH(QString, caption);
    QFETCH(QString, box);
    QFETCH(QString, driveMessage);
    QFETCH(QString, storedKey);
    const QString dir = m_environment->root();
    const QString orvPath = dir + QStringLiteral("/custom-orv.sfwu");
    const QString wuxPath = dir + QStringLiteral("/custom-wux.sfwu");
    const QString upperPath = dir + QStringLiteral("/custom.SFWU");
    QVERIFY(writeFile(orvPath, m_orv) && writeFile(wuxPath, m_wux) && writeFile(upperPath, m_wux));
    // An empty choice ends as a null path, which is how the scripted file dialog plays Cancel.
    const QString path = chosen == QLatin1String("orv")   ? orvPath
                         : chosen == QLatin1String("wux") ? wuxPath
                         : chosen == QLatin1String("upper") ? upperPath
                                                            : QString();
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    const int row = rowFor(*window, connection, firmware);
    QString shownDriveMessage;
    bool updateDialogShown = false;
    ModalDriver driver([&](QWidget *modal) {
        if (auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal)) {
            // Cancel is clicked only if the Start button reads plainly "Start". With a
            // version-dependent text the dialog would stay open and the call would not return, so
            // a wrong text shows as a test that hangs.
            updateDialogShown = true;
            // A custom file's version is unknown: the plain notice, no target.
            if (dialog->startButton()->text() == QLatin1String("Start"))
                dialog->cancelButton()->click();
        } else if (auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal)) {
            // The buttons are disabled while the drive update is working. The driver passes by
            // until they are enabled, so the text it keeps is the final one and no progress
            // message.
            if (drive->buttonBox()->isEnabled()) {
                shownDriveMessage = drive->label()->text();
                drive->buttonBox()->button(QDialogButtonBox::Close)->click();
            }
        }
    });
    window->uploadCustomFirmware(row);

    if (caption.isEmpty()) {
        QVERIFY(prompts.fileDialogs().isEmpty());
    } else {
        QCOMPARE(prompts.fileDialogs().size(), 1);
        const ScriptedPrompter::FileDialog dialog = prompts.fileDialogs().first();
        QCOMPARE(dialog.caption, caption);
        // The settings are empty at the start of each row, so the dialog falls back to the desktop
        // folder. refusalsKeepTheStoredPath() covers the start from a stored path.
        QCOMPARE(dialog.directory, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        QCOMPARE(dialog.filter, caption == usbCaption ? QStringLiteral("Firmware (*.bin);;Secure Firmware Update (*.sfwu)")
                                                      : QStringLiteral("Secure Firmware Update (*.sfwu)"));
        QVERIFY(dialog.hasParent);
    }
    QCOMPARE(prompts.messages().isEmpty() ? QString() : prompts.messages().first().title, box);
    QCOMPARE(shownDriveMessage, driveMessage);
    // The path is stored in exactly those cases in which the update dialog opens, that is, when
    // the file was accepted. Cancelling that dialog afterwards does not take it back.
    QCOMPARE(updateDialogShown, !storedKey.isEmpty());
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("sfwuFnam")).toString(),
             storedKey == QLatin1String("sfwuFnam") ? path : QString());
    // This key belongs to files chosen for the drive path. The two drive rows end in a failed
    // identification and a cancelled dialog, so it stays empty throughout.
    QCOMPARE(settings.value(QStringLiteral("firmwareFnam")).toString(), QString());
}

void TestOrvManagerWindowFirmware::refusalsKeepTheStoredPath()
{
    const QString orvPath = m_environment->root() + QStringLiteral("/first.sfwu");
    const QString wuxPath = m_environment->root() + QStringLiteral("/second.sfwu");
    QVERIFY(writeFile(orvPath, m_orv) && writeFile(wuxPath, m_wux));
    ScriptedPrompter prompts;
    // Three answers for three rounds, in this order: an accepted file, one of the wrong family,
    // and a cancelled dialog.
    prompts.chooseFileNext(orvPath);
    prompts.chooseFileNext(wuxPath);
    prompts.chooseFileNext(QString());
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    const int row = rowFor(*window, QStringLiteral("network"), VersionNumber(1, 0, 2, 0));
    ModalDriver driver([](QWidget *modal) {
        if (auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal))
            dialog->cancelButton()->click();
    });
    // The first round stores first.sfwu. The second opens there and picks second.sfwu, which is
    // refused and not stored. The third therefore opens at first.sfwu again and is cancelled,
    // which changes nothing either.
    for (int i = 0; i < 3; ++i)
        window->uploadCustomFirmware(row);
    QCOMPARE(prompts.fileDialogs().size(), 3);
    QCOMPARE(prompts.fileDialogs().at(1).directory, orvPath);
    QCOMPARE(prompts.fileDialogs().at(2).directory, orvPath);
    // The one box belongs to the second round; neither the accepted file nor the cancelled dialog
    // shows any.
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, incompatibleTitle);
    QCOMPARE(QSettings().value(QStringLiteral("sfwuFnam")).toString(), orvPath);
}

void TestOrvManagerWindowFirmware::drivePreparationFails()
{
    // A secure update header with no image behind it.
    const QString path = m_environment->root() + QStringLiteral("/custom.sfwu");
    // These are the 8 bytes of a WUX header. The file is recognised as an update, but what is left
    // after the header is empty, so the extraction fails.
    QVERIFY(writeFile(path, QByteArray(")WUX)FWU")));
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    // Called directly, without a device or a row. It gives up before using the port, and with no
    // ModalDriver here a dialog that opened would block the test.
    QVERIFY(!window->carryOutUsbDriveFwu(SerialPortInfo(QStringLiteral("/nonexistent-sorvane-ports/ttyACM0")), path));
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().icon, QMessageBox::Critical);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Failed Preparing Firmware Update"));
    QCOMPARE(prompts.messages().first().text,
             QStringLiteral("Ouch! I failed to prepare the update. Details: The firmware couldn't be extracted from "
                            "\"%1\"")
                 .arg(path));
}

void TestOrvManagerWindowFirmware::driveUpdateOfAnExtractedImage()
{
    // A file of 5008 bytes: 5000 of image behind the 8-byte header. Guided and custom update get
    // the same bytes, so both runs must leave the same result on the drive.
    const QByteArray sfwu = firmwareBytes({QStringLiteral("sfwu"), QStringLiteral("WUX"), QStringLiteral("5000")});
    const QString driveRoot = m_environment->root() + QStringLiteral("/drive");
    QVERIFY(QDir().mkpath(driveRoot));
    const QString oldFirmware = driveRoot + QStringLiteral("/firmware.bin");
    // The name is asked of the dialog class, so the test follows if the name on the drive changes.
    const QString newFirmware = QDir(driveRoot).filePath(SerialDriveFwuDialog::newFirmwareFileName());
    const QString custom = m_environment->root() + QStringLiteral("/custom.sfwu");
    QVERIFY(writeFile(custom, sfwu));
    ScriptedPrompter prompts;
    prompts.chooseFileNext(custom);
    std::unique_ptr<OrvManagerWindow> window = makeWindow({{QStringLiteral("ORV-01-1-v1.0.3.0.sfwu"), sfwu}});
    const int row = rowFor(*window, QStringLiteral("serial"), VersionNumber(0, 127, 0, 0));
    QStringList outcomes;
    ModalDriver driver([&](QWidget *modal) {
        auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal);
        // Enabled buttons mean the update has finished. Clicking earlier would miss the outcome,
        // which is read from the label just before closing.
        if (drive && drive->buttonBox()->isEnabled()) {
            outcomes << drive->label()->text();
            drive->buttonBox()->button(QDialogButtonBox::Close)->click();
        }
    });

    // The guided update, then the same file as a custom one: each time the
    // device's drive turns up holding its old firmware.
    for (int run = 0; run < 2; ++run) {
        // Both runs start alike: the old firmware is back and the new file removed, so the second
        // run cannot pass on what the first one copied.
        QVERIFY(writeFile(oldFirmware, QByteArray("old")));
        QFile::remove(newFirmware);
        // New in each run, so that its listings count from zero and the drive is missing at first
        // both times.
        DriveFolder drive(driveRoot);
        window->setDriveVolumeLister(&drive);
        window->setDrivePollInterval(1);
        LogCapture log;
        if (run == 0) {
            QVERIFY(window->guidedFirmwareUpdate(row));
        } else {
            window->uploadCustomFirmware(row);
            // Custom files for the drive path are remembered under this key and not under the
            // uploader's "sfwuFnam", which the end of the test expects to be empty.
            QCOMPARE(QSettings().value(QStringLiteral("firmwareFnam")).toString(), custom);
        }
        // The image without its 8-byte header, extracted to a temporary
        // folder that is gone again.
        QCOMPARE(readFile(newFirmware), sfwu.mid(8));
        QVERIFY(!QFile::exists(oldFirmware));
        const QStringList dropped = log.linesStartingWith(QStringLiteral("dropping FW to"));
        QCOMPARE(dropped.size(), 1);
        QVERIFY(dropped.first().endsWith(QStringLiteral("/firmware.bin\"")));
        // The path stands between the first pair of quotes. From a line such as dropping FW to
        // "/tmp/x/firmware.bin" the section is /tmp/x/firmware.bin, and the folder that must be
        // gone is /tmp/x.
        const QString extracted = dropped.first().section(QLatin1Char('"'), 1, 1);
        QVERIFY(!QFileInfo::exists(QFileInfo(extracted).path()));
        // The lister lives only to the end of this loop pass, so the window lets go of it before
        // it is destroyed.
        window->setDriveVolumeLister(nullptr);
    }
    QCOMPARE(outcomes.size(), 2);
    for (const QString &outcome : outcomes)
        QVERIFY(outcome.startsWith(QStringLiteral("The new firmware has successfully been copied")));
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(QSettings().value(QStringLiteral("sfwuFnam")).toString(), QString());
}

void TestOrvManagerWindowFirmware::tableActionsRunTheFlows()
{
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow();
    const int row = rowFor(*window, QStringLiteral("network"), VersionNumber(1, 0, 1, 9));
    Device *device = window->deviceModel()->deviceAt(row);
    window->deviceModel()->actionAt(device, OrvDeviceOverviewModel::UpdateFirmwareAction)->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Automatic Update Not Supported"));
    // The caption is that of the uploader path, as the device has a network address. The table
    // entry thus ends in the same method that customFirmwareDialogs() calls directly.
    window->deviceModel()->actionAt(device, OrvDeviceOverviewModel::UploadCustomFirmwareAction)->trigger();
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().first().caption, sfwuCaption);
}

void TestOrvManagerWindowFirmware::guidedUpdateEndToEnd_data()
{
    QTest::addColumn<QStringList>("peerArguments");
    QTest::addColumn<QString>("lastMessage");
    QTest::addColumn<int>("lastProgress");
    QTest::addColumn<bool>("restarts");

    const QStringList common{QStringLiteral("--firmware"), QStringLiteral("0x01000200")};
    QTest::newRow("update succeeds") << common + QStringList{QStringLiteral("--restart-on-switch")}
                                     << "ORV Peer is now up and running with the new firmware." << 100 << true;
    // The update fails early here, so the bar is still at 0 and the peer does not restart.
    QTest::newRow("device refuses its bootloader versions")
        << common + QStringList{QStringLiteral("--reject-version")}
        << "<b>Error:</b> The bootloader version could not be determined." << 0 << false;
}

void TestOrvManagerWindowFirmware::guidedUpdateEndToEnd()
{
    QFETCH(QStringList, peerArguments);
    QFETCH(QString, lastMessage);
    QFETCH(int, lastProgress);
    QFETCH(bool, restarts);
    ScriptedPrompter prompts;
    std::unique_ptr<OrvManagerWindow> window = makeWindow({{QStringLiteral("ORV-01-1-v1.0.3.0.sfwu"), m_wux}});
    DeviceLink link(peerArguments);
    QVERIFY(link.connect(*m_registry));
    DirectlyConnectedDevice *device = link.device.get();
    window->deviceManager()->announceDevice(device);
    // The new device is taken to be in the last row; the next check confirms it before the row is
    // used.
    const int row = window->deviceModel()->rowCount() - 1;
    QCOMPARE(window->deviceModel()->deviceAt(row), device);

    // Declared before the driver and outside its function, since the restarted peer has to live on
    // while the update waits for the device to come back.
    std::unique_ptr<OrvPeer> restarted;
    QString intro;
    QStringList messages;
    QList<int> progress;
    QString closingMessage;
    // -1 cannot come from the dialog, so a close page that was never reached fails the comparison
    // at the end.
    int closingProgress = -1;
    ModalDriver driver([&](QWidget *modal) {
        auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal);
        if (!dialog)
            return;
        const QString text = dialog->messageLabel()->text();
        // The driver runs every 2 ms, and each call acts on the page then showing: start the
        // update, watch it, or note the result and close. Without the click on the close page the
        // update call below would never return.
        switch (dialog->currentPage()) {
        case FirmwareUpdateDialog::StartPage:
            intro = text;
            dialog->startButton()->click();
            return;
        case FirmwareUpdateDialog::ProgressPage:
            // The same page is sampled many times, so only changes are recorded. A text or value
            // that comes and goes between two samples is not seen.
            if (messages.isEmpty() || messages.last() != text)
                messages << text;
            if (progress.isEmpty() || progress.last() != dialog->progressBar()->value())
                progress << dialog->progressBar()->value();
            // The device reboots into its new firmware: its line goes, and
            // it is found again on a new one.
            if (!restarted && !link.peer.events(QStringLiteral("restart")).isEmpty() && link.peer.waitForExit(100)) {
                // The order matters: offline first, then the new address, and online only when the
                // device can be reached there. Set online earlier, the device would be addressed
                // on the line that is gone.
                device->setOnline(false);
                restarted = std::make_unique<OrvPeer>(QStringList{QStringLiteral("--firmware"),
                                                                  QStringLiteral("0x01000300")});
                if (restarted->start()) {
                    device->updateAddress(DeviceAddress(restarted->port()), 1);
                    device->setOnline(true);
                }
            }
            return;
        case FirmwareUpdateDialog::ClosePage:
            closingMessage = text;
            closingProgress = dialog->progressBar()->value();
            dialog->closeButton()->click();
            return;
        }
    });
    // Expected for both rows, including the one that fails: the result says that the dialog was
    // run, and the outcome is read from its close page.
    QVERIFY(window->guidedFirmwareUpdate(row));
    QVERIFY(prompts.messages().isEmpty());
    QCOMPARE(intro, QStringLiteral("<p>You are about to update the firmware on \"ORV Peer\" from version 1.0.2.0 to "
                                   "version 1.0.3.0.</p>")
                        + FirmwareUpdateDialog::notice());
    QCOMPARE(closingMessage, lastMessage);
    QCOMPARE(closingProgress, lastProgress);
    QCOMPARE(bool(restarted), restarts);
    if (!restarts)
        return;
    // What the device took: the whole file, header included.
    QCOMPARE(link.peer.events(QStringLiteral("image")),
             QStringList{QStringLiteral("kind=firmware component=0 size=%1 sha256=").arg(m_wux.size()) + sha256Hex(m_wux)});
    QVERIFY(messages.contains(QStringLiteral("Uploading firmware to device...")));
    QVERIFY(messages.contains(QStringLiteral("ORV Peer is updating itself, waiting for it to come back online...")));
    // The bar only moves forward.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    // Repeated values were dropped while recording, so more than two entries means that the bar
    // showed at least one step between its first and last value.
    QVERIFY(progress.size() > 2);
}


void TestOrvManagerWindowFirmware::boxesShowWholeTexts_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QStringList>("titles"); // of the boxes and dialogs, in order

    for (int dpi : {96, 120}) {
        // The three prompts are each cancelled once. The fourth title is the last prompt again,
        // this time answered with the update, and the fifth is the refusal that this update runs
        // into.
        QTest::addRow("prompts, %d dpi", dpi)
            << dpi << "prompts"
            << QStringList{"Firmware Update Needed", "Firmware Update Required", "Firmware Update Recommended",
                           "Firmware Update Recommended", "Failed Initializing Automatic Update"};
        QTest::addRow("refusals, %d dpi", dpi)
            << dpi << "refusals"
            << QStringList{unsupportedTitle, "Automatic Update Not Supported", "Failed Identifying SFWU",
                           "Not a Sorvane firmware", incompatibleTitle};
        // The question comes before the update dialog for the same and the older version. The
        // newer one goes straight to the dialog, which makes five titles for three updates.
        QTest::addRow("versions, %d dpi", dpi)
            << dpi << "versions"
            << QStringList{"Firmware Reinstall", "Firmware Upload on Stage Left", "Firmware Downgrade",
                           "Firmware Upload on Stage Left", "Firmware Upload on Stage Left"};
        QTest::addRow("drive, %d dpi", dpi) << dpi << "drive" << QStringList{"ORV Firmware Update"};
    }
}

// Every box and dialog of the firmware flows, as the program shows them
// over the manager window with its style sheet, shows its texts whole: the
// user reads the buttons to choose what happens to the device.
void TestOrvManagerWindowFirmware::boxesShowWholeTexts()
{
    QFETCH(int, dpi);
    QFETCH(QString, flow);
    QFETCH(QStringList, titles);
    QString failure;
    // True means the row has already been run at that resolution and failure holds what went
    // wrong, if anything. The rest of the function is then skipped here.
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    // Collects the title of each box and dialog and notes texts that do not fit. It has to exist
    // before the first flow starts, since each flow blocks while its box is up.
    ModalFitCheck boxes(QStringLiteral("firmware-flow-%1-%2dpi").arg(flow).arg(dpi));
    // A window whose firmware folder holds this one file.
    const auto window = [this](const QByteArray &file, const QString &version = QStringLiteral("1.0.3.0")) {
        // Removing the whole folder leaves one version in it. A file from an earlier call could
        // otherwise be the one the update picks.
        QDir(firmwareFolder()).removeRecursively();
        QDir().mkpath(firmwareFolder());
        return makeWindow({{QStringLiteral("ORV-01-1-v%1.sfwu").arg(version), file}});
    };
    if (flow == QLatin1String("prompts")) {
        // No firmware file: the update that the last prompt starts is refused.
        const std::unique_ptr<OrvManagerWindow> manager = makeWindow();
        const int row = rowFor(*manager, QStringLiteral("serial"), VersionNumber(0, 9, 0, 0));
        using P = OrvManagerWindow::FirmwarePrompt;
        for (P prompt : {P::Needed, P::Required, P::Recommended}) {
            boxes.pressNext(QStringLiteral("Cancel"));
            QVERIFY(!manager->passesFirmwareGuard(prompt, row));
        }
        boxes.pressNext(QStringLiteral("Update Firmware Now (Recommended)"));
        // Choosing the update does not let the user pass either: it starts the guided update,
        // which is refused for lack of a file, and the guard still answers false.
        QVERIFY(!manager->passesFirmwareGuard(P::Recommended, row));
    } else if (flow == QLatin1String("refusals")) {
        const QByteArray junk("no firmware at all");
        // Each update is run before the next call of window() replaces the folder. The earlier
        // windows stay alive to the end of the block, but their files are gone by then.
        const std::unique_ptr<OrvManagerWindow> simulated = window(m_wux);
        QVERIFY(!simulated->guidedFirmwareUpdate(rowFor(*simulated, QStringLiteral("mock"), VersionNumber(1, 0, 2, 0))));
        const std::unique_ptr<OrvManagerWindow> network = window(m_orv);
        // The longer name with an umlaut and an ampersand goes into the box text, which has to
        // show it whole.
        QVERIFY(!network->guidedFirmwareUpdate(
            rowFor(*network, QStringLiteral("network"), VersionNumber(1, 0, 1, 9), QStringLiteral("Bühne links & rechts"))));
        const std::unique_ptr<OrvManagerWindow> drive = window(junk);
        QVERIFY(!drive->guidedFirmwareUpdate(rowFor(*drive, QStringLiteral("serial"), VersionNumber(0, 127, 0, 0))));
        const std::unique_ptr<OrvManagerWindow> foreign = window(junk);
        QVERIFY(!foreign->guidedFirmwareUpdate(rowFor(*foreign, QStringLiteral("serial"), VersionNumber(1, 0, 2, 0))));
        const std::unique_ptr<OrvManagerWindow> incompatible = window(m_orv);
        QVERIFY(!incompatible->guidedFirmwareUpdate(
            rowFor(*incompatible, QStringLiteral("serial"), VersionNumber(1, 0, 2, 0))));
    } else if (flow == QLatin1String("versions")) {
        // Asked, then the update dialog with its Start button of that kind.
        const QList<QPair<QString, QString>> versions{{QStringLiteral("1.0.2.0"), QStringLiteral("Yes, Please Reinstall")},
                                                      {QStringLiteral("1.0.1.130"), QStringLiteral("Yes, Please Downgrade")},
                                                      {QStringLiteral("1.0.3.0"), QString()}};
        for (const auto &version : versions) {
            const std::unique_ptr<OrvManagerWindow> manager = window(m_wux, version.first);
            // The newest version asks nothing. A scripted answer for it would be left over, so
            // none is given.
            if (!version.second.isEmpty())
                boxes.pressNext(version.second);
            QVERIFY(manager->guidedFirmwareUpdate(rowFor(*manager, QStringLiteral("serial"), VersionNumber(1, 0, 2, 0))));
        }
    } else {
        // The drive update of a device below 0.128.0.100: its outcome in the
        // dialog.
        const QString driveRoot = m_environment->root() + QStringLiteral("/drive");
        QVERIFY(QDir().mkpath(driveRoot) && writeFile(driveRoot + QStringLiteral("/firmware.bin"), "old"));
        // Declared before the window that uses it, so the lister is destroyed after the window
        // even if a failed check leaves the function early.
        DriveFolder drive(driveRoot);
        const std::unique_ptr<OrvManagerWindow> manager = window(m_wux);
        manager->setDriveVolumeLister(&drive);
        manager->setDrivePollInterval(1);
        QVERIFY(manager->guidedFirmwareUpdate(rowFor(*manager, QStringLiteral("serial"), VersionNumber(0, 127, 0, 0))));
        manager->setDriveVolumeLister(nullptr);
    }
    // Titles are compared in order, so a missing, extra or swapped box fails here, before the
    // check on clipped texts could pass for lack of boxes.
    QCOMPARE(boxes.titles(), titles);
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
}

// Supplies main(); the .moc file below holds the meta-object code of the class defined in this
// .cpp.
SORVANE_GUITEST_MAIN(TestOrvManagerWindowFirmware)
#include "tst_orvmanagerwindowfirmware.moc"
