// The manager window's uploads: device-definition files written by our
// exporter (the demo project) and altered with the sqlite3 command-line tool,
// re-signed by the independent Python signer where the alteration should
// keep the signature valid; the fit of a file to a device end to end; the
// designer project; and a later start's messages and a platform file-open
// event reaching the window.

#include "commonconstants.h"
#include "dbmanager.h"
#include "devicepresetlist.h"
#include "guitest.h"
#include "identityitems.h"
#include "logcapture.h"
#include "modalfitcheck.h"
#include "mockdevicefixture.h"
#include "managerwindowfixture.h"
#include "orvdevicehelpers.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "projectsettings.h"
#include "scriptedprompter.h"
#include "zevapplication.h"

#include <QFileOpenEvent>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// Drives the manager window's upload paths against recording devices and checks what the user is
// shown, what is logged and what reaches the device. A test gets its file from dddVariant(), which
// copies the demo project, alters it through sqlite() and signs it through resign(). Answers to
// the file dialog and the message boxes are queued on a prompter first, then the upload is
// started, then boxes, log lines and device writes are compared. Window and file folder are
// rebuilt around each data row, while the remembered DDD path goes through QSettings, so the tests
// reach it by its key.
const QString demoDdd = QStringLiteral(SORVANE_APP_DIR "/demo-projects/R506LOW.ddd");
// The settings key of the last chosen DDD: openDdd() checks that it is written,
// cancelledFileDialog() that it is offered again and left alone.
const QString dddKey = QStringLiteral("dddUploadFnam");

// Runs the sqlite3 command-line tool on the file; false when it failed.
bool sqlite(const QString &path, const QString &statements)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, statements});
    // waitForFinished() also returns false when the tool could not be started, so a machine
    // without sqlite3 fails here with a warning.
    if (!tool.waitForFinished(20000) || tool.exitCode() != 0) {
        qWarning() << "sqlite3 failed:" << tool.readAllStandardError();
        return false;
    }
    return true;
}

// Signs the file again as the independent signer computes the signature.
bool resign(const QString &path)
{
    QProcess signer;
    // Starts from the whole system environment, because setProcessEnvironment() replaces what the
    // child would inherit rather than adding to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The key text and the constant come from the program's own helpers, so the signer works with
    // the same inputs without a copy of them here.
    environment.insert(QStringLiteral("PRESET_KEY_TEXT"), QString::fromLatin1(cipherKeyText()));
    environment.insert(QStringLiteral("DDD_SIGNATURE_CONSTANT"), QString::fromLatin1(dddSignatureConstant()));
    signer.setProcessEnvironment(environment);
    signer.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral(SORVANE_SOURCE_DIR "/tests/sql/data/ddd_signature.py"), path});
    if (!signer.waitForFinished(60000) || signer.exitCode() != 0) {
        qWarning() << "signer failed:" << signer.readAllStandardError();
        return false;
    }
    QString computed;
    // The signature is taken from the output line that starts with "computed ". The prefix is 9
    // characters long with its space, so "computed 0aff" yields "0aff"; other lines are skipped.
    for (const QString &line : QString::fromLatin1(signer.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("computed ")))
            computed = line.mid(9);
    }
    // Without such a line nothing is written and the result is false. The hex digits go into an
    // X'..' literal, so SQLite stores the bytes and not their text.
    return !computed.isEmpty()
           && sqlite(path, QStringLiteral("UPDATE project_settings SET ddd_signature = X'%1';").arg(computed));
}

