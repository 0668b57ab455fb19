// The guided update's dialog on its own: its texts for each version
// comparison, its pages, and how it follows the uploader's signals. The
// update that runs through it end to end is a test of the manager window.

#include "devicedata.h"
#include "devicelink.h"
#include "directlyconnecteddevice.h"
#include "firmwareupdatedialog.h"
#include "firmwareuploader.h"
#include "guitest.h"
#include "versionnumber.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Makes a device without any connection: its port path does not exist, and its name and firmware
// version come from the record passed to init(). That is enough for tests that look only at texts
// and pages.
std::unique_ptr<DirectlyConnectedDevice> deviceWith(const QString &name, const VersionNumber &firmware)
{
    auto device = std::make_unique<DirectlyConnectedDevice>(nullptr, DeviceAddress(SerialPortInfo(QStringLiteral(
                                                                          "/nonexistent-sorvane-ports/ttyACM0"))),
                                                            1, 1);
    DeviceData data;
    // Adds an empty record first, because the lines below write into it.
    data.append(tDeviceData{});
    data.data().deviceTypeId = 0x84;
    data.data().firmwareVersion = firmware.toWord();
    data.setName(name);
    device->init(data, nullptr, nullptr, 1, DeviceDataExtension());
    return device;
}

} // namespace

// The tests declare the device, then the uploader, then the dialog. Locals are destroyed in
// reverse, so the dialog goes before the two objects it was given pointers to.
class TestFirmwareUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void targetVersion_data();
    void targetVersion();
    void followsTheUploader_data();
    void followsTheUploader();
    void cancelOnTheFirstPage();
    void runningTransferCannotBeClosed();
};

