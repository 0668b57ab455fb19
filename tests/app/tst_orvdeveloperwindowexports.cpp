// The designer window's exports and flashing, run through its slots on a
// real window: the curve folder read back with numpy, the folder kept for
// the next curve export also when the dialog was cancelled, the preset and
// project files, and the flashing box with the real srec_cat and the
// flashrom stub: its log, closing line, button, Cancel, a tool that cannot
// start, and a box that stays while the tool writes.
#include "flashlogbox.h"
#include "guitest.h"
#include "logcapture.h"
#include "orvdeveloperwindow.h"
#include "presetmanagerfixture.h"
#include "scriptedprompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString orvdeveloperData = QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/data");
const QString srecCat = QStringLiteral("/usr/bin/srec_cat");
// Building the image and running the tools take seconds on a loaded machine
// and far longer under the sanitizers; only a failing run waits this long.
constexpr int flashWaitMs = 120000;

// A tool folder as beside the program: the real srec_cat, loaders that
// srec_cat wrote, a layout file and the flashrom stub.
class ToolFolder
{
public:
    ToolFolder()
    {
        QFile::link(srecCat, path(PresetManager::srecCatProgramName()));
        const QString flashrom = path(PresetManager::flashromProgramName());
        QFile::copy(orvdeveloperData + QStringLiteral("/flashrom-stub.sh"), flashrom);
        QFile(flashrom).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *loader : {"orv_v1.0.ldr", "wmbr_v1.0.ldr"}) {
            QProcess::execute(srecCat, {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x180"),
                                        QStringLiteral("-repeat-string"), QLatin1String(loader), QStringLiteral("-o"),
                                        path(QLatin1String(loader)), QStringLiteral("-intel")});
        }
        QFile layout(path(QStringLiteral("orv-layout.txt")));
        if (layout.open(QIODevice::WriteOnly))
            layout.write("00000000:0000ffff loader\n00010000:001fffff presets\n");
        qputenv("FLASHROM_STUB_RECORD", QFile::encodeName(path(QStringLiteral("flashrom-record.txt"))));
    }
    ~ToolFolder()
    {
        qunsetenv("FLASHROM_STUB_RECORD");
        qunsetenv("FLASHROM_STUB_EXIT");
        qunsetenv("FLASHROM_STUB_WAIT");
    }
    bool isValid() const
    {
        return m_folder.isValid() && QFileInfo(path(QStringLiteral("orv_v1.0.ldr"))).size() > 0
               && QFileInfo(path(PresetManager::srecCatProgramName())).isExecutable();
    }
    QString path(const QString &name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

// The designer window on a working project of device type 143 with the
// tool folder, its prompts scripted.
class Designer
{
public:
    Designer()
    {
        project.db()->setDeviceTypeId(143);
        project.manager()->clearProject();
        project.manager()->setToolDirectory(tools.folder());
        // The stub starts in milliseconds; a loaded machine must not make
        // that a failed start.
        project.manager()->setFlashStartTimeout(30000);
        window = std::make_unique<OrvDeveloperWindow>(project.registry(), project.db(), project.manager(), nullptr,
                                                      true);
    }
    bool isValid() const { return project.isValid() && tools.isValid(); }
    QString path(const QString &name) const { return project.environment().tmp() + QLatin1Char('/') + name; }
    bool invoke(const char *slot) { return QMetaObject::invokeMethod(window.get(), slot); }

    ManagerProject project;
    ToolFolder tools;
    ScriptedPrompter prompts;
    std::unique_ptr<OrvDeveloperWindow> window;
};

// What the numpy reader makes of the .spk files of a folder.
QJsonObject readCurves(const QString &folder)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {orvdeveloperData + QStringLiteral("/read_curves.py"), folder, QStringLiteral("1"),
                  QStringLiteral("4096")});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << "read_curves.py failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("files")).toObject();
}

