// The designer window's exports and flashing, run through its slots on a
// real window: the curve folder read back with numpy, the folder kept for
// the next curve export also when the dialog was cancelled, the preset and
// project files, and the flashing box with the real srec_cat and the
// flashrom stub: its log, closing line, button, Cancel, a tool that cannot
// start or an image that cannot be built with the cause in the log (and in
// the export's box), and a box that stays while the tool writes.
#include "flashlogbox.h"
#include "flashtoolfolder.h"
#include "guitest.h"
#include "logcapture.h"
#include "orvdeveloperwindow.h"
#include "presetmanagerfixture.h"
#include "scriptedprompter.h"
#include "textfit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString orvdeveloperData = QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/data");
// Building the image and running the tools take seconds on a loaded machine
// and far longer under the sanitizers; only a failing run waits this long.
constexpr int flashWaitMs = 120000;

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
    FlashToolFolder tools;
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
    // Where pictures were taken: the texts of the finished box shown cut
    // off, and a log that needs a sideways scroll to be read.
    QStringList clipped;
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
            if (!pictures.isEmpty()) {
                GuiTest::saveScreenshot(box, pictures + QStringLiteral("-finished"));
                for (const GuiTest::ClippedText &cut : GuiTest::TextFitCheck().clippedTexts(box))
                    run.clipped << cut.toString();
                if (box->log()->horizontalScrollBar()->maximum() > 0)
                    run.clipped << QStringLiteral("the log scrolls sideways");
            }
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
    void projectExportFails_data();
    void projectExportFails();
    void flashing_data();
    void flashing();
    void cancelWhileFlashing_data();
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

// A failed export: the box names the chosen file and, as a sentence of its
// own, the cause ("<tool>": srec_cat's path in the tool folder); the kept
// name stays.
void TestOrvDeveloperWindowExports::projectExportFails_data()
{
    QTest::addColumn<QString>("chosen"); // in the test's folder
    QTest::addColumn<QString>("remove"); // a tool taken from the folder
    QTest::addColumn<QString>("cause");
    // A name that would read as markup stays as typed.
    QTest::newRow("unwritable place")
        << "missing/<b>venue</b>.flash" << QString()
        << "srec_cat from \"<tool>\" ended with exit code 1: srec_cat: <chosen>: 1: open: No such file or "
           "directory [2]: No such file or directory.";
    QTest::newRow("srec_cat missing")
        << "venue.flash" << PresetManager::srecCatProgramName()
        << "srec_cat could not be started from \"<tool>\": execve: No such file or directory.";
}

void TestOrvDeveloperWindowExports::projectExportFails()
{
    QFETCH(QString, chosen);
    QFETCH(QString, remove);
    QFETCH(QString, cause);
    Designer designer;
    QVERIFY(designer.isValid());
    if (!remove.isEmpty())
        QVERIFY(QFile::remove(designer.tools.path(remove)));
    QSettings().setValue(QStringLiteral("binaryPath"), QStringLiteral("/kept/venue.flash"));
    const QString image = designer.path(chosen);
    cause.replace(QStringLiteral("<tool>"),
                  QDir::toNativeSeparators(designer.tools.path(PresetManager::srecCatProgramName())));
    cause.replace(QStringLiteral("<chosen>"), image);
    designer.prompts.chooseFileNext(image);
    LogCapture log;
    QVERIFY(designer.invoke("exportProjectToBinary"));
    QTRY_COMPARE_WITH_TIMEOUT(designer.prompts.messages().size(), 1, flashWaitMs);
    const ScriptedPrompter::Message box = designer.prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error saving project"));
    QCOMPARE(box.text,
             QStringLiteral("Sorry, but the selected project file \"%1\" could not be written. ").arg(image) + cause);
    QCOMPARE(box.textFormat, Qt::PlainText);
    QVERIFY(box.hasParent);
    QCOMPARE(log.count(QStringLiteral("Failed to export project")), 1);
    QCOMPARE(log.count(QStringLiteral("Exported Project as")), 0);
    QVERIFY(!QFileInfo::exists(image));
    QCOMPARE(QSettings().value(QStringLiteral("binaryPath")).toString(), QStringLiteral("/kept/venue.flash"));
}