void TestFirmwareUpdateDialog::form()
{
    const auto device = deviceWith(QStringLiteral("Stage Left"), VersionNumber(1, 0, 2, 0));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    FirmwareUpdateDialog dialog(&uploader, device.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Firmware Upload on Stage Left"));
    // Without setTargetVersion() the label holds the notice alone and the button says just
    // "Start"; targetVersion() checks the introduction that is put before the notice.
    QCOMPARE(dialog.messageLabel()->text(), FirmwareUpdateDialog::notice());
    QVERIFY(FirmwareUpdateDialog::notice().startsWith(QStringLiteral("\n\t<p>Please note:</p>\n\t<p><strong>")));
    QVERIFY(dialog.messageLabel()->wordWrap());
    QCOMPARE(dialog.messageLabel()->styleSheet(), QStringLiteral("QLabel { font-size:12px; }"));
    QCOMPARE(dialog.startButton()->text(), QStringLiteral("Start"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.closeButton()->text(), QStringLiteral("Close"));
    QCOMPARE(dialog.progressBar()->minimum(), 0);
    QCOMPARE(dialog.progressBar()->maximum(), 100);
    QCOMPARE(dialog.currentPage(), int(FirmwareUpdateDialog::StartPage));
    // The window has no close button of its own, so the user leaves through the buttons of the
    // pages.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.width(), 440);
    // isVisible() is false for every child of a hidden window, so these checks mean something only
    // after show(). They prove that the start page alone is in view.
    QVERIFY(dialog.startButton()->isVisible());
    QVERIFY(!dialog.progressBar()->isVisible());
    QVERIFY(!dialog.closeButton()->isVisible());
}

void TestFirmwareUpdateDialog::targetVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<VersionNumber>("present");
    QTest::addColumn<VersionNumber>("target");
    QTest::addColumn<QString>("intro");
    QTest::addColumn<QString>("start");

    QTest::newRow("update") << "Stage Left" << VersionNumber(1, 0, 2, 0) << VersionNumber(1, 0, 3, 1)
                            << "<p>You are about to update the firmware on \"Stage Left\" from version 1.0.2.0 to "
                               "version 1.0.3.1.</p>"
                            << "Start Update";
    QTest::newRow("update to a beta") << "Stage Left" << VersionNumber(1, 0, 2, 0) << VersionNumber(1, 0, 2, 100)
                                      << "<p>You are about to update the firmware on \"Stage Left\" from version "
                                         "1.0.2.0 to version 1.0.2.100-beta.</p>"
                                      << "Start Update";
    QTest::newRow("downgrade from a development build")
        << "Stage Left" << VersionNumber(1, 0, 2, 130) << VersionNumber(1, 0, 2, 0)
        << "<p>You are about to <strong>downgrade</strong> \"Stage Left\" from firmware version 1.0.2.130-DEV to "
           "version 1.0.2.0.</p>"
        << "Downgrade Firmware";
    // The reinstall text has the device name without the quotes that the other two put around it.
    QTest::newRow("reinstall") << "Stage Left" << VersionNumber(1, 0, 2, 0) << VersionNumber(1, 0, 2, 0)
                               << "<p>You are about to <strong>reinstall firmware version 1.0.2.0</strong> on Stage "
                                  "Left.</p>"
                               << "Reinstall Firmware";
    // The introduction is markup, so the name must be escaped: < becomes &lt; and & becomes &amp;.
    // Otherwise its <b> would act as a tag and vanish from the shown name.
    QTest::newRow("name with markup") << "<b>Sub & Co</b>" << VersionNumber(1, 0, 2, 0) << VersionNumber(1, 0, 2, 0)
                                      << "<p>You are about to <strong>reinstall firmware version 1.0.2.0</strong> on "
                                         "&lt;b&gt;Sub &amp; Co&lt;/b&gt;.</p>"
                                      << "Reinstall Firmware";
}

void TestFirmwareUpdateDialog::targetVersion()
{
    QFETCH(QString, name);
    QFETCH(VersionNumber, present);
    QFETCH(VersionNumber, target);
    QFETCH(QString, intro);
    QFETCH(QString, start);
    const auto device = deviceWith(name, present);
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    FirmwareUpdateDialog dialog(&uploader, device.get());
    dialog.setTargetVersion(target);
    QCOMPARE(dialog.messageLabel()->text(), intro + FirmwareUpdateDialog::notice());
    QCOMPARE(dialog.startButton()->text(), start);
    // The title is plain text: the name as it is.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Firmware Upload on ") + name);
    // One row is enough for the picture; the others check the texts without showing a window.
    if (QTest::currentDataTag() == QLatin1String("downgrade from a development build")) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!GuiTest::saveScreenshot(&dialog, QStringLiteral("firmwareupdatedialog-start")).isEmpty());
    }
}

void TestFirmwareUpdateDialog::followsTheUploader_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<int>("bar");
    // The status travels as int and is cast back to the enum when it is emitted, so the column
    // needs no metatype for it.
    QTest::addColumn<int>("status");
    // The percentage is cut off, not rounded: 0.999 makes 99.9 and shows 99. So 100 is not shown
    // while a part of the transfer is still to come.
    QTest::newRow("0.999 shows 99, succeeded") << 0.999 << 99 << int(FirmwareUploader::Succeeded);
    QTest::newRow("1.0 shows 100, with problems") << 1.0 << 100 << int(FirmwareUploader::SucceededWithProblems);
    QTest::newRow("0.5 shows 50, failed") << 0.5 << 50 << int(FirmwareUploader::Failed);
}