// What the flashing box showed, seen from inside its modal run.
struct FlashRun
{
    bool seen = false;
    bool flashingAtFirst = false;
    QString firstButton;
    bool stayedOnEscape = false;
    bool stayedOnReject = false;
    bool cancelClicked = false;
    Qt::WindowFlags flags;
    QString title;
    QString log;
    QString lastButton;
    bool closedByButton = false;
};

// Runs the window's flashProject and watches its box: checks that Escape
// and reject() leave it open while it flashes, clicks Cancel once
// `cancelWhen` holds for the log text, and closes it with its button once
// it has finished. Pictures go to <name>-flashing and <name>-finished.
FlashRun runFlashing(Designer &designer, const std::function<bool(const QString &)> &cancelWhen,
                     const QString &pictures = QString())
{
    FlashRun run;
    QTimer poll;
    QElapsedTimer since;
    since.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<FlashLogBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (!run.seen) {
            run.seen = true;
            run.flashingAtFirst = box->isFlashing();
            run.firstButton = box->button()->text();
            run.flags = box->windowFlags();
            run.title = box->windowTitle();
            if (box->isFlashing()) {
                QTest::keyClick(box, Qt::Key_Escape);
                run.stayedOnEscape = box->isVisible();
                box->reject();
                run.stayedOnReject = box->isVisible();
            }
        }
        const QString text = box->log()->toPlainText();
        if (box->isFlashing() && !run.cancelClicked && cancelWhen && cancelWhen(text)) {
            if (!pictures.isEmpty())
                GuiTest::saveScreenshot(box, pictures + QStringLiteral("-flashing"));
            run.cancelClicked = true;
            box->button()->click();
            return;
        }
        if (!box->isFlashing()) {
            run.log = text;
            run.lastButton = box->button()->text();
            if (!pictures.isEmpty())
                GuiTest::saveScreenshot(box, pictures + QStringLiteral("-finished"));
            box->button()->click();
            run.closedByButton = !box->isVisible();
            if (!run.closedByButton)
                box->done(QDialog::Rejected);
            return;
        }
        if (since.elapsed() > flashWaitMs) {
            qWarning() << "The flashing did not end; log:" << text;
            designer.project.manager()->cancelFlashing();
        }
    });
    poll.start(20);
    designer.invoke("flashProject");
    return run;
}

} // namespace

class TestOrvDeveloperWindowExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void curveExport_data();
    void curveExport();
    void presetExports_data();
    void presetExports();
    void projectExport();
    void projectExportFails();
    void flashing_data();
    void flashing();
    void cancelWhileFlashing();
};

void TestOrvDeveloperWindowExports::initTestCase()
{
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

// The dialog starts at the folder kept from the last export (the documents
// folder at first) and the folder it showed at its end is kept, also when
// it was cancelled; a chosen name becomes a folder of .spk files.
void TestOrvDeveloperWindowExports::curveExport_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<bool>("kept"); // a folder kept from an earlier export
    QTest::newRow("first export") << true << false;
    QTest::newRow("from the kept folder") << true << true;
    QTest::newRow("cancelled in another folder") << false << true;
}