// The preset names as the device object currently lists them. They change only as the upload
// progresses, so the callers poll this with QTRY macros.
QStringList listedNames(const Device &device)
{
    return device.presetList().names();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, so rows share neither window, devices
// nor files. Where a test has a _data() function, its rows carry both the input and the expected
// outcome, and the test body branches on an empty title or a flag.
class TestOrvManagerWindowUploads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openDdd_data();
    void openDdd();
    void uploadDddByFit_data();
    void uploadDddByFit();
    void cancelledFileDialog();
    void oldFirmwareAskedFirst_data();
    void oldFirmwareAskedFirst();
    void designerProjectUploaded();
    void fileOpenEventReachesTheWindow();
    void boxesShowWholeTexts_data();
    void boxesShowWholeTexts();

private:
    // A copy of the demo project altered by the statements (none: as
    // exported), signed again when asked.
    QString dddVariant(const QString &statements = QString(), bool signAgain = false);

    std::unique_ptr<ManagerWindowFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_files;
    // Counts on through the whole run and is not reset by init(), so two variants made within one
    // row also get different names.
    int m_variants = 0;
};

void TestOrvManagerWindowUploads::initTestCase()
{
    // Registered by name so that Device pointers can travel as arguments of queued signals.
    qRegisterMetaType<Device *>("Device*");
    // A default-constructed QSettings takes its location from these two names, and the tests read
    // and write the DDD path through such objects.
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    // Stops the run at the start with the missing path, instead of failing later in each row that
    // copies the file.
    QVERIFY2(QFileInfo::exists(demoDdd), qPrintable(demoDdd));
}

void TestOrvManagerWindowUploads::init()
{
    m_fixture = std::make_unique<ManagerWindowFixture>();
    m_files = std::make_unique<QTemporaryDir>();
}

void TestOrvManagerWindowUploads::cleanup()
{
    // The window goes before the folder, so it is gone by the time the files it was given are
    // deleted.
    m_fixture.reset();
    m_files.reset();
}

// Returns an empty path when copying, altering or signing fails; callers using the file's content
// check for that before going on.
QString TestOrvManagerWindowUploads::dddVariant(const QString &statements, bool signAgain)
{
    const QString path = m_files->filePath(QStringLiteral("variant%1.ddd").arg(++m_variants));
    if (!QFile::copy(demoDdd, path))
        return QString();
    // QFile::copy() carries the permissions over, so a read-only demo project would give a copy
    // that sqlite3 cannot alter.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!statements.isEmpty() && !sqlite(path, statements))
        return QString();
    // Signing comes last because the signature has to match the altered content; signed before the
    // statements ran, it would belong to the old content.
    if (signAgain && !resign(path))
        return QString();
    return path;
}

void TestOrvManagerWindowUploads::openDdd_data()
{
    QTest::addColumn<QString>("statements"); // "garbage": not a database at all
    QTest::addColumn<bool>("signAgain");
    QTest::addColumn<QString>("title"); // empty: opened
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logLine");

    // No statement and no new signature: the exporter's own signature has to pass.
    QTest::newRow("as exported") << QString() << false << QString() << QString() << QString();
    // A real change of content that must still open, which shows that a matching signature counts
    // and not likeness to the demo project.
    QTest::newRow("other presets, signed again")
        << "DELETE FROM presets WHERE name = 'Music';" << true << QString() << QString() << QString();
    QTest::newRow("not a database") << "garbage" << false << "DDD not readable"
                                    << "Sorry, but I cannot read the selected DDD."
                                    << "Tried to upload invalid DDD, fnam=";
    // Not signed again, yet the expected box is the one for unreadable files and not the one for a
    // bad signature.
    QTest::newRow("newer file version") << "UPDATE project_settings SET file_version = 6;" << false
                                        << "DDD not readable" << "Sorry, but I cannot read the selected DDD."
                                        << "Tried to upload invalid DDD, fnam=";
    QTest::newRow("model name changed, not signed")
        << "UPDATE project_settings SET model_name = 'R506HIGH';" << false << "DDD corrupt"
        << "The signature of the DDD file could not be verified." << "Blocked upload: corrupt signature in";
    QTest::newRow("preset renamed, not signed")
        << "UPDATE presets SET name = 'Speech 2' WHERE name = 'Speech';" << false << "DDD corrupt"
        << "The signature of the DDD file could not be verified." << "Blocked upload: corrupt signature in";
    // 65535 is 0xffff, the largest 16-bit value. The file is signed again so that the signature
    // passes and the refusal can only come from the model id.
    QTest::newRow("no model, signed") << "UPDATE project_settings SET model_id = 65535;" << true << "DDD corrupt"
                                      << "The DDD file is not assigned to a valid model id."
                                      << "Blocked upload: corrupt model id in";
}

