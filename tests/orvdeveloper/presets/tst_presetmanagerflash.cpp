/*
 * Drives a PresetManager through building a flash image, flashing it and exporting the working
 * preset, and checks what it emits, writes and returns. Each test runs against a fresh project and
 * a fresh folder of tools, where stub scripts can replace srec_cat and flashrom, and a record
 * tells how flashrom was called. Flashing goes from the write of the working preset, through one
 * binary image for each row, to srec_cat and then flashrom. Failures and cancels before flashrom
 * runs are reported inside the call itself, while the end of a running flashrom arrives through
 * the event loop. The spies therefore have to be connected before flashProject is called.
 */
#include "binarypresetexporter.h"
#include "compiledcarray.h"
#include "flashtoolfolder.h"
#include "guitest.h"
#include "logcapture.h"
#include "presetmanagerfixture.h"
#include "presetxmlreader.h"
#include "sqltestsupport.h"
#include "zevexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Flashing waits for the designs and then runs two programs; a sanitized
// build on a loaded machine takes far longer than the seconds it takes here
// otherwise, and a generous wait costs only a failing run its time.
constexpr int flashWaitMs = 60000;

// Runs a program to its end; its standard output, or a null array (with a
// warning) when it failed.
QByteArray run(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    // With the default null folder the program runs in the working directory of the test itself.
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished also returns false when the program never started. The exit code means
    // something only after a normal exit, so the exit status is tested first. A program still
    // running after 60 s is killed when the QProcess is destroyed on return.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.errorString() << process.readAllStandardError();
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    // A null array is kept for failure, so a program that succeeded without printing anything
    // gives an empty array that is not null.
    return out.isNull() ? QByteArray("") : out;
}

// The texts of the log signals, one per signal.
QStringList logTexts(const QSignalSpy &log)
{
    QStringList lines;
    // A spy is a list of argument lists, one for each emission, and the text is the first
    // argument. The signal watched must therefore have at least one argument.
    for (const QList<QVariant> &line : log)
        lines << line.first().toString();
    return lines;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and for functions with a _data
// partner around each data row. No row therefore sees the presets or replaced tools of the row
// before it.
class TestPresetManagerFlash : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void arguments_data();
    void arguments();
    void imageWithRealSrecCat_data();
    void imageWithRealSrecCat();
    void imageBuildFailures_data();
    void imageBuildFailures();
    void unreadableRowFailsExport();
    void flashing();
    void flashromExitCode();
    void flashromCannotStart_data();
    void flashromCannotStart();
    void cancelling();
    void flashingWaitsForDesigns();
    void cancelWhileWaitingForDesigns();
    void workingPresetToBinaryAndC();
    void workingPresetToXml();

private:
    void addPresets(int count);
    // Row 0 as the working preset, with its first output's gain changed:
    // a write that waits for the FIR designs while they are held.
    void editWorkingPreset(double gain);
    QString flashImagePath() const;
    // The row images as the exporter writes them, into the folder.
    QStringList rowImages(const QString &folder) const;

    std::unique_ptr<ManagerProject> m_project;
    std::unique_ptr<FlashToolFolder> m_tools;
};

void TestPresetManagerFlash::init()
{
    m_project = std::make_unique<ManagerProject>();
    m_tools = std::make_unique<FlashToolFolder>();
    QVERIFY(m_project->isValid());
    QVERIFY(m_tools->isValid());
    // The manager looks for srec_cat, flashrom and the loader in this folder, so a tool replaced
    // in m_tools is the one it runs.
    m_project->manager()->setToolDirectory(m_tools->folder());
}

void TestPresetManagerFlash::cleanup()
{
    // The manager was given the path of the tool folder, so the project that owns it goes first
    // and the folder after it.
    m_project.reset();
    m_tools.reset();
}

void TestPresetManagerFlash::addPresets(int count)
{
    // A project starts with one preset in row 0, so P0 lands in row 1, P1 in row 2 and so on. The
    // second argument cycles through 1 to 4: the fifth preset added, i = 4, gets 1 again.
    for (int i = 0; i < count; ++i)
        QVERIFY(m_project->addPreset(QStringLiteral("P%1").arg(i), 1 + i % 4) > 0);
}