void TestOrvDeveloperWindowExports::curveExport()
{
    QFETCH(bool, chosen);
    QFETCH(bool, kept);
    Designer designer;
    QVERIFY(designer.isValid());
    const QString keptFolder = designer.path(QStringLiteral("kept"));
    const QString otherFolder = designer.path(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(keptFolder));
    QVERIFY(QDir().mkpath(otherFolder));
    if (kept)
        QSettings().setValue(QStringLiteral("spkExportPath"), keptFolder);
    const QString target = otherFolder + QStringLiteral("/curves");
    if (chosen)
        designer.prompts.chooseFileNext(target);
    else
        designer.prompts.cancelInFolderNext(otherFolder);

    LogCapture log;
    QVERIFY(designer.invoke("saveCurves"));
    QCOMPARE(designer.prompts.fileDialogs().size(), 1);
    const ScriptedPrompter::FileDialog dialog = designer.prompts.fileDialogs().first();
    QCOMPARE(dialog.kind, ScriptedPrompter::DialogKind::Save);
    QCOMPARE(dialog.caption, QStringLiteral("Export Curves as spks"));
    QCOMPARE(dialog.directory,
             kept ? keptFolder : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(dialog.filter, QString());
    QVERIFY(dialog.hasParent);
    QCOMPARE(QSettings().value(QStringLiteral("spkExportPath")).toString(), otherFolder);

    if (!chosen) {
        QTest::qWait(100);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(log.count(QStringLiteral("Saving curves to")), 0);
        return;
    }
    QCOMPARE(log.linesStartingWith(QStringLiteral("Saving curves to")),
             QStringList{QStringLiteral("Saving curves to \"%1\" ...").arg(target)});
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Curve export successful.")), 1, flashWaitMs);
    const QJsonObject files = readCurves(target);
    QCOMPARE(QStringList(files.keys()),
             (QStringList{"fir_by_output.spk", "iir_pre_fir_eq_by_output.spk", "master_eq_by_input.spk",
                          "total_by_input.spk", "total_by_output.spk", "total_filter_by_output.spk",
                          "total_without_master_eq_by_input.spk"}));
    for (const QString &name : files.keys()) {
        const QJsonObject file = files.value(name).toObject();
        QCOMPARE(file.value(QStringLiteral("count")).toInt(), 8193);
        QCOMPARE(file.value(QStringLiteral("rate")).toDouble(), 48000.0);
        QVERIFY2(file.value(QStringLiteral("channels")).toInt() >= 1, qPrintable(name));
    }
}

// The working preset as binary image (with its C array) or as preset XML;
// the dialog proposes a bare name, so it starts in the current folder. An
// unwritable place is logged and the window lives on.
void TestOrvDeveloperWindowExports::presetExports_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("written");
    QTest::newRow("binary") << "exportPresetToBinary" << "Export preset as binary" << "orv-testfile.bin"
                            << "bin-Presets (*.bin)" << "preset" << QStringList{"preset.bin", "preset.bin.c"};
    QTest::newRow("xml") << "exportPresetToXml" << "Export preset as xml" << "orv-preset.xml"
                         << "xml-Presets (*.xml)" << "preset" << QStringList{"preset.xml"};
    QTest::newRow("binary, unwritable") << "exportPresetToBinary" << "Export preset as binary" << "orv-testfile.bin"
                                        << "bin-Presets (*.bin)" << "missing/preset" << QStringList();
    QTest::newRow("xml, unwritable") << "exportPresetToXml" << "Export preset as xml" << "orv-preset.xml"
                                     << "xml-Presets (*.xml)" << "missing/preset" << QStringList();
}

void TestOrvDeveloperWindowExports::presetExports()
{
    QFETCH(QString, slot);
    QFETCH(QString, caption);
    QFETCH(QString, proposed);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QStringList, written);
    Designer designer;
    QVERIFY(designer.isValid());
    const QString folder = designer.path(QStringLiteral("presets"));
    QVERIFY(QDir().mkpath(folder));
    designer.prompts.chooseFileNext(folder + QLatin1Char('/') + typed);

    LogCapture log;
    QVERIFY(designer.invoke(slot.toLatin1().constData()));
    QCOMPARE(designer.prompts.fileDialogs().size(), 1);
    const ScriptedPrompter::FileDialog dialog = designer.prompts.fileDialogs().first();
    QCOMPARE(dialog.caption, caption);
    QCOMPARE(dialog.directory, proposed);
    QCOMPARE(dialog.filter, filter);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), written);
    QCOMPARE(designer.prompts.messages().size(), 0);
    if (written.isEmpty()) {
        QVERIFY2(!log.linesStartingWith(QStringLiteral("Failed to export the working preset")).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        return;
    }
    QFile file(folder + QLatin1Char('/') + written.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    if (slot == QLatin1String("exportPresetToXml"))
        QVERIFY2(content.startsWith("<?xml") && content.contains("<device"), content.left(200).constData());
    else
        QVERIFY(content.size() > 256);

    // A cancelled dialog writes nothing.
    QVERIFY(designer.invoke(slot.toLatin1().constData()));
    QCOMPARE(designer.prompts.fileDialogs().size(), 2);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), written);
}