void TestOrvManagerWindowUploads::openDdd()
{
    QFETCH(QString, statements);
    QFETCH(bool, signAgain);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, logLine);

    QString path;
    if (statements == QLatin1String("garbage")) {
        path = m_files->filePath(QStringLiteral("garbage.ddd"));
        // The file object ends with this block, which flushes and closes it before the window
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else {
        path = dddVariant(statements, signAgain);
        QVERIFY(!path.isEmpty());
    }
    // Prompter and log capture have to exist before the call, as the box and the log line appear
    // while it runs.
    ScriptedPrompter prompts;
    LogCapture log;
    // The caller owns the opened database; a refused file gives null.
    const std::unique_ptr<DbManager> ddd = m_fixture->window()->openDddInternal(path);
    // Stored whatever the verdict: the dialog starts there next time.
    QCOMPARE(QSettings().value(dddKey).toString(), path);
    if (title.isEmpty()) {
        QVERIFY(ddd);
        QCOMPARE(ddd->projectSettings()->modelId(), 506);
        QVERIFY(prompts.messages().isEmpty());
        return;
    }
    QVERIFY(!ddd);
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).icon, QMessageBox::Critical);
    QCOMPARE(prompts.messages().at(0).title, title);
    QCOMPARE(prompts.messages().at(0).text, text);
    QCOMPARE(log.count(logLine), 1);
    // The expected text is only the start of the line, so the path that follows it is checked
    // separately.
    QVERIFY(log.linesStartingWith(logLine).at(0).contains(path));
}

void TestOrvManagerWindowUploads::uploadDddByFit_data()
{
    QTest::addColumn<QString>("statements"); // on the DDD, which is signed again
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("deviceVendor");
    QTest::addColumn<int>("deviceModel"); // -1: none assigned
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("dddIdentity");

    // The demo project: type 0x88, vendor 2, model 506.
    QTest::newRow("unassigned, no vendor") << QString() << 0x88 << 255 << -1 << true << "0x02:0088:01fa";
    // The file names vendor 2, yet a device of vendor 1 without a model is expected to take it;
    // the next row shows that vendor 3 is not.
    QTest::newRow("unassigned, vendor 1") << QString() << 0x88 << 1 << -1 << true << "0x02:0088:01fa";
    QTest::newRow("unassigned, vendor 3") << QString() << 0x88 << 3 << -1 << false << "0x02:0088:01fa";
    QTest::newRow("same model") << QString() << 0x88 << 2 << 506 << true << "0x02:0088:01fa";
    QTest::newRow("other model") << QString() << 0x88 << 2 << 507 << false << "0x02:0088:01fa";
    // Neither vendor nor model stands in the way here, so the type alone, 0x84 against 0x88, has
    // to block the upload.
    QTest::newRow("other type") << QString() << 0x84 << 255 << -1 << false << "0x02:0088:01fa";
    // 300 is 0x12c and does not fit the 8 bits a device has for its vendor. The file is expected
    // to be treated as having no vendor, so the same model on a device of vendor 255 fits.
    QTest::newRow("DDD vendor 300 counts as none")
        << "UPDATE project_settings SET vendor_id = 300;" << 0x88 << 255 << 506 << true << "0x12c:0088:01fa";
    // The message has to show the full 0x12c; cut to 8 bits it would read 0x2c.
    QTest::newRow("DDD vendor 300 shown as stored")
        << "UPDATE project_settings SET vendor_id = 300;" << 0x88 << 3 << -1 << false << "0x12c:0088:01fa";
}