void TestFirmwareUpdateDialog::followsTheUploader()
{
    QFETCH(double, progress);
    QFETCH(int, bar);
    QFETCH(int, status);
    const auto device = deviceWith(QStringLiteral("Stage Left"), VersionNumber(1, 0, 2, 0));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    FirmwareUpdateDialog dialog(&uploader, device.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The test emits the uploader's signals itself, so no transfer runs. The dialog lives in the
    // same thread and gets them within the emit, which is why the next line can check the label
    // without waiting.
    emit uploader.logOutputAvailable(QStringLiteral("Uploading firmware..."));
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("Uploading firmware..."));
    emit uploader.transferProgressed(progress);
    QCOMPARE(dialog.progressBar()->value(), bar);
    emit uploader.logOutputAvailable(QStringLiteral("<b>Error:</b> the last word"));
    emit uploader.finished(FirmwareUploader::Status(status));
    // Whatever the outcome: the last message stays, and Close comes.
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("<b>Error:</b> the last word"));
    QCOMPARE(dialog.currentPage(), int(FirmwareUpdateDialog::ClosePage));
    QVERIFY(dialog.closeButton()->isVisible());
    // Close accepts the dialog even in the failed row, so accepted tells that the user has closed
    // it, not that the update worked.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.closeButton()->click();
    QCOMPARE(accepted.size(), 1);
    QVERIFY(!dialog.isVisible());
}

void TestFirmwareUpdateDialog::cancelOnTheFirstPage()
{
    const auto device = deviceWith(QStringLiteral("Stage Left"), VersionNumber(1, 0, 2, 0));
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    FirmwareUpdateDialog dialog(&uploader, device.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.cancelButton()->click();
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!dialog.isVisible());
    // State 0 means that no update was started; after Start, runningTransferCannotBeClosed() sees
    // another value.
    QCOMPARE(uploader.state(), 0);
    QCOMPARE(dialog.currentPage(), int(FirmwareUpdateDialog::StartPage));
}

void TestFirmwareUpdateDialog::runningTransferCannotBeClosed()
{
    // A device that stops answering: the uploader's first request is still
    // out while the test tries to close the dialog.
    const auto registry = DeviceLink::makeRegistry();
    // Declared after the registry it connects with, so that it is destroyed first.
    DeviceLink link;
    QVERIFY(link.connect(*registry));
    // Muted only once the link is up: the device is known and connected, and then its answers
    // stop.
    link.peer.control(QStringLiteral("mute"));
    // Borrowed: the link keeps the device and, being declared earlier, outlives the uploader and
    // the dialog.
    DirectlyConnectedDevice *device = link.device.get();
    QTemporaryDir dir;
    const QString firmware = dir.filePath(QStringLiteral("orv.sfwu"));
    QFile file(firmware);
    // Eight leading characters and 600 filler bytes make 608. Comparing the full length catches a
    // short write as well as a failed one.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(")WUX)FWU").append(600, 'f')) == 608);
    // Closing flushes the buffered bytes, so the uploader finds the whole file when it opens it by
    // its path.
    file.close();
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    // The file must be set before Start is clicked, since the click begins the update at once.
    uploader.setFirmwareFile(firmware);
    FirmwareUpdateDialog dialog(&uploader, device);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.startButton()->click();
    QCOMPARE(dialog.currentPage(), int(FirmwareUpdateDialog::ProgressPage));
    QVERIFY(dialog.progressBar()->isVisible());
    QVERIFY(!dialog.startButton()->isVisible());
    QVERIFY(!dialog.cancelButton()->isVisible());
    // The click handed the dialog's device to the uploader and took it out of state 0, so the
    // dialog is now tied to a running update.
    QCOMPARE(uploader.device(), device);
    QVERIFY(uploader.state() != 0);

    // Escape reaches a QDialog through reject(), close() through a close event. Both ways are
    // tried, because holding off one does not by itself show that the other is held off.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    dialog.close();
    QVERIFY(dialog.isVisible());
    QVERIFY(!GuiTest::saveScreenshot(&dialog, QStringLiteral("firmwareupdatedialog-progress")).isEmpty());

    // Emitted by the test, so that it need not wait for the open request to time out. The signal
    // alone releases the dialog: the same Escape that was ignored above now closes it.
    emit uploader.finished(FirmwareUploader::Failed);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

SORVANE_GUITEST_MAIN(TestFirmwareUpdateDialog)
#include "tst_firmwareupdatedialog.moc"
