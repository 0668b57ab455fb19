// The curve export of a routing simulation on ORV presets: the files read
// back with numpy (names, headers, channel order, sizes, values), the
// failures, and exports that wait for curves.
#include "calculatorfixtures.h"
#include "curvewriter.h"
#include "logcapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs curve exports against routing presets and checks what lands on disk and which callbacks and
// signals come with it. A fixture holds the preset and its measurements, a RoutingSimulation
// computes curves from them, and a CurveWriter groups those curves into files. ExportRun starts an
// export and records its outcome, while readBack hands the folder to a Python script and returns
// the parsed files as JSON. The fixture is declared before the simulation and the simulation
// before the writer, so the objects go away in the reverse order of their use.
const QList<int> checkedBins{1, 100, 1000, 4096, 8192};

// What the numpy reader makes of the .spk files of a folder.
QJsonObject readBack(const QString &folder)
{
    // The script gets the folder first and then the bins, so the values it returns for a channel
    // stand in the order of checkedBins: position 2 is bin 1000, position 4 is bin 8192.
    QStringList arguments{QStringLiteral(SORVANE_TEST_DATA_DIR "/read_curves.py"), folder};
    for (int bin : checkedBins)
        arguments.append(QString::number(bin));
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), arguments);
    // The exit code means something only once the process has ended, so the wait comes first. A
    // script that can't start, runs over 30 seconds or fails gives an empty object, and the
    // caller's checks of the file names then fail.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        qWarning().noquote() << "read_curves.py failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("files")).toObject();
}

// One export and how it ended.
struct ExportRun
{
    // The spies attach on construction, before start(), because saveCurves can emit both signals
    // before it returns. They take the parameter rather than m_writer, which is declared last and
    // so isn't bound yet when they are built.
    explicit ExportRun(CurveWriter &writer)
        : saving(&writer, &CurveWriter::savingCurves)
        , finished(&writer, &CurveWriter::finishedSavingCurves)
        , m_writer(writer)
    {
    }

    // Both callbacks capture this, so the run has to stay in place, neither moved nor destroyed,
    // until the export has ended. Counting successes and collecting errors instead of setting
    // flags lets a test notice a callback that comes twice.
    void start(const QString &folder)
    {
        m_writer.saveCurves(
            folder, [this] { ++successes; }, [this](const QString &message) { errors.append(message); });
    }

    QSignalSpy saving;
    QSignalSpy finished;
    int successes = 0;
    QStringList errors;

private:
    // Only a reference: the tests declare the writer before the run, so it outlives the run.
    CurveWriter &m_writer;
};

// Two inputs; output 0 on User1, output 1 on the sum of both, output 2 on
// User2, each with its own measurement; output 2's FIR is designed.
void setUpTwoInputs(OrvPresetFixture &fixture)
{
    for (int o = 0; o < 3; ++o) {
        const TreeItemAddress type = fixture.output(o, "inputtype");
        // Picked by output index: output 0 gets type 0 (User1), output 1 gets type 2 (the sum),
        // output 2 gets type 1 (User2). A value that is already right is skipped, so set() is
        // called only for a real change.
        const int wanted = QList<int>{0, 2, 1}.at(o);
        if (fixture.preset->value(type).toInt() != wanted)
            fixture.set(type, wanted);
        // The curve and its voltage are stored under id 1, 2 or 3 before the preset names that id.
        // The second argument differs too (0.0003, 0.0006, 0.0009), so the outputs don't share one
        // curve and a swapped channel shows up.
        fixture.measurements.curves[o + 1] = rampCurve(ZevAlgo::SamplingMetaData(), 0.0003f * (o + 1));
        fixture.measurements.voltages[o + 1] = 2.0;
        fixture.set(fixture.output(o, "measurement-id"), o + 1);
    }
    // The FIR is what makes an export wait: its design takes time, so the tests can look at the
    // writer, or change the preset, between start and finish.
    fixture.set(fixture.crossoverFir(2, "active"), true);
    fixture.set(fixture.crossoverFir(2, "taps"), 1024);
}

// Kept in alphabetical order, because the lists it is compared with come from QJsonObject::keys(),
// which is sorted.
const QStringList &exportFileNames()
{
    static const QStringList names{
        "fir_by_output.spk",   "iir_pre_fir_eq_by_output.spk", "master_eq_by_input.spk", "total_by_input.spk",
        "total_by_output.spk", "total_filter_by_output.spk",   "total_without_master_eq_by_input.spk"};
    return names;
}

}