void TestOrvManagerWindowUploads::uploadDddByFit()
{
    QFETCH(QString, statements);
    QFETCH(int, deviceType);
    QFETCH(int, deviceVendor);
    QFETCH(int, deviceModel);
    QFETCH(bool, fits);
    QFETCH(QString, dddIdentity);

    // Signs only altered copies; the untouched one keeps the exporter's signature.
    const QString path = dddVariant(statements, !statements.isEmpty());
    QVERIFY(!path.isEmpty());
    RecordingDevice *device = m_fixture->addDevice(
        RecordingDevice::record(QStringLiteral("Stage <Left>"), quint16(deviceType), 77, quint8(deviceVendor)));
    // The model is assigned by writing the identity to the device, and the test waits until it
    // reads back. Starting earlier would judge the fit of a device still without a model.
    if (deviceModel >= 0) {
        QVERIFY(MockFixture::run(device->submitDeviceDataExtension(
                                     IdentityItems::modelIdentity(QStringLiteral("R506LOW"), quint16(deviceModel))))
                    .finished);
        QTRY_COMPARE(int(Orv::modelId(device->deviceDataExtension())), deviceModel);
    }
    const QString deviceIdentity = Orv::modelIdText(device);
    // Assigning the model above may already have written to the device, so a refused upload is
    // measured against this count and not against zero.
    const int writesBefore = device->writes().size();
    ScriptedPrompter prompts;
    prompts.chooseFileNext(path);
    LogCapture log;
    // Goes through the overview model's action, so the connection from action to window is tested
    // along with the upload.
    m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::UploadDddAction)->trigger();

    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().at(0).caption, QStringLiteral("Upload DDD to \"Stage <Left>\""));
    QCOMPARE(prompts.fileDialogs().at(0).filter, QStringLiteral("Device Definition Data (*.ddd)"));
    if (!fits) {
        QCOMPARE(prompts.messages().size(), 1);
        const ScriptedPrompter::Message &box = prompts.messages().at(0);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.title, QStringLiteral("DDD incompatible with \"Stage <Left>\""));
        QCOMPARE(box.textFormat, Qt::RichText);
        // The box is rich text, so the device name must have been escaped. Rendering it shows what
        // the user sees: an unescaped "<Left>" would be taken for a tag and be missing from the
        // plain text.
        QTextDocument shown;
        shown.setHtml(box.text);
        const QString plain = shown.toPlainText();
        QVERIFY2(plain.contains(QStringLiteral("The selected DDD is not compatible with \"Stage <Left>\":")),
                 qPrintable(plain));
        const QString deviceName = Orv::modelNameForDevice(*m_fixture->registry(), device);
        QVERIFY2(plain.contains(QStringLiteral("Device Model: %1 (%2)").arg(deviceIdentity, deviceName)),
                 qPrintable(plain));
        // Four spaces after "DDD Model:" make 14 characters, as many as "Device Model: ", so the
        // identities line up. HTML collapses ordinary spaces, while toPlainText() returns no-break
        // spaces as plain ones.
        QVERIFY2(plain.contains(QStringLiteral("DDD Model:    %1 (R506LOW)").arg(dddIdentity)), qPrintable(plain));
        QCOMPARE(log.count(QStringLiteral("Blocking incompatible upload: dev = %1 (%2), ddd = %3 (R506LOW)")
                               .arg(deviceIdentity, deviceName, dddIdentity)),
                 1);
        QCOMPARE(device->writes().size(), writesBefore);
        return;
    }
    // The file's presets and model reach the device (the upload's own
    // questions answered yes).
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(*device), (QStringList{"Speech", "Music", "Low Cut"}), 10000);
    // Rows that started without a model (-1) must end with 506 too, so the upload also assigns the
    // model.
    QTRY_COMPARE_WITH_TIMEOUT(int(Orv::modelId(device->deviceDataExtension())), 506, 10000);
    for (const ScriptedPrompter::Message &box : prompts.messages())
        QVERIFY2(box.icon != QMessageBox::Critical, qPrintable(box.title + QLatin1String(": ") + box.text));
}