void TestPresetManagerFlash::editWorkingPreset(double gain)
{
    PresetManager *manager = m_project->manager();
    // The address has to be set first, because workingPreset() below is the preset that gets the
    // edit and the edit is meant for row 0.
    manager->setWorkingPresetAddr({nullptr, 0});
    QVERIFY(manager->workingPreset()->setValue(outputAddress(0).subAddress(QStringLiteral("extgain")), gain));
}

QString TestPresetManagerFlash::flashImagePath() const
{
    return QDir(m_project->manager()->temporaryDirectoryPath()).absoluteFilePath(QStringLiteral("project.flash"));
}

// Goes through the rows in list order, and check_flash_image.py gets the files in that same order
// after the loader. The result reflects the rows at the time of the call, so call it after any
// pending write is done.
QStringList TestPresetManagerFlash::rowImages(const QString &folder) const
{
    QStringList files;
    BinaryPresetExporter exporter(m_project->registry());
    for (int row = 0; row < m_project->list()->rowCount(); ++row) {
        files << folder + QStringLiteral("/row%1.bin").arg(row);
        exporter.exportBinary(*m_project->list()->presetAt(row), files.last());
    }
    return files;
}

void TestPresetManagerFlash::arguments_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("flashMbit");
    QTest::addColumn<int>("extraPresets");
    QTest::addColumn<QString>("loader");
    // The fill ends at the size of the flash in bytes: 16 Mbit is 16 * 1048576 / 8 = 2097152 =
    // 0x200000, and 32 Mbit is 0x400000.
    QTest::addColumn<QString>("fillEnd");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("ORV, three presets") << 140 << 16 << 2 << "orv_v1.0.ldr" << "0x200000" << false;
    QTest::newRow("ORV, one preset, 32 Mbit") << 143 << 32 << 0 << "orv_v1.0.ldr" << "0x400000" << false;
    // 16 Mbit is asked for, yet the expected end is 0x40000, which is 262144 bytes or 2 Mbit.
    QTest::newRow("WMBR ignores the size asked for") << 64 << 16 << 1 << "wmbr_v1.0.ldr" << "0x40000" << false;
    // The ninth preset is row 8, at 65536 + 16384 * 8 = 196608 = 0x30000, exactly where the fill
    // begins. A srec_cat filter applies to the input just before it, and that is this preset, so
    // the fill goes around its data and no parentheses are needed.
    QTest::newRow("nine presets, the last in the fill range") << 140 << 16 << 8 << "orv_v1.0.ldr" << "0x200000" << false;
    // Rows 8 and 9 lie at 0x30000 and 0x34000. A fill bound to row 9 alone would also produce
    // bytes at the addresses of row 8 and clash with it, so all inputs are grouped and the fill
    // sees both.
    QTest::newRow("ten presets, two in the fill range") << 140 << 16 << 9 << "orv_v1.0.ldr" << "0x200000" << true;
}

void TestPresetManagerFlash::arguments()
{
    QFETCH(int, deviceType);
    QFETCH(int, flashMbit);
    QFETCH(int, extraPresets);
    QFETCH(QString, loader);
    QFETCH(QString, fillEnd);
    QFETCH(bool, grouped);
    QVERIFY(m_project->db()->setDeviceTypeId(deviceType));
    addPresets(extraPresets);
    // The flash size is a constructor argument, so this test makes its own manager instead of
    // using the one of the project, after the device type and the presets are in place.
    PresetManager manager(m_project->registry(), m_project->db(), flashMbit);

    QStringList expected{loader, QStringLiteral("-intel")};
    // The loop includes extraPresets itself, because the project already had one row before any
    // were added.
    for (int row = 0; row <= extraPresets; ++row) {
        // Each preset has a slot of 16384 bytes starting at 65536. Rows 0 to 7 thus take 0x10000
        // up to 0x30000, the address where the fill starts.
        expected << QStringLiteral("/images/%1.preset").arg(row) << QStringLiteral("-binary")
                 << QStringLiteral("-bit-reverse") << QStringLiteral("-offset") << QString::number(65536 + 16384 * row);
    }
    expected << QStringLiteral("-fill") << QStringLiteral("0xff") << QStringLiteral("0x30000") << fillEnd
             << QStringLiteral("-o") << QStringLiteral("/out/image.flash") << QStringLiteral("-binary");
    if (grouped) {
        expected.insert(0, QStringLiteral("("));
        // The search runs after the opening parenthesis was inserted, so the index found already
        // counts it, and the closing one lands right before the fill.
        expected.insert(expected.indexOf(QStringLiteral("-fill")), QStringLiteral(")"));
    }
    QCOMPARE(manager.imageBuildArguments(QStringLiteral("/images"), QStringLiteral("/out/image.flash")), expected);
}