// Each way a flashing ends: the closing line in the log (after what the
// tool wrote, or after the cause of a failure that came before it, with the
// path of the tool in the folder as "<tool>"), the button that then reads
// "Close" and closes the box, and while flashing a box that Escape and
// reject() leave open. The failures' boxes are drawn at 96 and 120 dpi.
void TestOrvDeveloperWindowExports::flashing_data()
{
    QTest::addColumn<QByteArray>("exitCode"); // of the stub; empty: exits 0
    QTest::addColumn<QString>("remove");      // a file taken from the tool folder
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("closingLine");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<int>("dpi");
    const QString note =
        QStringLiteral("NOTE: This dialogue is used for flashing DSP modules without built-in USB connector. To "
                       "upload a project onto a device with built-in USB connector, please use the option Upload "
                       "Designer Project in the Device Menu inside the Sorvane Manager window.");
    QTest::newRow("success") << QByteArray() << QString() << true << "Flash finished successfully." << QString() << 96;
    QTest::newRow("exit code 1") << QByteArray("1") << QString() << true
                                 << "Flash exited with error code        1.\n\n" + note << "flashlogbox-error" << 96;
    QTest::newRow("exit code 0xab") << QByteArray("171") << QString() << true
                                    << "Flash exited with error code       ab.\n\n" + note << QString() << 96;
    for (const int dpi : {96, 120}) {
        const QString at = dpi == 96 ? QString() : QStringLiteral(", 120 dpi");
        const QString pictures = QStringLiteral("flashlogbox-%1-%2dpi");
        QTest::newRow(qPrintable(QStringLiteral("flashrom cannot start") + at))
            << QByteArray() << PresetManager::flashromProgramName() << false
            << "flashrom could not be started from \"<tool>\": execve: No such file or directory\n"
               "Failed to start flashrom.\nFailed to flash device."
            << pictures.arg(QStringLiteral("no-flashrom")).arg(dpi) << dpi;
        QTest::newRow(qPrintable(QStringLiteral("no image") + at))
            << QByteArray() << PresetManager::srecCatProgramName() << false
            << "srec_cat could not be started from \"<tool>\": execve: No such file or directory\n"
               "Generating binary failed. aborting\nFailed to flash device."
            << pictures.arg(QStringLiteral("no-srec-cat")).arg(dpi) << dpi;
        QTest::newRow(qPrintable(QStringLiteral("no image, srec_cat refuses") + at))
            << QByteArray() << QStringLiteral("orv_v1.0.ldr") << false
            << "srec_cat from \"<tool>\" ended with exit code 1: srec_cat: orv_v1.0.ldr: open: No such file or "
               "directory\nGenerating binary failed. aborting\nFailed to flash device."
            << pictures.arg(QStringLiteral("srec-cat-refuses")).arg(dpi) << dpi;
    }
}

void TestOrvDeveloperWindowExports::flashing()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QString, remove);
    QFETCH(bool, started);
    QFETCH(QString, closingLine);
    QFETCH(QString, pictures);
    QFETCH(int, dpi);
    QString failure;
    if (GuiTest::ranAtResolution(dpi, &failure)) {
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        return;
    }
    Designer designer;
    QVERIFY(designer.isValid());
    if (!exitCode.isEmpty())
        qputenv("FLASHROM_STUB_EXIT", exitCode);
    if (!remove.isEmpty())
        QVERIFY(QFile::remove(designer.tools.path(remove)));
    // The tool that failed: the one removed, else srec_cat that missed a file.
    const QString tool = remove == PresetManager::flashromProgramName() ? remove : PresetManager::srecCatProgramName();
    closingLine.replace(QStringLiteral("<tool>"), QDir::toNativeSeparators(designer.tools.path(tool)));

    const FlashRun run = runFlashing(designer, nullptr, pictures);
    QVERIFY(run.seen);
    QCOMPARE(run.title, QStringLiteral("Flashing Device ..."));
    QCOMPARE(run.flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint),
             Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    // A flashing that never started has ended before the box shows (one
    // that did may have ended too: the stub is quick).
    if (!started)
        QVERIFY(!run.flashingAtFirst);
    // The whole log, line by line: the manager's status line, the tool's
    // lines as it wrote them (standard error merged in) and the closing line
    // each on a line of their own.
    QStringList lines;
    if (started) {
        lines << QStringLiteral("Starting to flash device...") << QStringLiteral("flashrom stub v1.0 on Linux")
              << QStringLiteral("Found Winbond flash chip \"W25Q16\" (2048 kB, SPI).")
              << QStringLiteral("Verifying flash... VERIFIED.");
    }
    lines << closingLine.split(QLatin1Char('\n'));
    QCOMPARE(run.log.split(QLatin1Char('\n')), lines);
    QVERIFY2(run.clipped.isEmpty(), qPrintable(run.clipped.join(QLatin1Char('\n'))));
    QCOMPARE(run.lastButton, QStringLiteral("Close"));
    QVERIFY(run.closedByButton);
    // The box is gone with the call.
    QCOMPARE(designer.window->findChildren<FlashLogBox *>().size(), 0);
}