class TestCurveWriter : public QObject
{
    Q_OBJECT

private slots:
    void curveSetFollowsRouting();
    void exportReadsBack();
    void existingFolderIsReused();
    void presetWithoutInputsWritesNothing();
    void folderThatCannotBeMade();
    void fileThatCannotBeWritten();
    void routingChangeDuringPendingExport();
    void editDuringPendingExport();
};

void TestCurveWriter::curveSetFollowsRouting()
{
    OrvPresetFixture fixture(3);
    setUpTwoInputs(fixture);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    // Input 0 reaches outputs 0 and 1, input 1 reaches outputs 1 and 2; the output with the sum
    // belongs to both inputs.
    QCOMPARE(simulation.curvesOfInput(0), (QList<int>{0, 1}));
    QCOMPARE(simulation.curvesOfInput(1), (QList<int>{1, 2}));
    // One key per export file, seven in all, matching the seven names in exportFileNames().
    QCOMPARE(writer.curves().uniqueKeys(), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    // Group 0 holds one curve for each of the two inputs. Group 4 is by output and lists the
    // outputs input by input: 0, 1 and then 1, 2, which makes four entries.
    QCOMPARE(writer.curves().count(0), 2);
    QCOMPARE(writer.curves().count(4), 4);  // output 1 twice
    for (const FullCurveId &id : writer.curves().values(5))
        QCOMPARE(id.curveType, CurveType::NetFilter);

    fixture.set(fixture.output(1, "inputtype"), 16);  // Off
    // With output 1 off, input 0 keeps output 0 and input 1 keeps output 2, so four entries become
    // two. The writer isn't told of the change by the test; it has to follow the simulation by
    // itself.
    QCOMPARE(writer.curves().count(4), 2);
    QVERIFY(!writer.curves().values(4).contains(FullCurveId(CurveType::Fir, ChannelKind::Output, 1)));
}

void TestCurveWriter::exportReadsBack()
{
    QTemporaryDir temporary;
    OrvPresetFixture fixture(3);
    setUpTwoInputs(fixture);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    ExportRun run(writer);
    // This folder doesn't exist yet, so the export has to create it. The signal checked below
    // carries only its last part, "curves", not the whole path.
    const QString folder = temporary.filePath(QStringLiteral("curves"));
    run.start(folder);
    QCOMPARE(run.saving.count(), 1);
    QCOMPARE(run.saving.first().first().toString(), QStringLiteral("curves"));
    QVERIFY(writer.isSaving());
    // wait() sees only signals that arrive while it runs. The isSaving() check just before shows
    // that the export is still pending, so the finish can't have been missed.
    QVERIFY(run.finished.wait(30000));
    QCOMPARE(run.successes, 1);
    QCOMPARE(run.errors, QStringList());
    QVERIFY(!writer.isSaving());

    const QJsonObject files = readBack(folder);
    QCOMPARE(QStringList(files.keys()), exportFileNames());
    const ZevAlgo::SamplingMetaData sampling;
    // The iterator steps over entries, not over distinct keys, so a group with four curves is
    // looked at four times with the same result.
    for (auto group = writer.curves().keyBegin(); group != writer.curves().keyEnd(); ++group) {
        QList<FullCurveId> ids = writer.curves().values(*group);
        // Channels in a file go by ascending channel index, so group 4 is expected as 0, 1, 1, 2.
        // The sort is stable, which leaves entries of the same channel in their order.
        std::stable_sort(ids.begin(), ids.end(),
                         [](const FullCurveId &a, const FullCurveId &b) { return a.channelIndex < b.channelIndex; });
        // The curves of a group share one base name, so the first id is enough to find the file.
        const QString name = curveFileBaseName(ids.first()) + QStringLiteral(".spk");
        const QJsonObject file = files.value(name).toObject();
        QCOMPARE(file.value("count").toInt(), 8193);
        QCOMPARE(file.value("rate").toDouble(), 48000.0);
        QCOMPARE(file.value("channels").toInt(), ids.size());
        // A header of 256 bytes, then 8 bytes (two floats) for each of the 8193 points of each
        // channel. Four channels give 256 + 262176 = 262432 bytes.
        QCOMPARE(file.value("size").toInt(), 256 + 8 * 8193 * ids.size());
        for (int c = 0; c < ids.size(); ++c) {
            const SampledResult expected = simulation.resampledResult(ids.at(c), sampling);
            const QJsonArray re = file.value("re").toArray().at(c).toArray();
            const QJsonArray im = file.value("im").toArray().at(c).toArray();
            for (int k = 0; k < checkedBins.size(); ++k) {
                // Exact equality is meant: a double holds every float without loss, so casting the
                // JSON number back to float must give the very value the simulation delivers for
                // that bin.
                const std::complex<float> value = expected.first.at(checkedBins.at(k));
                QVERIFY2(float(re.at(k).toDouble()) == value.real() && float(im.at(k).toDouble()) == value.imag(),
                         qPrintable(QStringLiteral("%1 channel %2 bin %3").arg(name).arg(c).arg(checkedBins.at(k))));
            }
        }
    }
    // Output 1, fed by both inputs, stands twice side by side.
    const QJsonObject totals = files.value("total_by_output.spk").toObject();
    QCOMPARE(totals.value("re").toArray().at(1), totals.value("re").toArray().at(2));
    QVERIFY(totals.value("re").toArray().at(0) != totals.value("re").toArray().at(1));
}

void TestCurveWriter::existingFolderIsReused()
{
    QTemporaryDir temporary;
    QFile stale(temporary.filePath(QStringLiteral("fir_by_output.spk")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // At 1000000 bytes the old file is far longer than the new one, so an export that overwrote it
    // without truncating would leave a wrong size behind.
    stale.write(QByteArray(1000000, 'x'));
    stale.close();
    OrvPresetFixture fixture(2);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    ExportRun run(writer);
    run.start(temporary.path());
    // The export may finish inside start(), and wait() would then run into its timeout, so the
    // count is looked at first.
    QVERIFY(run.finished.count() == 1 || run.finished.wait(30000));
    QCOMPARE(run.errors, QStringList());
    QCOMPARE(run.successes, 1);
    const QJsonObject files = readBack(temporary.path());
    QCOMPARE(QStringList(files.keys()), exportFileNames());
    // Two outputs, one channel each: 256 + 131088 = 131344 bytes.
    QCOMPARE(files.value("fir_by_output.spk").toObject().value("size").toInt(), 256 + 8 * 8193 * 2);
}

void TestCurveWriter::presetWithoutInputsWritesNothing()
{
    QTemporaryDir temporary;
    OrvPresetFixture fixture(2);
    fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 0);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    QVERIFY(writer.curves().isEmpty());
    ExportRun run(writer);
    run.start(temporary.filePath(QStringLiteral("empty")));
    // At once, without waiting for anything.
    QCOMPARE(run.saving.count(), 1);
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(run.successes, 1);
    // entryList() is empty for a missing folder as well, so this checks only that no file was
    // written, not whether the folder was made.
    QVERIFY(QDir(temporary.filePath(QStringLiteral("empty"))).entryList(QDir::Files).isEmpty());
}

void TestCurveWriter::folderThatCannotBeMade()
{
    // A folder path under a plain file: no folder, no files, only the error.
    QTemporaryDir temporary;
    QFile plain(temporary.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    OrvPresetFixture fixture(2);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    ExportRun run(writer);
    LogCapture log;
    run.start(temporary.filePath(QStringLiteral("plain/curves")));
    // The error arrives before start() returns. Neither signal is sent in this case, unlike a
    // failure while writing, where both come.
    QCOMPARE(run.errors, QStringList{QStringLiteral("Failed to create directory.")});
    QCOMPARE(run.successes, 0);
    QCOMPARE(run.saving.count(), 0);
    QCOMPARE(run.finished.count(), 0);
    QVERIFY(!writer.isSaving());
    // Lets the event loop run for a moment, so that a success callback queued by mistake would
    // still be counted.
    QTest::qWait(50);
    QCOMPARE(run.successes, 0);
    QVERIFY(QFileInfo(temporary.filePath(QStringLiteral("plain"))).isFile());

    // The writer is ready for the next export.
    run.start(temporary.filePath(QStringLiteral("curves")));
    QVERIFY(run.finished.wait(30000));
    QCOMPARE(run.successes, 1);
}

void TestCurveWriter::fileThatCannotBeWritten()
{
    // The name of the fifth file (group 4) is taken by a folder: the groups
    // before it are written, then the error ends the export.
    QTemporaryDir temporary;
    // A folder can't be opened as a file for writing, so the failure is certain and needs no
    // change of permissions.
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("fir_by_output.spk")));
    OrvPresetFixture fixture(2);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    ExportRun run(writer);
    LogCapture log;
    run.start(temporary.path());
    QVERIFY(run.finished.count() == 1 || run.finished.wait(30000));
    QTest::qWait(20);
    // The export did start, so saving and finished are each sent once even though it fails; only
    // the callbacks tell success from error.
    QCOMPARE(run.saving.count(), 1);
    QCOMPARE(run.finished.count(), 1);
    QCOMPARE(run.successes, 0);
    QCOMPARE(run.errors.size(), 1);
    QVERIFY2(run.errors.first().startsWith(QStringLiteral("Failed to write the file ")), qPrintable(run.errors.first()));
    QVERIFY(run.errors.first().endsWith(QStringLiteral("fir_by_output.spk.")));
    // QDir::Files leaves out the blocking folder. The four files of groups 0 to 3 stay on disk,
    // and those of groups 5 and 6 are never begun.
    QCOMPARE(QDir(temporary.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"iir_pre_fir_eq_by_output.spk", "master_eq_by_input.spk", "total_by_input.spk",
                          "total_without_master_eq_by_input.spk"}));
    QCOMPARE(log.count(QStringLiteral("Cannot write the curve file")), 1);
}