void TestPresetManagerFlash::imageWithRealSrecCat_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("extraPresets");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("loader");
    QTest::newRow("one preset") << 140 << 0 << 0x200000 << "orv_v1.0.ldr";
    // The ninth preset lies in the range that the fill covers.
    QTest::newRow("nine presets") << 143 << 8 << 0x200000 << "orv_v1.0.ldr";
    // Rows 8 to 11 lie in the fill range, the last at 65536 + 16384 * 11 = 245760 = 0x3c000, so
    // this row runs the grouped form through the real tool.
    QTest::newRow("twelve presets") << 143 << 11 << 0x200000 << "orv_v1.0.ldr";
    QTest::newRow("WMBR") << 64 << 2 << 0x40000 << "wmbr_v1.0.ldr";
}

void TestPresetManagerFlash::imageWithRealSrecCat()
{
    QFETCH(int, deviceType);
    QFETCH(int, extraPresets);
    QFETCH(int, size);
    QFETCH(QString, loader);
    QVERIFY(m_project->db()->setDeviceTypeId(deviceType));
    addPresets(extraPresets);
    QTemporaryDir out;
    // A relative output path would land in the tool folder.
    const QString image = out.filePath(QStringLiteral("project image.flash"));
    int oks = 0;
    int fails = 0;
    // The export calls one of its callbacks before it returns, so the counters are checked without
    // running the event loop. Counting, rather than setting a flag, also catches a callback that
    // is called twice.
    m_project->manager()->exportBinaryProject(image, [&oks] { ++oks; }, [&fails] { ++fails; });
    QCOMPARE(oks, 1);
    QCOMPARE(fails, 0);

    QStringList check{QStringLiteral(SORVANE_TEST_DATA_DIR "/check_flash_image.py"), image, QString::number(size),
                      m_tools->path(loader)};
    // The rows are exported again one by one, so the script compares the image with files that did
    // not pass through srec_cat.
    check << rowImages(out.path());
    // A script that fails gives a null array, which does not equal "ok", and run has then already
    // logged its standard error.
    QCOMPARE(run(QStringLiteral(SORVANE_PYTHON3), check).trimmed(), QByteArray("ok"));
}

// Each way the image build fails names its cause before the status line,
// in the flash log as in the export: the tool, the path it was looked for
// at ("<tool>") and the system's reason, or what it wrote to standard error.
void TestPresetManagerFlash::imageBuildFailures_data()
{
    QTest::addColumn<QByteArray>("srecCatStub"); // empty: the tool is missing
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("noTemporaryFolder"); // TMPDIR names a file ("<tmp>")
    QTest::addColumn<bool>("killed");
    QTest::addColumn<QString>("cause");
    // Passes its arguments on to the real srec_cat. The quotes around $@ keep a path with spaces
    // in one piece.
    const QByteArray realTool = QByteArray("#!/bin/sh\nexec ") + FlashToolFolder::srecCat().toUtf8() + " \"$@\"\n";
    QTest::newRow("exit code 1") << QByteArray("#!/bin/sh\necho 'srec_cat: bad input' >&2\nexit 1\n") << true
                                 << false << false
                                 << "srec_cat from \"<tool>\" ended with exit code 1: srec_cat: bad input";
    QTest::newRow("exit code 2, nothing said") << QByteArray("#!/bin/sh\nexit 2\n") << true << false << false
                                               << "srec_cat from \"<tool>\" ended with exit code 2";
    // With exec the shell becomes the sleep, so stopping the process ends the sleep itself and
    // leaves no child behind. The 0.3 s is the timeout of 300 ms that the test sets.
    QTest::newRow("runs too long") << QByteArray("#!/bin/sh\nexec sleep 30\n") << true << false << true
                                   << "srec_cat from \"<tool>\" did not finish within 0.3 s and was stopped";
    // The shell sends the signal to itself, so the process ends by a crash and not with an exit
    // code.
    QTest::newRow("crashes") << QByteArray("#!/bin/sh\necho 'srec_cat: out of luck' >&2\nkill -SEGV $$\n") << true
                             << false << false << "srec_cat from \"<tool>\" crashed: srec_cat: out of luck";
    QTest::newRow("missing") << QByteArray() << true << false << false
                             << "srec_cat could not be started from \"<tool>\": execve: No such file or directory";
    // The content is a working tool and only the permission to run it is lacking, so the cause can
    // come from nothing else.
    QTest::newRow("not executable") << realTool << false << false << false
                                    << "srec_cat could not be started from \"<tool>\": execve: Permission denied";
    QTest::newRow("no temporary folder")
        << realTool << true << true << false
        << "No temporary folder for the preset images could be made in \"<tmp>\": Not a directory";
}