// Cancel while the tool writes stops it; the finish code that follows
// decides the closing line, which never reads as a success. Cancel while
// the flashing still waits for the FIR designs (before any tool) ends it at
// once as a flashing whose tool never started; the designs that complete
// later start nothing.
void TestOrvDeveloperWindowExports::cancelWhileFlashing_data()
{
    QTest::addColumn<bool>("beforeTool");
    QTest::addColumn<QString>("pictures");
    QTest::newRow("tool writing") << false << "flashlogbox";
    QTest::newRow("waiting for designs") << true << "flashlogbox-cancelled";
}

void TestOrvDeveloperWindowExports::cancelWhileFlashing()
{
    QFETCH(bool, beforeTool);
    QFETCH(QString, pictures);
    Designer designer;
    QVERIFY(designer.isValid());
    PresetManager *manager = designer.project.manager();
    if (beforeTool) {
        manager->setWorkingPresetAddr({nullptr, 0});
        manager->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("extgain")), 3.0);
        designer.project.designs->hold();
    } else {
        qputenv("FLASHROM_STUB_WAIT", "1");
    }
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);
    const FlashRun run = runFlashing(
        designer,
        [beforeTool](const QString &log) {
            return log.contains(beforeTool ? QStringLiteral("Waiting for the FIR designs")
                                           : QStringLiteral("Erasing and writing"));
        },
        pictures);
    QVERIFY(run.flashingAtFirst);
    QCOMPARE(run.firstButton, QStringLiteral("Cancel"));
    QVERIFY(run.stayedOnEscape);
    QVERIFY(run.stayedOnReject);
    QVERIFY(run.cancelClicked);
    QCOMPARE(finished.size(), 1);
    const int code = finished.first().first().toInt();
    QVERIFY(code != 0);
    QStringList lines;
    if (beforeTool) {
        QCOMPARE(code, -1);
        lines << QStringLiteral("Waiting for the FIR designs to complete...") << QStringLiteral("Flashing cancelled.");
    } else {
        lines << QStringLiteral("Starting to flash device...") << QStringLiteral("flashrom stub v1.0 on Linux")
              << QStringLiteral("Found Winbond flash chip \"W25Q16\" (2048 kB, SPI).")
              << QStringLiteral("Erasing and writing flash chip...");
    }
    lines << (code == -1 ? QStringLiteral("Failed to flash device.")
                         : QStringLiteral("Flash exited with error code %1.").arg(code, 8, 16, QLatin1Char(' ')));
    QCOMPARE(run.log.split(QLatin1Char('\n')).mid(0, lines.size()), lines);
    QCOMPARE(run.lastButton, QStringLiteral("Close"));
    QVERIFY(run.closedByButton);

    if (beforeTool) {
        designer.project.designs->release();
        QVERIFY(!manager->isWritePending());
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QVERIFY(designer.tools.flashromRecord().isEmpty());
        QVERIFY(!QFile::exists(QDir(manager->temporaryDirectoryPath()).filePath(QStringLiteral("project.flash"))));
    }
}

SORVANE_GUITEST_MAIN(TestOrvDeveloperWindowExports)

#include "tst_orvdeveloperwindowexports.moc"