// The image of the whole project at the chosen name; the name is kept as
// the next dialog's start.
void TestOrvDeveloperWindowExports::projectExport()
{
    Designer designer;
    QVERIFY(designer.isValid());
    designer.project.addPreset(QStringLiteral("Second"));
    const QString image = designer.path(QStringLiteral("venue.flash"));
    designer.prompts.chooseFileNext(designer.path(QStringLiteral("venue")));
    LogCapture log;
    QVERIFY(designer.invoke("exportProjectToBinary"));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Exported Project as")), 1, flashWaitMs);
    QCOMPARE(QFileInfo(image).size(), qint64(0x200000));
    QCOMPARE(QSettings().value(QStringLiteral("binaryPath")).toString(), image);
    QCOMPARE(designer.prompts.messages().size(), 0);

    const ScriptedPrompter::FileDialog first = designer.prompts.fileDialogs().first();
    QCOMPARE(first.caption, QStringLiteral("Export Project to Binary"));
    QCOMPARE(first.directory, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(first.filter, QStringLiteral("Binary flash files (*.flash)"));
    QVERIFY(designer.invoke("exportProjectToBinary"));
    QCOMPARE(designer.prompts.fileDialogs().last().directory, image);
}

// An unwritable place: the box names the chosen file, the kept name stays.
void TestOrvDeveloperWindowExports::projectExportFails()
{
    Designer designer;
    QVERIFY(designer.isValid());
    QSettings().setValue(QStringLiteral("binaryPath"), QStringLiteral("/kept/venue.flash"));
    // A name that would read as markup stays as typed.
    const QString image = designer.path(QStringLiteral("missing/<b>venue</b>.flash"));
    designer.prompts.chooseFileNext(image);
    LogCapture log;
    QVERIFY(designer.invoke("exportProjectToBinary"));
    QTRY_COMPARE_WITH_TIMEOUT(designer.prompts.messages().size(), 1, flashWaitMs);
    const ScriptedPrompter::Message box = designer.prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error saving project"));
    QCOMPARE(box.text, QStringLiteral("Sorry, but the selected project file \"%1\" could not be written.").arg(image));
    QCOMPARE(box.textFormat, Qt::PlainText);
    QVERIFY(box.hasParent);
    QCOMPARE(log.count(QStringLiteral("Failed to export project")), 1);
    QCOMPARE(log.count(QStringLiteral("Exported Project as")), 0);
    QCOMPARE(QSettings().value(QStringLiteral("binaryPath")).toString(), QStringLiteral("/kept/venue.flash"));
}

// Each way a flashing ends: the closing line in the log (after what the
// tool wrote), the button that then reads "Close" and closes the box, and
// while flashing a box that Escape and reject() leave open.
void TestOrvDeveloperWindowExports::flashing_data()
{
    QTest::addColumn<QByteArray>("exitCode"); // of the stub; empty: exits 0
    QTest::addColumn<QString>("remove");      // a tool taken from the folder
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("closingLine");
    QTest::addColumn<QString>("pictures");
    const QString note =
        QStringLiteral("NOTE: This dialogue is used for flashing DSP modules without built-in USB connector. To "
                       "upload a project onto a device with built-in USB connector, please use the option Upload "
                       "Designer Project in the Device Menu inside the Sorvane Manager window.");
    QTest::newRow("success") << QByteArray() << QString() << true << "Flash finished successfully." << QString();
    QTest::newRow("exit code 1") << QByteArray("1") << QString() << true
                                 << "Flash exited with error code        1.\n\n" + note << "flashlogbox-error";
    QTest::newRow("exit code 0xab") << QByteArray("171") << QString() << true
                                    << "Flash exited with error code       ab.\n\n" + note << QString();
    QTest::newRow("flashrom cannot start") << QByteArray() << PresetManager::flashromProgramName() << false
                                           << "Failed to start flashrom.\nFailed to flash device." << QString();
    QTest::newRow("no image") << QByteArray() << PresetManager::srecCatProgramName() << false
                              << "Generating binary failed. aborting\nFailed to flash device." << QString();
}

void TestOrvDeveloperWindowExports::flashing()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, remove);
    QFETCH(bool, started);
    QFETCH(QString, closingLine);
    QFETCH(QString, pictures);
    Designer designer;
    QVERIFY(designer.isValid());
    if (!exitCode.isEmpty())
        qputenv("FLASHROM_STUB_EXIT", exitCode);
    if (!remove.isEmpty())
        QVERIFY(QFile::remove(designer.tools.path(remove)));

    const FlashRun run = runFlashing(designer, nullptr, pictures);
    QVERIFY(run.seen);
    QCOMPARE(run.title, QStringLiteral("Flashing Device ..."));
    QCOMPARE(run.flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
             Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    // A flashing that never started has ended before the box shows (one
    // that did may have ended too: the stub is quick).
    if (!started)
        QVERIFY(!run.flashingAtFirst);
    QVERIFY2(run.log.endsWith(closingLine), qPrintable(run.log));
    if (started) {
        QVERIFY2(run.log.startsWith(QStringLiteral("Starting to flash device...flashrom stub v1.0")),
                 qPrintable(run.log));
        QVERIFY2(run.log.contains(QStringLiteral("VERIFIED.\n")), qPrintable(run.log));
    }
    QCOMPARE(run.lastButton, QStringLiteral("Close"));
    QVERIFY(run.closedByButton);
    // The box is gone with the call.
    QCOMPARE(designer.window->findChildren<FlashLogBox *>().size(), 0);
}