void TestPresetManagerFlash::imageBuildFailures()
{
    QFETCH(QByteArray, srecCatStub);
    QFETCH(bool, executable);
    QFETCH(bool, noTemporaryFolder);
    QFETCH(bool, killed);
    QFETCH(QString, cause);
    // A srec_cat found in PATH must not stand in for the tool folder's.
    QVERIFY(m_tools->replaceTool(PresetManager::srecCatProgramName(), srecCatStub, executable));
    PresetManager *manager = m_project->manager();
    manager->setImageBuildTimeout(300);
    // Created before TMPDIR is changed, so it lies in the usual temporary folder in every row.
    const QTemporaryDir out;
    const QByteArray temporaryFolder = qgetenv("TMPDIR");
    // Not a missing folder: Qt then takes an empty temporary path, the root.
    const QString notAFolder = out.filePath(QStringLiteral("not a folder"));
    if (noTemporaryFolder) {
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
    }
    // Causes without a placeholder pass through both replacements unchanged. The canonical path
    // below is empty when the file was not made, which does not matter, as only the row that makes
    // it contains "<tmp>".
    cause.replace(QStringLiteral("<tool>"),
                  QDir::toNativeSeparators(m_tools->path(PresetManager::srecCatProgramName())));
    // As Qt names the temporary folder: its canonical path.
    cause.replace(QStringLiteral("<tmp>"), QDir::toNativeSeparators(QFileInfo(notAFolder).canonicalFilePath()));
    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);

    QElapsedTimer clock;
    clock.start();
    // A failed image build ends inside this call, so the time it took can be measured around it
    // and its signals are already in the spies.
    manager->flashProject();
    const qint64 flashingTook = clock.elapsed();
    bool failed = false;
    manager->exportBinaryProject(out.filePath(QStringLiteral("image.flash")), [] {}, [&failed] { failed = true; });
    // Put back before the first check, because a failing check leaves the function at once and
    // later tests would inherit the changed value.
    qputenv("TMPDIR", temporaryFolder);
    // The stub that runs too long sleeps for 30 s, so returning in less than 10 s proves that it
    // was stopped and not waited for.
    QVERIFY(flashingTook < (killed ? 10000 : 5000));
    const QStringList lines = logTexts(log);
    // The log spy was still connected during the export, so exactly two lines also shows that the
    // export adds nothing to the flash log. The same holds for the single finished signal below.
    QCOMPARE(lines, (QStringList{cause + QLatin1Char('\n'), QStringLiteral("Generating binary failed. aborting\n")}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), -1);
    QVERIFY(m_tools->flashromRecord().isEmpty());
    QVERIFY(failed);
    // The export ran last, so this is its cause: the same text as in the flash log, without the
    // line end.
    QCOMPARE(manager->lastImageBuildFailure(), cause);
}

void TestPresetManagerFlash::unreadableRowFailsExport()
{
    addPresets(2);
    QString error;
    // Writes bytes that are no preset XML straight into the database file, past the manager and
    // the list. The list keeps what it had read until select() is called below.
    SqlTest::runSqlite({m_project->path(), QStringLiteral("UPDATE presets SET xml=X'00112233' WHERE name='P0';")},
                       &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_project->list()->select();
    QVERIFY(!m_project->list()->presetAt(1));

    QTemporaryDir out;
    // Capturing starts after presetAt(1) was called above, so the one message counted below comes
    // from the export alone.
    LogCapture capture;
    bool failed = false;
    m_project->manager()->exportBinaryProject(out.filePath(QStringLiteral("image.flash")), [] {},
                                              [&failed] { failed = true; });
    QVERIFY(failed);
    QCOMPARE(m_project->manager()->lastImageBuildFailure(), QStringLiteral("The preset \"P0\" could not be read"));
    QCOMPARE(capture.count(QStringLiteral("The preset of row 1 could not be read")), 1);
    // One unreadable row stops the whole export, and no image with a gap is left behind.
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("image.flash"))));
}