void TestOrvManagerWindowUploads::cancelledFileDialog()
{
    QSettings().setValue(dddKey, QStringLiteral("/earlier/choice.ddd"));
    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(QStringLiteral("Stage"), 0x88, 1, 255));
    ScriptedPrompter prompts;
    // An empty name is what a file dialog returns when it is cancelled.
    prompts.chooseFileNext(QString());
    m_fixture->window()->uploadDdd(m_fixture->rowOf(device));
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().at(0).directory, QStringLiteral("/earlier/choice.ddd"));
    QVERIFY(prompts.messages().isEmpty());
    // Cancelling must not replace the remembered path with an empty one.
    QCOMPARE(QSettings().value(dddKey).toString(), QStringLiteral("/earlier/choice.ddd"));
    QCOMPARE(device->writes(), QList<int>());
}

void TestOrvManagerWindowUploads::oldFirmwareAskedFirst_data()
{
    QTest::addColumn<bool>("designerProject");
    QTest::addColumn<QString>("title");
    QTest::newRow("DDD") << false << "Firmware Update Required";
    QTest::newRow("designer project") << true << "Firmware Update Recommended";
}

void TestOrvManagerWindowUploads::oldFirmwareAskedFirst()
{
    QFETCH(bool, designerProject);
    QFETCH(QString, title);
    // 1.0.0.4, below what uploads need.
    RecordingDevice *device = m_fixture->addDevice(
        RecordingDevice::record(QStringLiteral("Stage"), 0x88, 1, 255, 0, 0x01000004));
    ScriptedPrompter prompts;
    prompts.chooseFileNext(dddVariant());
    // Answers the firmware question with Cancel, after which neither kind of upload may go on.
    prompts.pressNext(QMessageBox::Cancel);
    const int row = m_fixture->rowOf(device);
    if (designerProject)
        m_fixture->window()->uploadDesignerProject(row);
    else
        m_fixture->window()->uploadDdd(row);
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).title, title);
    // Lets the event loop run briefly, since a write started later would be missed by comparing at
    // once.
    QTest::qWait(20);
    QCOMPARE(device->writes(), QList<int>());
}

void TestOrvManagerWindowUploads::designerProjectUploaded()
{
    OrvManagerWindow *window = m_fixture->window();
    PresetManager *presets = window->presetManager();
    // The project's device type has to match the device added next, 0x84 in both places.
    presets->setCurrentDeviceTypeId(0x84);
    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(QStringLiteral("Stage"), 0x84, 1, 255));
    QVERIFY(presets->presetCount() >= 1);
    QStringList projectNames;
    for (int row = 0; row < presets->presetCount(); ++row) {
        // Numbered from 1 ("Front Fill 1", "Front Fill 2"), the names are distinct and made up
        // here, so finding them in order on the device shows that they came from this project.
        projectNames << QStringLiteral("Front Fill %1").arg(row + 1);
        QVERIFY(presets->presetList()->renamePreset(row, projectNames.last()));
    }
    // An empty list would match a device that lists no presets, and the wait below would pass
    // without an upload.
    QVERIFY(!projectNames.isEmpty());
    ScriptedPrompter prompts;
    m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::UploadDeveloperProjectAction)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(*device), projectNames, 10000);
    for (const ScriptedPrompter::Message &box : prompts.messages())
        QVERIFY2(box.icon != QMessageBox::Critical, qPrintable(box.title + QLatin1String(": ") + box.text));
}