// Cancel stops the tool; the finish code that follows decides the closing
// line, which never reads as a success.
void TestOrvDeveloperWindowExports::cancelWhileFlashing()
{
    Designer designer;
    QVERIFY(designer.isValid());
    qputenv("FLASHROM_STUB_WAIT", "1");
    QSignalSpy finished(designer.project.manager(), &PresetManager::flashProjectFinished);
    const FlashRun run = runFlashing(
        designer, [](const QString &log) { return log.contains(QStringLiteral("Erasing and writing")); },
        QStringLiteral("flashlogbox"));
    QVERIFY(run.flashingAtFirst);
    QCOMPARE(run.firstButton, QStringLiteral("Cancel"));
    QVERIFY(run.stayedOnEscape);
    QVERIFY(run.stayedOnReject);
    QVERIFY(run.cancelClicked);
    QCOMPARE(finished.size(), 1);
    const int code = finished.first().first().toInt();
    QVERIFY(code != 0);
    QVERIFY2(run.log.contains(QStringLiteral("Erasing and writing flash chip...\n")), qPrintable(run.log));
    QVERIFY2(!run.log.contains(QStringLiteral("VERIFIED")), qPrintable(run.log));
    const QString closing =
        code == -1 ? QStringLiteral("Failed to flash device.")
                   : QStringLiteral("Flash exited with error code %1.").arg(code, 8, 16, QLatin1Char(' '));
    QVERIFY2(run.log.contains(QLatin1Char('\n') + closing), qPrintable(run.log));
    QCOMPARE(run.lastButton, QStringLiteral("Close"));
    QVERIFY(run.closedByButton);
}

SORVANE_GUITEST_MAIN(TestOrvDeveloperWindowExports)

#include "tst_orvdeveloperwindowexports.moc"