void TestPresetManagerFlash::flashing()
{
    addPresets(1);
    PresetManager *manager = m_project->manager();
    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);

    manager->flashProject();
    // wait() returns only for a signal emitted after it is called. That works here because
    // flashrom ends in the event loop; for a failure reported inside flashProject it would run
    // into the timeout.
    QVERIFY(finished.wait(flashWaitMs));
    QCOMPARE(finished.first().first().toInt(), 0);
    QStringList texts;
    for (const QList<QVariant> &line : qAsConst(log))
        texts << line.first().toString();
    // The status line is a line of its own, before the tool's first.
    QCOMPARE(texts.first(), QStringLiteral("Starting to flash device...\n"));
    // The output of the tool may arrive in pieces cut anywhere, so the pieces are joined before
    // they are searched.
    const QString output = texts.mid(1).join(QString());
    QVERIFY2(output.contains(QStringLiteral("flashrom stub v1.0")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("W25Q16")), qPrintable(output));
    QVERIFY2(output.endsWith(QStringLiteral("VERIFIED.\n")), qPrintable(output));

    const QString image = flashImagePath();
    const QStringList record = m_tools->flashromRecord();
    // The record holds the seven arguments first, then the working directory and the PATH. The
    // layout file is given by its bare name, which flashrom resolves against its working
    // directory, the tool folder checked next.
    QCOMPARE(record.mid(0, 7), (QStringList{QStringLiteral("-p"), QStringLiteral("ft2232_spi:type=2232H,divisor=8"),
                                            QStringLiteral("-l"), QStringLiteral("orv-layout.txt"), QStringLiteral("-f"),
                                            QStringLiteral("-w"), image}));
    QCOMPARE(record.value(7), QStringLiteral("cwd=") + QDir(m_tools->folder()).canonicalPath());
    // The temporary directory of the manager is appended, so whatever the inherited PATH offers is
    // still found first.
    QCOMPARE(record.value(8), QStringLiteral("PATH=") + qEnvironmentVariable("PATH") + QDir::listSeparator()
                                  + manager->temporaryDirectoryPath());
    QCOMPARE(QFileInfo(image).size(), qint64(0x200000));
}

void TestPresetManagerFlash::flashromExitCode()
{
    // Set before flashing, because a child process gets its environment when it starts. The stub's
    // exit code has to arrive unchanged in the finished signal.
    qputenv("FLASHROM_STUB_EXIT", "3");
    QSignalSpy finished(m_project->manager(), &PresetManager::flashProjectFinished);
    m_project->manager()->flashProject();
    QVERIFY(finished.wait(flashWaitMs));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), 3);
}

// A flashrom that cannot start: its path and the system's reason, then
// the status line.
void TestPresetManagerFlash::flashromCannotStart_data()
{
    QTest::addColumn<QByteArray>("flashromStub"); // empty: the tool is missing
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QByteArray() << "execve: No such file or directory";
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << "execve: Permission denied";
}

void TestPresetManagerFlash::flashromCannotStart()
{
    QFETCH(QByteArray, flashromStub);
    QFETCH(QString, reason);
    // The tool is never made executable here: the first row has no file at all, and the second has
    // a script that would succeed if it could run.
    QVERIFY(m_tools->replaceTool(PresetManager::flashromProgramName(), flashromStub, false));
    PresetManager *manager = m_project->manager();
    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);
    manager->flashProject();
    // Read without waiting, since a start that fails is reported before flashProject returns. The
    // image was built by then, so the lines name flashrom and not srec_cat.
    const QStringList lines = logTexts(log);
    const QString tool = QDir::toNativeSeparators(m_tools->path(PresetManager::flashromProgramName()));
    QCOMPARE(lines, (QStringList{QStringLiteral("flashrom could not be started from \"%1\": %2\n").arg(tool, reason),
                                 QStringLiteral("Failed to start flashrom.\n")}));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), -1);
    // Nothing else arrives later.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