void TestOrvManagerWindowUploads::fileOpenEventReachesTheWindow()
{
    ScriptedPrompter prompts;
    // As the platform hands a file over: an event on the application.
    QFileOpenEvent event(QStringLiteral("/data/Room.orvp"));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    // Polled, as the box need not appear before sendEvent() returns. The path is made up: the
    // answer depends on the file's suffix, shown in capitals.
    QTRY_COMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Unknown Filetype"));
    QCOMPARE(prompts.messages().at(0).text, QStringLiteral("Sorry, I don't know what to do with ORVP-files."));
}

void TestOrvManagerWindowUploads::boxesShowWholeTexts_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QStringList>("titles"); // the last boxes, in order (file dialogs left out)

    for (int dpi : {96, 120}) {
        QTest::addRow("DDD of another type, %d dpi", dpi)
            << dpi << "incompatible" << QStringList{"DDD incompatible with \"Stage <Left> & Co\""};
        QTest::addRow("DDD on old firmware, %d dpi", dpi)
            << dpi << "old firmware" << QStringList{"Firmware Update Required"};
        QTest::addRow("DDD that fits, %d dpi", dpi) << dpi << "fits" << QStringList();
        QTest::addRow("designer project, %d dpi", dpi) << dpi << "project" << QStringList();
    }
}

// The boxes of the uploads, as the program shows them over the manager
// window with its style sheet, show their texts whole; the uploads' own
// questions are answered with their first button, as Enter does.
void TestOrvManagerWindowUploads::boxesShowWholeTexts()
{
    QFETCH(int, dpi);
    QFETCH(QString, flow);
    QFETCH(QStringList, titles);
    QString failure;
    // When this returns true, the row is finished and failure holds what went wrong, if anything;
    // when false, the body below runs in this process.
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    // Names the run, for example "upload-flow-old-firmware-96dpi". replace() works in place, so it
    // gets a copy: the comparisons below need flow with its space.
    ModalFitCheck boxes(QStringLiteral("upload-flow-%1-%2dpi").arg(QString(flow).replace(QLatin1Char(' '), QLatin1Char('-'))).arg(dpi));
    OrvManagerWindow *window = m_fixture->window();
    const QString name = QStringLiteral("Stage <Left> & Co");
    if (flow == QLatin1String("project")) {
        window->presetManager()->setCurrentDeviceTypeId(0x84);
        RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(name, 0x84, 1, 255));
        m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::UploadDeveloperProjectAction)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!listedNames(*device).isEmpty(), 10000);
    } else {
        const bool fits = flow != QLatin1String("incompatible");
        const quint32 firmware = flow == QLatin1String("old firmware") ? 0x01000004 : 0x01020000;
        RecordingDevice *device =
            m_fixture->addDevice(RecordingDevice::record(name, fits ? 0x88 : 0x84, 77, 1, 0, firmware));
        boxes.chooseFileNext(dddVariant());
        if (flow == QLatin1String("old firmware"))
            boxes.pressNext(QStringLiteral("Cancel"));
        window->uploadDdd(m_fixture->rowOf(device));
        // Only this flow has to wait for the presets; the other two end at a box that stops the
        // upload.
        if (flow == QLatin1String("fits"))
            QTRY_COMPARE_WITH_TIMEOUT(listedNames(*device), (QStringList{"Speech", "Music", "Low Cut"}), 10000);
    }
    // Whatever the upload asked on its way comes before what the row expects.
    QCOMPARE(boxes.titles().mid(boxes.titles().size() - titles.size()), titles);
    QVERIFY2(boxes.clipped().isEmpty(), qPrintable(boxes.clipped().join(QLatin1Char('\n'))));
}

// The program's own application object, so that the window hears the
// platform's file-open events as it does when running.
int main(int argc, char *argv[])
{
    // Declared first and so destroyed last: the application and the test object live entirely
    // inside the isolated environment.
    IsolatedEnvironment environment;
    // Preparation has to precede the application object, and configureApplication() needs that
    // object to exist, hence the two calls around it.
    GuiTest::prepareApplication();
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    GuiTest::configureApplication();
    TestOrvManagerWindowUploads test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_orvmanagerwindowuploads.moc"