void TestCurveWriter::routingChangeDuringPendingExport()
{
    QTemporaryDir temporary;
    OrvPresetFixture fixture(3);
    setUpTwoInputs(fixture);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    ExportRun run(writer);
    run.start(temporary.path());
    // Makes sure that the change below meets an export that is still waiting; otherwise the test
    // would pass without testing anything.
    QVERIFY(writer.isSaving());
    // Output 1 goes Off while the export waits: the new set is asked for
    // and written.
    fixture.set(fixture.output(1, "inputtype"), 16);
    QVERIFY(run.finished.count() == 1 || run.finished.wait(30000));
    QCOMPARE(run.successes, 1);
    // Taking up the new set must not end the export twice.
    QCOMPARE(run.finished.count(), 1);
    const QJsonObject files = readBack(temporary.path());
    // Outputs 0 and 2, once each. The set from before the change would have given four channels.
    QCOMPARE(files.value("total_by_output.spk").toObject().value("channels").toInt(), 2);
    QCOMPARE(files.value("total_by_input.spk").toObject().value("channels").toInt(), simulation.inputCount());
}

void TestCurveWriter::editDuringPendingExport()
{
    // Everything is complete but output 2's FIR, which a change redesigns;
    // while the export waits for it, output 0's gain changes: the export
    // asks for that curve again and writes the edited one.
    QTemporaryDir temporary;
    OrvPresetFixture fixture(3);
    setUpTwoInputs(fixture);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    CurveWriter writer(&simulation);
    const QList<FullCurveId> ids = simulation.curveIds();
    for (const FullCurveId &id : ids)
        simulation.triggerComputation(id);
    // The first FIR design has to be over too, so that the change of taps below leaves only that
    // one filter to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(ids.cbegin(), ids.cend(), [&](const FullCurveId &id) { return simulation.isComplete(id); }),
                             30000);
    fixture.set(fixture.crossoverFir(2, "taps"), 2048);
    ExportRun run(writer);
    run.start(temporary.path());
    QVERIFY(writer.isSaving());
    const FullCurveId output0(CurveType::Net, ChannelKind::Output, 0);
    // Read before the edit, as the simulation's result is replaced by it.
    const std::complex<float> before = simulation.sampledResult(output0).first.at(1000);
    fixture.set(fixture.output(0, "gain"), -6.0);
    // The edit makes the curve incomplete at once, so the export can't take the old result for a
    // finished one.
    QVERIFY(!simulation.isComplete(output0));
    QVERIFY(run.finished.count() == 1 || run.finished.wait(30000));
    QCOMPARE(run.successes, 1);
    QVERIFY(simulation.isComplete(output0));
    const std::complex<float> after = simulation.sampledResult(output0).first.at(1000);
    // Going from 0 dB to -6 dB scales the curve by about 0.501, a change of about half its size
    // and well above the limit of a tenth.
    QVERIFY(std::abs(after - before) > 0.1f * std::abs(before));
    const QJsonObject totals = readBack(temporary.path()).value("total_by_output.spk").toObject();
    // The file holds curves resampled to the default sampling, so the comparison needs
    // resampledResult() and not sampledResult(). Channel 0 is output 0, and position 2 of its
    // values is bin 1000.
    const std::complex<float> written = simulation.resampledResult(output0, ZevAlgo::SamplingMetaData()).first.at(1000);
    QCOMPARE(float(totals.value("re").toArray().at(0).toArray().at(2).toDouble()), written.real());
}

QTEST_GUILESS_MAIN(TestCurveWriter)
#include "tst_curvewriter.moc"