void TestPresetManagerFlash::cancelling()
{
    PresetManager *manager = m_project->manager();
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);
    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    // With nothing running it changes nothing.
    manager->cancelFlashing();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(log.size(), 0);

    qputenv("FLASHROM_STUB_WAIT", "1");
    manager->flashProject();
    // Waits until the stub is in the middle of its work. A cancel before the tool starts takes
    // another path, which cancelWhileWaitingForDesigns checks.
    QTRY_VERIFY_WITH_TIMEOUT(!log.isEmpty() && log.last().first().toString().contains(QStringLiteral("Erasing")), flashWaitMs);
    QCOMPARE(finished.size(), 0);
    manager->cancelFlashing();
    // Here the process has to end first, so the finished signal comes through the event loop and
    // not inside cancelFlashing.
    QVERIFY(finished.wait(flashWaitMs));
    QCOMPARE(finished.size(), 1);
    // A killed flashing never reads as a success.
    QVERIFY(finished.first().first().toInt() != 0);
}

void TestPresetManagerFlash::flashingWaitsForDesigns()
{
    PresetManager *manager = m_project->manager();
    editWorkingPreset(3.0);
    QSignalSpy saving(manager, &PresetManager::savingPreset);
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);
    const QString image = flashImagePath();

    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    m_project->designs->hold();
    manager->flashProject();
    // The save has been announced but not carried out. The image is built from the stored rows, so
    // neither it nor a flashrom call may exist before the write is done.
    QCOMPARE(saving.size(), 1);
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().first().toString(), QStringLiteral("Waiting for the FIR designs to complete...\n"));
    QVERIFY(!QFile::exists(image));
    QVERIFY(m_tools->flashromRecord().isEmpty());

    m_project->designs->release();
    // release() completes the write and the image build before it returns, so the file is there at
    // once. Only flashrom is still to be waited for.
    QVERIFY(QFile::exists(image));
    QVERIFY(finished.wait(flashWaitMs));
    QCOMPARE(finished.first().first().toInt(), 0);
    // The image holds the written preset.
    QTemporaryDir out;
    QStringList check{QStringLiteral(SORVANE_TEST_DATA_DIR "/check_flash_image.py"), image, QStringLiteral("0x200000"),
                      m_tools->path(QStringLiteral("orv_v1.0.ldr"))};
    // Exported after the release, so row 0 already contains the new gain, and an image built from
    // the old row would not match.
    check << rowImages(out.path());
    QCOMPARE(run(QStringLiteral(SORVANE_PYTHON3), check).trimmed(), QByteArray("ok"));
}

// A cancel before the tool starts ends the flashing at once; the write of
// the working preset still happens once the designs are complete, but no
// image is built and no tool starts for the cancelled flashing, also when
// a new flashing waits behind the same write.
void TestPresetManagerFlash::cancelWhileWaitingForDesigns()
{
    PresetManager *manager = m_project->manager();
    editWorkingPreset(3.0);
    QSignalSpy log(manager, &PresetManager::logOutputAvailable);
    QSignalSpy finished(manager, &PresetManager::flashProjectFinished);
    const QString image = flashImagePath();

    m_project->designs->hold();
    manager->flashProject();
    QVERIFY(manager->isWritePending());
    manager->cancelFlashing();
    // No process is running yet, so the cancel reports -1 before it returns and no wait is needed.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), -1);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).first().toString(), QStringLiteral("Waiting for the FIR designs to complete...\n"));
    QCOMPARE(log.at(1).first().toString(), QStringLiteral("Flashing cancelled.\n"));
    // A second cancel finds nothing to end.
    manager->cancelFlashing();
    QCOMPARE(finished.size(), 1);

    m_project->designs->release();
    // The write belongs to the working preset and not to the flashing, so it outlives the cancel:
    // after the release nothing is pending, the preset is no longer dirty and row 0 has the gain
    // 3.0.
    QVERIFY(!manager->isWritePending());
    QVERIFY(!manager->isWorkingPresetDirty());
    QCOMPARE(m_project->list()->presetAt(0)->value(outputAddress(0).subAddress(QStringLiteral("extgain"))).toDouble(),
             3.0);
    QVERIFY(!QFile::exists(image));
    // Gives a flashrom started by mistake time to show up in the record or as a second finished
    // signal.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
    QVERIFY(m_tools->flashromRecord().isEmpty());

    // Cancelled, then flashed again before the designs are done: only the
    // second flashing builds the image and runs the tool, once.
    editWorkingPreset(4.0);
    m_project->designs->hold();
    manager->flashProject();
    manager->cancelFlashing();
    manager->flashProject();
    // One signal for each of the two cancels; the flashing started last is still waiting.
    QCOMPARE(finished.size(), 2);
    m_project->designs->release();
    QVERIFY(finished.wait(flashWaitMs));
    QCOMPARE(finished.size(), 3);
    QCOMPARE(finished.at(1).first().toInt(), -1);
    QCOMPARE(finished.at(2).first().toInt(), 0);
    QStringList texts;
    for (const QList<QVariant> &line : qAsConst(log))
        texts << line.first().toString();
    // The log spy was never cleared, so the counts cover both halves of the test: three flashings
    // waited, two were cancelled and one reached the tool.
    QCOMPARE(texts.count(QStringLiteral("Starting to flash device...\n")), 1);
    QCOMPARE(texts.count(QStringLiteral("Flashing cancelled.\n")), 2);
    QCOMPARE(texts.count(QStringLiteral("Waiting for the FIR designs to complete...\n")), 3);
    QCOMPARE(QFileInfo(image).size(), qint64(0x200000));
}

void TestPresetManagerFlash::workingPresetToBinaryAndC()
{
    PresetManager *manager = m_project->manager();
    m_project->designs->setTaps(0, {0.25f, -0.5f, 1.0f, 0.75f});
    QTemporaryDir out;
    const QString binary = out.filePath(QStringLiteral("preset.bin"));
    QVERIFY(manager->exportWorkingPresetToBinary(binary));
    // The designs are stored at once, and count as an edit.
    QVERIFY(manager->isWorkingPresetDirty());
    QCOMPARE(manager->workingPreset()->value(outputAddress(0) + TreeItemAddress{"crossover-fir", "algorithm-id"}).toInt(), 2);

    QFile file(binary);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray image = file.readAll();
    // A lower bound, so that the comparison with the C export cannot pass on two empty results.
    QVERIFY(image.size() > 1000);

    // The binary export has been checked by now, so without a compiler only the comparison with
    // the C file is skipped.
    if (cCompilerPath().isEmpty())
        QSKIP("gcc is not installed");
    // The C export beside it holds the same words, little-endian.
    QString error;
    // The binary export also writes the C file, named by adding .c to the full name: preset.bin.c.
    const std::optional<QVector<quint32>> words = compiledCArray(binary + QStringLiteral(".c"), &error);
    QVERIFY2(words, qPrintable(error));
    QCOMPARE(*words, imageWords(image, true));
}

void TestPresetManagerFlash::workingPresetToXml()
{
    PresetManager *manager = m_project->manager();
    m_project->designs->setTaps(1, {0.5f, 0.5f});
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("working.xml"));
    manager->exportWorkingPresetToXml(path);
    QFile file(path);
    // The preset returned is owned by the test, and the unique_ptr frees it also when a check
    // below leaves early.
    const std::unique_ptr<DevicePreset> read(PresetXmlReader::loadPreset(&file, m_project->registry()));
    QVERIFY(read);
    QCOMPARE(read->outputCount(), manager->workingPreset()->outputCount());
    // Reads the filter of output 1, the one that was given taps, so the file has to contain the
    // finished design and not the state before it.
    QCOMPARE(read->value(outputAddress(1).subAddress(QStringLiteral("fir"))),
             manager->workingPreset()->value(outputAddress(1).subAddress(QStringLiteral("fir"))));

    // The folder "absent" was never created, so the file cannot be opened. This export reports
    // failure by an exception, where the binary one returns a bool.
    QVERIFY_EXCEPTION_THROWN(manager->exportWorkingPresetToXml(out.filePath(QStringLiteral("absent/working.xml"))),
                             PresetSaveFailed);
}

// The moc output is included after it because the Q_OBJECT class is declared in this source file
// and not in a header.
SORVANE_GUITEST_MAIN(TestPresetManagerFlash)
#include "tst_presetmanagerflash.moc"
