/*
 * Runs the preset manager on a real project file and checks each result from several sides: the
 * order of its signals, the preset list in memory, and the rows that the separate sqlite3 tool
 * reads from the file. FIR designs that a test can hold and release make a write wait at a chosen
 * moment. Cases that must end a process start this same executable again: main() sees
 * SORVANE_FATAL_CASE and runs a child function instead of the tests. The child opens the parent's
 * working project, so the parent closes it first and afterwards judges the child by its output,
 * its exit code and the file.
 */
#include "defaultflatmeasurementlistmodel.h"
#include "defaultpresets.h"
#include "fatalcase.h"
#include "floatvector.h"
#include "guitest.h"
#include "logcapture.h"
#include "measurementpeer.h"
#include "otheruser.h"
#include "presetdescription.h"
#include "presetmanagerfixture.h"
#include "presetxmlreader.h"
#include "projectsettings.h"
#include "scriptedprompter.h"
#include "sqltestsupport.h"
#include "treeitem.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

TreeItemAddress outputValue(int output, const char *tag)
{
    return outputAddress(output).subAddress(QLatin1String(tag));
}

// The tests below see three values here once a preset is stored: 2 beside freshly designed taps, 1
// where an output keeps the taps it had, and 0 on the output whose inputtype is 16.
TreeItemAddress algorithmId(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir", "algorithm-id"};
}

FloatVector storedTaps(const DevicePreset *preset, int output)
{
    return variantToFloatVector(preset->value(outputValue(output, "fir")));
}

// The preset stored in a row, read from the file by the sqlite3 tool and
// deciphered.
std::unique_ptr<DevicePreset> presetInFile(const QString &path, const QString &name,
                                           const DeviceConfigRepo *registry)
{
    // hex() turns the stored blob into plain text, so that it survives the tool's line-based
    // output.
    const QStringList rows =
        SqlTest::selectRows(path, QStringLiteral("SELECT hex(xml) AS x FROM presets WHERE name='%1';").arg(name),
                            {QStringLiteral("x")});
    // No row or several rows with this name give null, so a test that wants a preset back must use
    // a name that occurs once in the file.
    if (rows.size() != 1)
        return nullptr;
    // The steps of storing are undone in reverse: hex to bytes, bytes to plain XML, XML to a
    // preset. The buffer refers to xml rather than copying it, so xml has to live until the preset
    // is read.
    QByteArray xml = PresetListSqlModel::plainPresetXml(QByteArray::fromHex(rows.first().toLatin1()));
    QBuffer buffer(&xml);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::loadPreset(&buffer, registry));
}

QByteArray fileRowsDigest(const QString &path)
{
    // The order by id keeps the digest stable, and pos is part of it, so a mere move of presets
    // changes it too. Two equal digests mean that no row was added, removed, renamed, moved or
    // rewritten.
    const QStringList rows = SqlTest::selectRows(
        path, QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;"),
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("pos")});
    return QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}

// While this trigger is in the file, an UPDATE of a preset row fails with the text "refused by
// test", which the tests look for as the database's reason. Inserts, deletes and other tables are
// not affected.
const QString refuseUpdatesTrigger = QStringLiteral(
    "CREATE TRIGGER refuse_updates BEFORE UPDATE ON presets BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
const QString refuseMeasurementsTrigger =
    QStringLiteral("CREATE TRIGGER refuse_measurements BEFORE INSERT ON measurements BEGIN SELECT RAISE(ABORT, "
                   "'refused by test'); END;");

// Child cases: the parent's working project (its environment is inherited),
// with the real FIR designs of the routing simulation.
// On standard output: whether the manager counts a failed write, and each
// box.
int childQuitWithChanges()
{
    // The prompter is created before the manager and destroyed after it, so it is there for a box
    // raised at any time in between.
    ScriptedPrompter prompts;
    const std::unique_ptr<ORVDeviceConfigRepo> registry = ManagerProject::builtInRegistry();
    // builtInRegistry() sets the application's names, which place the working project. The
    // registry must therefore exist before the project is opened.
    const auto db = DbManager::openWorkingProject(registry.get());
    PresetManager manager(registry.get(), db.get(), 16);
    // No preset is selected on a fresh start. Without an address the edit below would belong to no
    // row, and quitting would have nothing to write.
    manager.setWorkingPresetAddr({nullptr, 0});
    // The first run stores 7.5. The run whose write is refused passes 3 through the variable, so
    // the parent can tell a kept old value from a written new one.
    manager.workingPreset()->setValue(outputValue(0, "extgain"), qEnvironmentVariableIsSet("SORVANE_QUIT_GAIN")
                                                                      ? qEnvironmentVariable("SORVANE_QUIT_GAIN").toDouble()
                                                                      : 7.5);
    // quit() has no effect before exec() runs, so a zero timer calls it from inside the loop. The
    // loop then ends in the regular way and emits aboutToQuit, as in a real quit.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    const int code = QCoreApplication::exec();
    QTextStream out(stdout);
    // This is printed after the loop has ended, when the write made while quitting has either
    // succeeded or been counted as failed.
    out << "failed write: " << manager.hasFailedWrite() << '\n';
    for (const ScriptedPrompter::Message &box : prompts.messages())
        out << "box\t" << box.title << '\n';
    return code;
}

// These names are shared by failedWriteEndsTheRun(), which sets the variables, and
// childFailedWrite(), which reads them in the other process.
const char writeFailureVariable[] = "SORVANE_WRITE_FAILURE";
// The project file the "import" writer imports every preset of.
const char importSourceVariable[] = "SORVANE_IMPORT_SOURCE";
// Pages the file may still grow by, for a "full" failure.
const char roomVariable[] = "SORVANE_ROOM_PAGES";
// For this variable and the next only being set counts, not the value. Without this one the write
// is made before exec().
const char writeInLoopVariable[] = "SORVANE_WRITE_IN_LOOP";
// When it is set, the child discards its log messages, as if the log could not be written.
const char dropLogVariable[] = "SORVANE_DROP_LOG";
// What writes: "working preset" (the write before the work behind it),
// "last window" (the write when the last window closes), "measurement" (a
// measurement stored, then the work behind a write asked for), or one of
// the actions on the preset list: "rename" (row 1), "device type" (to
// another type of the same presets), "import" (every preset of the import
// source), "delete" (row 1), "move" (rows 1 and 2), "new project".
const char writerVariable[] = "SORVANE_WRITER";
// The settings column the child tries to write after the run ended.
const QString lateColumn = QStringLiteral("spl_range_lo");

// An edit whose write fails as SORVANE_WRITE_FAILURE says: "refused" (the
// parent's trigger), "full" (the file may not grow: the write carries
// designed FIR taps), "busy" (another connection keeps a read transaction
// open), "folder read-only" (the child, another user, takes the write
// permission of the project's folder once the project is open). The write
// is made from the event loop, or before it runs. On standard output: each
// box, whether the work behind the write ran, and whether a write of the
// settings row went through after the event loop ended.
int childFailedWrite()
{
    // This handler swallows whatever goes through Qt's logging. The line that tells the user about
    // the failed write must still reach standard error, so it cannot depend on the log.
    if (qEnvironmentVariableIsSet(dropLogVariable))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QString failure = qEnvironmentVariable(writeFailureVariable);
    ScriptedPrompter prompts;
    const std::unique_ptr<ORVDeviceConfigRepo> registry = ManagerProject::builtInRegistry();
    const auto db = DbManager::openWorkingProject(registry.get());
    // These designs count as complete from the start, so a write does not wait for them and meets
    // the database failure directly.
    auto *designs = new HeldFirDesigns;
    PresetManager manager(registry.get(), db.get(), 16, nullptr, designs);
    manager.setWorkingPresetAddr({nullptr, 0});
    // This edit leaves the working preset changed for every writer, the list actions included. It
    // comes before the smudge counter is connected, so its own signal is not counted.
    manager.workingPreset()->setValue(outputValue(0, "extgain"), 7.5);

    // The query runs on the manager's own connection, because SQLite applies busy_timeout and
    // max_page_count per connection. Set from another one, they would not touch the manager's
    // writes.
    QSqlQuery working(db->database());
    // The program waits 5 s for a busy file; the test need not.
    working.exec(QStringLiteral("PRAGMA busy_timeout=100;"));
    // It is declared outside the branches so that the second connection, and with it the open read
    // transaction, lasts until the function returns.
    QSqlDatabase reader;
    if (failure == QLatin1String("full")) {
        // 4096 floats are 16 KiB before encoding, so storing the preset with these taps needs
        // pages that the file does not have yet.
        std::vector<float> taps(4096);
        for (size_t i = 0; i < taps.size(); ++i)
            taps[i] = float(std::sin(0.37 * double(i)) / double(i + 1));
        designs->setTaps(0, taps);
        working.exec(QStringLiteral("PRAGMA page_count;"));
        working.next();
        // With 0 pages of room the limit equals the present page count, and the first write that
        // needs a new page fails as on a full disk. The import case passes a larger number, so
        // that part of the work fits.
        const int room = qEnvironmentVariable(roomVariable).toInt();
        working.exec(QStringLiteral("PRAGMA max_page_count=%1;").arg(working.value(0).toInt() + room));
    } else if (failure == QLatin1String("busy")) {
        // The connection gets a name of its own; without one it would replace Qt's default
        // connection.
        reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(db->databaseName());
        reader.open();
        QSqlQuery read(reader);
        // BEGIN alone takes no lock in SQLite. The SELECT after it takes the read lock, and the
        // transaction that is never ended keeps it while the manager tries to write.
        read.exec(QStringLiteral("BEGIN;"));
        read.exec(QStringLiteral("SELECT COUNT(*) FROM presets;"));
        read.next();
    } else if (failure == QLatin1String("folder read-only")) {
        // SQLite creates its journal beside the database, so taking away the folder's write
        // permission makes writes fail although the file itself is still writable.
        QFile::setPermissions(QFileInfo(db->databaseName()).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    // Only the callback at the end of the write function below sets this. For the list actions and
    // for "last window" it stays false anyway, so "continued: 0" is a real check for the writers
    // "working preset" and "measurement".
    bool continued = false;
    const QString writer = qEnvironmentVariable(writerVariable);
    std::unique_ptr<DbManager> source;
    // The source is opened before the write and stays open to the end of the function, because the
    // import may run later, from the event loop.
    if (writer == QLatin1String("import"))
        source = DbManager::openReadOnly(registry.get(), qEnvironmentVariable(importSourceVariable));
    // Counting starts only now, after the edit above. A failed action must leave this at 0, as a
    // project that did not change must not be marked as changed.
    int smudged = 0;
    QObject::connect(&manager, &PresetManager::projectSmudged, [&smudged] { ++smudged; });
    // Each writer but "measurement" and "working preset" does its one action and returns. Those
    // two reach the last statement, which asks for a write with work behind it.
    const auto write = [&manager, &continued, &writer, &source] {
        if (writer == QLatin1String("last window")) {
            manager.writeBeforeQuitting();
            return;
        }
        if (writer == QLatin1String("rename")) {
            manager.renamePreset(1, QStringLiteral("Renamed"));
            return;
        }
        if (writer == QLatin1String("device type")) {
            // 145 has the same preset type as the 143 that the parent stores (deviceTypeSwitch
            // checks this pair as 0x91), so the switch stays with the same preset description.
            manager.setCurrentDeviceTypeId(145);
            return;
        }
        if (writer == QLatin1String("import")) {
            // The import takes preset ids, not rows, so the ids are collected from the source's
            // own list. All three presets are chosen, which lets the failure come after a part of
            // them was stored.
            QSet<int> ids;
            for (int row = 0; row < source->presetList()->rowCount(); ++row)
                ids.insert(source->presetList()->presetId(row));
            manager.importPresetsFromDb(source.get(), ids);
            return;
        }
        if (writer == QLatin1String("delete")) {
            manager.deletePreset(1);
            return;
        }
        if (writer == QLatin1String("move")) {
            manager.swapPresets(1, 2);
            return;
        }
        if (writer == QLatin1String("new project")) {
            manager.clearProject();
            return;
        }
        // There is no return here: the measurement is refused first, and the request that follows
        // must not run its callback although the presets themselves were not the cause.
        if (writer == QLatin1String("measurement"))
            manager.measurementModel()->insertMeasurement(QStringLiteral("meas.txt"), QByteArray(64, 'm'), 0.5, 2.83);
        manager.writeWorkingPresetChangesToDb([&continued] { continued = true; });
    };
    // Both ways matter because ending a Qt event loop before it has started has no effect. A
    // failure in the direct call must still end the run once exec() is reached.
    if (qEnvironmentVariableIsSet(writeInLoopVariable))
        QTimer::singleShot(0, qApp, write);
    else
        write();
    // If the failure does not end the loop, this does after 20 s. Code 99 differs from the code of
    // a failed write, and the time is shorter than the parent's 30 s, so the parent sees a wrong
    // code rather than a timeout.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
    const int code = QCoreApplication::exec();

    // The triggers of the "refused" cases do not cover the settings table. A refusal here
    // therefore comes from the program having stopped writing, not from the trigger.
    const bool lateWrite = db->projectSettings()->set(lateColumn, 1);
    QTextStream out(stdout);
    // The parent splits the output into lines, so the line breaks in a box's text are written as a
    // backslash and an n to keep each box on one line.
    for (const ScriptedPrompter::Message &box : prompts.messages())
        out << "box\t" << box.title << "\t" << QString(box.text).replace(QLatin1Char('\n'), QLatin1String("\\n")) << '\n';
    out << "continued: " << continued << '\n' << "late write: " << lateWrite << '\n';
    // What the window would show: the list's names and the device type.
    QStringList names;
    // These names come from the list in memory. The parent compares them with the names in the
    // file, which shows whether a failed action was undone in the list as well.
    for (int row = 0; row < manager.presetCount(); ++row)
        names << manager.presetList()->presetName(row);
    out << "names: " << names.join(QLatin1Char('|')) << '\n'
        << "type: " << manager.deviceTypeId() << '\n'
        << "working preset: " << manager.workingPreset()->description()->name() << '\n'
        << "smudged: " << smudged << '\n';
    return code;
}

} // namespace

// Each test builds its own ManagerProject with its own isolated environment, so the tests can run
// singly and in any order. Slots ending in _data supply the rows for the slot of the same name.
class TestPresetManager : public QObject
{
    Q_OBJECT

private slots:
    void defaultPresetsAreGenerated();
    void firstStart();
    void defaultPresetByProject_data();
    void defaultPresetByProject();
    void sameAddressDoesNothing();
    void switchWaitsForDesigns();
    void requestsQueueBehindOneWrite();
    void onlyFirstEditSmudges();
    void editsStoredAfterAPause_data();
    void editsStoredAfterAPause();
    void storedPresetChangesSmudge_data();
    void storedPresetChangesSmudge();
    void deleteAndSwapKeepAddress();
    void designedFirsStored();
    void quitting();
    void failedWriteEndsTheRun_data();
    void failedWriteEndsTheRun();
    void importSharesMeasurement();
    void unusedMeasurements();
    void deviceTypeSwitch();
    void loadProject();
};

void TestPresetManager::defaultPresetsAreGenerated()
{
    ManagerProject project;
    QVERIFY(project.isValid());
    const struct
    {
        DefaultPresets::Kind kind;
        int presetType;
        int outputs; // -1: as the description makes it
    } expected[] = {{DefaultPresets::OneWay, 6500, 1},   {DefaultPresets::TwoWay, 6500, 2},
                    {DefaultPresets::ThreeWay, 6500, 3}, {DefaultPresets::FourWay, 6500, 4},
                    {DefaultPresets::Vt3, 2000, -1},     {DefaultPresets::Wmbr, 6401, -1}};
    for (const auto &entry : expected) {
        QFile file(DefaultPresets::resourcePath(entry.kind));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The committed files are what the generator writes today.
        QCOMPARE(file.readAll(), DefaultPresets::generate(*project.registry(), entry.kind));
        // The kind is converted by its number, so DefaultPresets::Kind and
        // PresetManager::DefaultPresetKind must keep the same values in the same order.
        const DevicePreset *preset = project.manager()->defaultPresetOf(PresetManager::DefaultPresetKind(entry.kind));
        QCOMPARE(preset->presetTypeId(), entry.presetType);
        // The pointers are compared: a default preset must refer to the registry's own description
        // object, not to an equal one.
        QCOMPARE(preset->description(), project.registry()->presetDescription(entry.presetType));
        if (entry.outputs > 0)
            QCOMPARE(preset->outputCount(), entry.outputs);
        // The cast gives both arguments the same pointer type, which QCOMPARE needs. A default
        // preset shares the context of the project, as a stored one does.
        QCOMPARE(preset->context(), static_cast<PresetContext *>(project.db()->presetContext()));
    }
}

void TestPresetManager::firstStart()
{
    ManagerProject project;
    QVERIFY(project.isValid());
    PresetManager *manager = project.manager();
    QCOMPARE(manager->presetCount(), 1);
    // The manager stores a first preset in an empty project but does not select it, which is why
    // most tests call setWorkingPresetAddr before they edit.
    QCOMPARE(manager->workingPresetAddr(), Orv::PresetAddr());
    QVERIFY(!manager->isWorkingPresetDirty());
    // The type must be registered under its full name, since Qt finds the argument types of queued
    // signals by that text.
    QCOMPARE(QMetaType::type("Orv::PresetAddr"), qMetaTypeId<Orv::PresetAddr>());
    QCOMPARE(manager->workingPreset()->context(), static_cast<PresetContext *>(project.db()->presetContext()));

    const DevicePreset *stored = project.list()->presetAt(0);
    QVERIFY(stored);
    QCOMPARE(stored->outputCount(), 2);
    // The stored preset is already repaired. Only values outside a recommended range may remain,
    // as these are advice and not errors.
    for (const PresetIssue &issue : stored->findIssues())
        QVERIFY2(issue.kind == PresetIssue::RecommendedRangeViolation, qPrintable(QString::number(issue.kind)));

    const QString path = project.close();
    QCOMPARE(SqlTest::selectRows(path, QStringLiteral("SELECT name FROM presets;"), {QStringLiteral("name")}),
             QStringList{QStringLiteral("<Unnamed Preset>")});
    // A later start finds the preset and adds none.
    project.open();
    QCOMPARE(project.manager()->presetCount(), 1);
}

void TestPresetManager::defaultPresetByProject_data()
{
    // In these rows, device types with preset type 6500 get one output per channel, and the one
    // without an amplifier gets four. The last two rows have preset types of their own. An output
    // count of -1 means that the count is not checked.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("outputs");
    QTest::newRow("one channel") << 140 << 6500 << 1;
    QTest::newRow("two channels") << 138 << 6500 << 2;
    QTest::newRow("three channels") << 142 << 6500 << 3;
    QTest::newRow("four channels") << 143 << 6500 << 4;
    QTest::newRow("no amplifier") << 154 << 6500 << 4;
    QTest::newRow("WMBR") << 64 << 6401 << -1;
    QTest::newRow("VT3 before its four channels") << 134 << 2000 << -1;
}

void TestPresetManager::defaultPresetByProject()
{
    QFETCH(int, deviceType);
    QFETCH(int, presetType);
    QFETCH(int, outputs);
    ManagerProject project;
    QVERIFY(project.isValid());
    // The type is set straight in the database, so no preset is converted. The new default preset
    // must then come from clearProject() reading the stored type.
    QVERIFY(project.db()->setDeviceTypeId(deviceType));
    ManagerSignals seen(project.manager());

    project.manager()->clearProject();
    // The emptied settings row smudges the project before it is loaded.
    const QStringList events = seen.take();
    // Only the last two signals are compared, since the number of "smudged" signals before them is
    // not fixed here.
    QCOMPARE(events.mid(events.size() - 2), (QStringList{QStringLiteral("loaded"), QStringLiteral("state")}));
    QCOMPARE(project.manager()->presetCount(), 1);
    const DevicePreset *stored = project.list()->presetAt(0);
    QCOMPARE(project.list()->presetName(0), QStringLiteral("<Unnamed Preset>"));
    // The preset in the list and the manager's working copy must both be the new default. The cast
    // gives the two pointers one type for the loop.
    for (const DevicePreset *preset : {stored, static_cast<const DevicePreset *>(project.manager()->workingPreset())}) {
        QCOMPARE(preset->presetTypeId(), presetType);
        if (outputs > 0)
            QCOMPARE(preset->outputCount(), outputs);
    }
    QVERIFY(!project.manager()->isWorkingPresetDirty());
}

void TestPresetManager::sameAddressDoesNothing()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    manager->setWorkingPresetAddr({nullptr, 0});
    // The unsaved 4.0 is the probe: asking again for the same address must not write it to the
    // file, and must not reload the preset either, which would lose it.
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 4.0);
    const QByteArray before = fileRowsDigest(project.path());
    ManagerSignals seen(manager);

    manager->setWorkingPresetAddr({nullptr, 0});
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(fileRowsDigest(project.path()), before);
    QCOMPARE(manager->workingPreset()->value(outputValue(0, "extgain")).toDouble(), 4.0);
}

void TestPresetManager::switchWaitsForDesigns()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    // The second preset has three outputs and the first has two, so the output count below tells
    // which of them is the working preset.
    project.addPreset(QStringLiteral("Second"), 3);
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 5.0);
    ManagerSignals seen(manager);

    // With designs running, the edit cannot be stored, so the switch is only noted: "saving" is
    // signalled, the address stays at row 0, and the stored gain is still the old one.
    project.designs->hold();
    manager->setWorkingPresetAddr({nullptr, 1});
    QCOMPARE(seen.take(), QStringList{QStringLiteral("saving <Unnamed Preset>")});
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QVERIFY(manager->isWritePending());
    QCOMPARE(manager->workingPreset()->outputCount(), 2);
    const QVariant storedGain = project.list()->presetAt(0)->value(outputValue(0, "extgain"));
    QVERIFY(storedGain.toDouble() != 5.0);

    // Releasing the designs completes the whole chain within this call: the preset is written, the
    // address moves, and "saved" comes last, after the work that waited.
    project.designs->release();
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("addr 1"), QStringLiteral("saved")}));
    QVERIFY(!manager->isWritePending());
    QVERIFY(!manager->isWorkingPresetDirty());
    QCOMPARE(manager->workingPreset()->outputCount(), 3);
    // The file is read instead of the list, to show that the edit arrived there and not only in
    // the model's memory.
    QCOMPARE(presetInFile(project.path(), QStringLiteral("<Unnamed Preset>"), project.registry())
                 ->value(outputValue(0, "extgain")).toDouble(),
             5.0);
}

void TestPresetManager::requestsQueueBehindOneWrite()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"));
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(1, "extgain"), 2.5);
    ManagerSignals seen(manager);
    const QString savedPath = project.environment().tmp() + QStringLiteral("/saved.orvp");

    project.designs->hold();
    manager->setWorkingPresetAddr({nullptr, 1});
    // The callbacks write into the same event list as the signals, so the comparison below also
    // fixes their place among them.
    manager->saveProject(
        savedPath, [&seen] { seen.events << QStringLiteral("save ok"); },
        [&seen] { seen.events << QStringLiteral("save failed"); });
    // Each request announces itself with "saving", but both wait for the same write, and the
    // second one's file must not exist yet.
    QCOMPARE(seen.take(),
             (QStringList{QStringLiteral("saving <Unnamed Preset>"), QStringLiteral("saving <Unnamed Preset>")}));
    QVERIFY(!QFile::exists(savedPath));

    // One release serves both requests in the order they came, the switch before the save, and a
    // single "saved" closes them together.
    project.designs->release();
    QCOMPARE(seen.take(),
             (QStringList{QStringLiteral("addr 1"), QStringLiteral("save ok"), QStringLiteral("saved")}));
    // The saved file holds the edit that waited.
    QCOMPARE(presetInFile(savedPath, QStringLiteral("<Unnamed Preset>"), project.registry())
                 ->value(outputValue(1, "extgain")).toDouble(),
             2.5);
    // Nothing waits any more: a second release runs nothing.
    project.designs->release();
    QVERIFY(seen.take().isEmpty());
}

void TestPresetManager::onlyFirstEditSmudges()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"));
    manager->setWorkingPresetAddr({nullptr, 0});
    ManagerSignals seen(manager);

    // No event loop runs between these two edits, so the delayed store cannot make the preset
    // clean in between. The second edit finds it already changed and stays silent.
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 1.0);
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 2.0);
    QCOMPARE(seen.take().count(QStringLiteral("smudged")), 1);

    manager->writeWorkingPresetChangesToDb([] {});
    QVERIFY(!manager->isWorkingPresetDirty());
    // The signals of the write are dropped here, so that the count below covers only the first
    // edit after the preset became clean again.
    seen.take();
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 3.0);
    QCOMPARE(seen.take().count(QStringLiteral("smudged")), 1);
}

void TestPresetManager::editsStoredAfterAPause_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("one edit") << "one";
    // A held spin button: nothing is written while the edits come.
    QTest::newRow("an edit every 300 ms for 1.5 s") << "held";
    QTest::newRow("FIR designs running") << "designs";
    // Stored once it is named, not before.
    QTest::newRow("new preset not named yet") << "new";
}

// The working preset's edits reach its row about a second after the last
// one, through the write a switch makes (the designed FIRs with it), without
// the overlay of a write that waits and without work queued behind it: a
// run that ends abruptly loses at most the last moment's edits.
void TestPresetManager::editsStoredAfterAPause()
{
    QFETCH(QString, kind);
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"));
    manager->setWorkingPresetAddr({nullptr, 1});
    // Designed taps are provided so that the delayed store can be compared with a switch, which
    // also stores the taps and sets the algorithm id.
    project.designs->setTaps(0, {0.25F, 0.5F, 0.25F});
    if (kind == QLatin1String("new")) {
        QVERIFY(project.list()->appendEmptyRow());
        // This selects the freshly appended, unnamed row 2 as a new preset. Until it gets its
        // name, the delayed store must leave the whole file alone.
        manager->setWorkingPresetAddr({nullptr, 2}, true);
    }
    // Reads the gain from the file on every call. -1.0 stands for a row that is absent or cannot
    // be read, and none of the stored gains expected here is negative.
    const auto storedGain = [&project] {
        const std::unique_ptr<DevicePreset> stored =
            presetInFile(project.path(), QStringLiteral("Second"), project.registry());
        return stored ? stored->value(outputValue(0, "extgain")).toDouble() : -1.0;
    };
    const QByteArray fileBefore = fileRowsDigest(project.path());
    const double gainBefore = storedGain();
    ManagerSignals seen(manager);
    QSignalSpy stored(manager, &PresetManager::changeStored);
    if (kind == QLatin1String("designs"))
        project.designs->hold();

    QElapsedTimer sinceLastEdit;
    const int edits = kind == QLatin1String("held") ? 6 : 1;
    // "held" makes six edits with five waits of 300 ms, 1.5 s in all. Each edit has to restart the
    // delay, or a store would come before the last one. The gains run from 2.0 to 7.0, and 1.0 +
    // edits is the last: 7.0 for "held", 2.0 for the single edit.
    for (int i = 1; i <= edits; ++i) {
        if (i > 1)
            QTest::qWait(300);
        QCOMPARE(stored.count(), 0);
        manager->workingPreset()->setValue(outputValue(0, "extgain"), 1.0 + i);
        sinceLastEdit.start();
    }
    QCOMPARE(storedGain(), gainBefore);

    if (kind == QLatin1String("new")) {
        QTest::qWait(PresetManager::storeEditsDelayMs * 3 / 2);
        QCOMPARE(fileRowsDigest(project.path()), fileBefore);
        QCOMPARE(stored.count(), 0);
        return;
    }
    // After one and a half delays the store is due but the designs still run. The edits count as
    // waiting, yet no write is pending, which is the state a user would see.
    if (kind == QLatin1String("designs")) {
        QTest::qWait(PresetManager::storeEditsDelayMs * 3 / 2);
        QCOMPARE(stored.count(), 0);
        QVERIFY(manager->areEditsWaitingToBeStored());
        QVERIFY(!manager->isWritePending());
        project.designs->release();
    }
    QTRY_COMPARE_WITH_TIMEOUT(stored.count(), 1, 3 * PresetManager::storeEditsDelayMs);
    // The clock restarted at the last edit, so a store timed from an earlier edit would show up
    // here as too short a time.
    QVERIFY(sinceLastEdit.elapsed() >= PresetManager::storeEditsDelayMs);
    QCOMPARE(storedGain(), 1.0 + edits);
    QVERIFY(!manager->isWorkingPresetDirty());
    QVERIFY(!manager->areEditsWaitingToBeStored());
    // Stored as a switch stores it: with the designed taps.
    const std::unique_ptr<DevicePreset> inFile =
        presetInFile(project.path(), QStringLiteral("Second"), project.registry());
    // Id 2 and three taps show that the designed filter was stored along with the edit.
    QCOMPARE(inFile->value(algorithmId(0)).toInt(), 2);
    QCOMPARE(storedTaps(inFile.get(), 0).size(), 3);
    // Nothing waited in sight of the user, and only the first edit marked
    // the project.
    QCOMPARE(seen.take(), QStringList{QStringLiteral("smudged")});
    // A further pause shows that storing does not itself count as an edit and start another store.
    QTest::qWait(PresetManager::storeEditsDelayMs * 3 / 2);
    QCOMPARE(stored.count(), 1);
}

// Every change to the stored presets marks the project as changed, so that
// the user is asked before it is replaced; reading a project is no change.
void TestPresetManager::storedPresetChangesSmudge_data()
{
    QTest::addColumn<QString>("change");
    // The column says whether the change smudges at all: 1 stands for one or more signals, 0 for
    // none.
    QTest::addColumn<int>("smudges");
    QTest::newRow("delete") << "delete" << 1;
    QTest::newRow("move") << "move" << 1;
    QTest::newRow("import") << "import" << 1;
    QTest::newRow("import of nothing") << "import nothing" << 0;
    QTest::newRow("repair that writes") << "repair" << 1;
    QTest::newRow("nothing to repair") << "repair nothing" << 0;
    QTest::newRow("conversion to another device type") << "convert" << 1;
    QTest::newRow("load with repairs") << "load" << 0;
    // The measurements and the extra curves are saved with the project.
    QTest::newRow("measurement imported") << "measurement import" << 1;
    QTest::newRow("extra curve imported") << "extra import" << 1;
    QTest::newRow("measurement removed") << "measurement remove" << 1;
    QTest::newRow("extra curve removed") << "extra remove" << 1;
    QTest::newRow("measurement voltage") << "measurement voltage" << 1;
    QTest::newRow("load with measurements") << "load measurements" << 0;
}

void TestPresetManager::storedPresetChangesSmudge()
{
    QFETCH(QString, change);
    QFETCH(int, smudges);
    ManagerProject project;
    PresetManager *manager = project.manager();
    // The presets made so far do not fit the new device type yet. They are repaired below, before
    // the recording starts, so that a later repair or load meets only the damage its own row asks
    // for.
    QVERIFY(project.db()->setDeviceTypeId(143));
    project.addPreset(QStringLiteral("Second"));
    // What the device type set straight in the database leaves to repair.
    manager->tryRepairPresets();
    const QString source = project.environment().tmp() + QStringLiteral("/source.orvp");
    if (change.startsWith(QLatin1String("repair")) || change == QLatin1String("load")) {
        // Names a measurement the project does not hold: repaired when read.
        std::unique_ptr<DevicePreset> broken(project.registry()->createPreset(6500));
        broken->setContext(project.db()->presetContext());
        // The preset is repaired first, so that the missing measurement 40 is the one thing left
        // to repair when it is read.
        Orv::fixPresetIssues(broken.get(), broken->findIssues());
        broken->setValue(outputValue(0, "measurement-id"), 40);
        QVERIFY(project.list()->appendEmptyRow());
        QVERIFY(project.list()->savePresetToNewRow(QStringLiteral("Broken"), broken.get()));
        project.list()->select();
        // For "repair nothing" the damage is repaired now, so the call under test finds nothing to
        // do.
        if (change == QLatin1String("repair nothing"))
            QVERIFY(manager->tryRepairPresets());
    }
    MeasurementListModel *const lists[] = {project.db()->measurementListModel(),
                                           project.db()->extraMeasurementListModel()};
    // Rows whose name starts with "extra" work on the second list, the others on the ordinary
    // measurements, so one code path serves both.
    MeasurementListModel *changedList = lists[change.startsWith(QLatin1String("extra")) ? 1 : 0];
    const auto storeCurve = [](MeasurementListModel *list) {
        const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
        return list->importCurve(QStringLiteral("Woofer"), {MeasurementPeer::delayedResponse(65, 3), sampling});
    };
    int measurementRow = -1;
    // These changes need a curve that already exists. It is stored before the project is saved, so
    // that the source file holds it too, and before the recording starts, so that storing it is
    // not counted.
    if (change.endsWith(QLatin1String("remove")) || change.endsWith(QLatin1String("voltage"))
        || change.endsWith(QLatin1String("measurements"))) {
        measurementRow = storeCurve(changedList);
        QVERIFY(measurementRow >= 0);
    }
    bool saved = false;
    // The designs are complete, so saveProject calls back before it returns and the flag can be
    // checked at once.
    manager->saveProject(source, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    auto sourceDb = DbManager::openReadOnly(project.registry(), source);
    QCOMPARE(sourceDb->fileState(), DbManager::Valid);
    // The recording starts here, after the setup, whose changes smudge the project as well.
    ManagerSignals seen(manager);

    if (change == QLatin1String("delete")) {
        manager->deletePreset(1);
    } else if (change == QLatin1String("move")) {
        manager->swapPresets(0, 1);
    } else if (change == QLatin1String("import")) {
        manager->importPresetsFromDb(sourceDb.get(), {sourceDb->presetList()->presetId(1)});
        QCOMPARE(manager->presetCount(), 3);
    } else if (change == QLatin1String("import nothing")) {
        manager->importPresetsFromDb(sourceDb.get(), {});
    } else if (change.startsWith(QLatin1String("repair"))) {
        // tryRepairPresets() returns whether it repaired something, which must agree with whether
        // the project was marked.
        QCOMPARE(manager->tryRepairPresets(), smudges > 0);
    } else if (change == QLatin1String("convert")) {
        manager->setCurrentDeviceTypeId(149);
    } else if (change == QLatin1String("load")) {
        QVERIFY(manager->loadProject(source));
        // A true result says that presets were repaired during the load, and still no "smudged"
        // may follow: repairs made while loading are not the user's change.
        QVERIFY(manager->finishProjectLoad());
    } else if (change.endsWith(QLatin1String("import"))) {
        QVERIFY(storeCurve(changedList) >= 0);
    } else if (change.endsWith(QLatin1String("remove"))) {
        // Column 0 of a measurement list holds the id, which the removal takes in place of a row.
        changedList->removeMeasurementById(changedList->data(changedList->index(measurementRow, 0)).toInt());
    } else if (change.endsWith(QLatin1String("voltage"))) {
        QVERIFY(changedList->setMeasurementVoltageForId(
            changedList->data(changedList->index(measurementRow, 0)).toInt(), 4.0));
    } else if (change == QLatin1String("load measurements")) {
        QVERIFY(manager->loadProject(source));
        manager->finishProjectLoad();
        // The loaded project must hold the curve under the same id and in the same row, which
        // shows that the measurements came along.
        QCOMPARE(changedList->rowForId(changedList->data(changedList->index(measurementRow, 0)).toInt()),
                 measurementRow);
    }
    QCOMPARE(seen.take().count(QStringLiteral("smudged")) > 0 ? 1 : 0, smudges);
}

void TestPresetManager::deleteAndSwapKeepAddress()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("B"));
    project.addPreset(QStringLiteral("C"));
    manager->setWorkingPresetAddr({nullptr, 1});
    ManagerSignals seen(manager);

    // The rows are the first preset, B and C, with B selected in row 1. Deleting row 0 moves B to
    // row 0, and the swap moves it back to row 1. The address follows the preset each time,
    // without an address signal.
    manager->deletePreset(0);
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QCOMPARE(manager->workingPresetName(), QStringLiteral("B"));
    manager->swapPresets(0, 1);
    QCOMPARE(manager->workingPresetAddr().row, 1);
    QCOMPARE(manager->workingPresetName(), QStringLiteral("B"));
    QCOMPARE(project.list()->presetName(0), QStringLiteral("C"));
    // Both changed the project, neither the working preset.
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("smudged"), QStringLiteral("smudged")}));

    manager->workingPreset()->setValue(outputValue(0, "extgain"), 6.0);
    seen.take();
    // Now the working preset itself goes, with an edit not yet stored. The address becomes empty
    // and the edit is dropped with the row.
    manager->deletePreset(1);
    QCOMPARE(manager->workingPresetAddr(), Orv::PresetAddr());
    QCOMPARE(seen.take(), QStringList{QStringLiteral("smudged")});
    const QByteArray before = fileRowsDigest(project.path());
    project.designs->hold();
    bool ran = false;
    // Without a selected preset there is nothing to write, so the work runs at once even though
    // the designs are held.
    manager->writeWorkingPresetChangesToDb([&ran] { ran = true; });
    QVERIFY(ran);
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(fileRowsDigest(project.path()), before);
}

void TestPresetManager::designedFirsStored()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Three"), 3);
    manager->setWorkingPresetAddr({nullptr, 1});
    DevicePreset *working = manager->workingPreset();
    const FloatVector kept{1.0f, 2.0f, 3.0f};
    working->item(outputValue(1, "fir"))->setValue(floatVectorToVariant(kept));
    // This output keeps its own taps: with algorithm id 1 the designed ones must not replace them,
    // and the id stays 1.
    working->setValue(algorithmId(1), 1);
    // With this input type the designed taps are not stored either. The output keeps what it had,
    // and its algorithm id is 0 in the file.
    working->setValue(outputValue(2, "inputtype"), 16);
    working->item(outputValue(2, "fir"))->setValue(floatVectorToVariant(kept));
    // The last tap differs by output (0.125, 1.125, 2.125), so a filter stored at the wrong output
    // would be noticed.
    for (int output = 0; output < 3; ++output)
        project.designs->setTaps(output, {0.5f, 0.25f, 0.125f + output});

    manager->setWorkingPresetAddr({nullptr, 0});
    const std::unique_ptr<DevicePreset> stored = presetInFile(project.path(), QStringLiteral("Three"), project.registry());
    QVERIFY(stored);
    // The taps are stored in reverse order: designed as 0.5, 0.25, 0.125, they are read back as
    // 0.125, 0.25, 0.5.
    QCOMPARE(storedTaps(stored.get(), 0), (FloatVector{0.125f, 0.25f, 0.5f}));
    QCOMPARE(stored->value(algorithmId(0)).toInt(), 2);
    QCOMPARE(storedTaps(stored.get(), 1), kept);
    QCOMPARE(stored->value(algorithmId(1)).toInt(), 1);
    QCOMPARE(storedTaps(stored.get(), 2), kept);
    QCOMPARE(stored->value(algorithmId(2)).toInt(), 0);
}

void TestPresetManager::quitting()
{
    ManagerProject project;
    project.addPreset(QStringLiteral("Second"));
    QString path = project.close();
    const QByteArray before = fileRowsDigest(path);

    // A clean working preset writes nothing.
    project.open();
    project.manager()->setWorkingPresetAddr({nullptr, 0});
    // Calling the signal directly runs the quit handling at once, without ending the test process
    // itself.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    project.close();
    QCOMPARE(fileRowsDigest(path), before);

    // A changed one is written by the real quit of a process.
    FatalCaseResult result = runFatalCase(QStringLiteral("quit-with-changes"));
    QVERIFY2(!result.crashed, qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("failed write: 0")), qPrintable(result.output));
    // close() drops the manager and the database but keeps the registry, which can still describe
    // presets read from the file.
    const std::unique_ptr<DevicePreset> stored = presetInFile(path, QStringLiteral("<Unnamed Preset>"), project.registry());
    QVERIFY(stored);
    QCOMPARE(stored->value(outputValue(0, "extgain")).toDouble(), 7.5);
    // The edit must have reached only the selected row, so the second preset still has the gain of
    // a newly created one.
    const std::unique_ptr<DevicePreset> defaults(project.registry()->createPreset(6500));
    QCOMPARE(presetInFile(path, QStringLiteral("Second"), project.registry())->value(outputValue(0, "extgain")),
             defaults->value(outputValue(0, "extgain")));

    // One whose write fails while quitting is lost: no box holds up the
    // end (of a session, say), standard error says it, and the manager
    // counts a failed write, which the program's exit code tells.
    QString error;
    // The trigger goes in only now, because the run before had to be able to write.
    SqlTest::runSqlite({path, refuseUpdatesTrigger}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qputenv("SORVANE_QUIT_GAIN", "3");
    result = runFatalCase(QStringLiteral("quit-with-changes"));
    // The variable is removed before the checks, since a failing check returns at once and would
    // leave it set for later child processes.
    qunsetenv("SORVANE_QUIT_GAIN");
    QVERIFY2(!result.crashed, qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("failed write: 1")), qPrintable(result.output));
    QVERIFY2(!result.output.contains(QStringLiteral("box\t")), qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("Sorvane: the working project \"%1\" could not be written: "
                                                   "refused by test. The last change is lost.\n")
                                        .arg(QDir::toNativeSeparators(path))),
             qPrintable(result.output));
    // The refused 3 must not have reached the file, so it still holds the 7.5 of the first run.
    QCOMPARE(presetInFile(path, QStringLiteral("<Unnamed Preset>"), project.registry())
                 ->value(outputValue(0, "extgain"))
                 .toDouble(),
             7.5);
}

void TestPresetManager::failedWriteEndsTheRun_data()
{
    // The rows change one thing at a time: the kind of failure, the moment of the write, the log,
    // or the action that writes. The reason is a phrase for the user with SQLite's own message in
    // brackets, while a trigger's text stands alone.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("inLoop");     // the write is made from the event loop
    QTest::addColumn<bool>("logDropped"); // as by a log file that cannot be written
    QTest::addColumn<QString>("reason");  // in the box and on standard error
    QTest::addColumn<QString>("writer");  // SORVANE_WRITER
    QTest::addColumn<bool>("partRoom");   // "full": room for a part of the action

    const QString refused = QStringLiteral("refused by test");
    const QString full = QStringLiteral("the disk is full (database or disk is full)");
    const QString preset = QStringLiteral("working preset");
    QTest::newRow("refused") << "refused" << true << false << refused << preset << false;
    QTest::newRow("refused before the event loop runs") << "refused" << false << false << refused << preset << false;
    QTest::newRow("refused, the log cannot be written") << "refused" << true << true << refused << preset << false;
    QTest::newRow("disk full") << "full" << true << false << full << preset << false;
    QTest::newRow("busy: another program reads the project")
        << "busy" << true << false << "the file is busy: another program is using it (database is locked)" << preset
        << false;
    QTest::newRow("folder read-only (another user)")
        << "folder read-only" << true << false
        << "the file or its folder is read-only (attempt to write a readonly database)" << preset << false;
    // The user closed the last window: told while still there.
    QTest::newRow("refused when the last window closes") << "refused" << true << false << refused << "last window"
                                                         << false;
    // Storing a measurement is a write of the project like any other.
    QTest::newRow("a measurement refused") << "refused" << true << false << refused << "measurement" << false;
    // The preset list's actions: all of it stored, or nothing, and the list
    // shows what the file holds.
    QTest::newRow("rename refused") << "refused" << true << false << refused << "rename" << false;
    QTest::newRow("device type: its presets refused") << "refused" << true << false << refused << "device type"
                                                      << false;
    QTest::newRow("import: the third preset refused") << "refused" << true << false << refused << "import" << false;
    QTest::newRow("import: no room") << "full" << true << false << full << "import" << false;
    QTest::newRow("import: room for one preset") << "full" << true << false << full << "import" << true;
    QTest::newRow("delete refused") << "refused" << true << false << refused << "delete" << false;
    QTest::newRow("move refused") << "refused" << true << false << refused << "move" << false;
    QTest::newRow("new project: its preset refused") << "refused" << true << false << refused << "new project"
                                                     << false;
}

// A write of the working project that fails ends the run without a crash:
// standard error and a critical box name the file and the database's
// reason and say that the last change is lost, the work behind the write is
// dropped, nothing is written any more, the exit code is 3. The working
// project keeps what it held, and the project the user saved is untouched.
void TestPresetManager::failedWriteEndsTheRun()
{
    QFETCH(QString, failure);
    QFETCH(bool, inLoop);
    QFETCH(bool, logDropped);
    QFETCH(QString, reason);
    QFETCH(QString, writer);
    QFETCH(bool, partRoom);

    const bool otherUser = failure == QLatin1String("folder read-only");
    // Without a second user the folder case cannot be set up, so it is skipped instead of failing.
    if (otherUser && !OtherUser::unavailableReason().isEmpty())
        QSKIP(qPrintable(OtherUser::unavailableReason()));
    ManagerProject project(otherUser ? IsolatedEnvironment::Reach::OtherUsers : IsolatedEnvironment::Reach::ThisUser);
    // Whatever is not one of these three names counts as an action on the list and gets the larger
    // project below. A writer added later falls on that side unless it is named here.
    const bool listAction = !QStringList{QStringLiteral("working preset"), QStringLiteral("last window"),
                                         QStringLiteral("measurement")}
                                 .contains(writer);
    const QString importSource = project.environment().tmp() + QStringLiteral("/Source.orvp");
    // The actions need three presets: rename and delete use row 1, move uses rows 1 and 2, and the
    // import's trigger waits for the one named "Third".
    if (listAction) {
        QVERIFY(project.db()->setDeviceTypeId(143));
        // The import copies the measurement its presets use, with them or
        // not at all.
        DefaultFlatMeasurementListModel *measurements = project.manager()->measurementModel();
        QVERIFY(measurements->insertMeasurement(QStringLiteral("Woofer"), QByteArray(64, 'w'), 0.5, 2.83));
        measurements->refresh();
        // The stored measurements begin at row 1 of this list, so row 1 is the one just inserted.
        const int woofer = measurements->data(measurements->index(1, 0)).toInt();
        project.addPreset(QStringLiteral("Second"), 2, [woofer](DevicePreset *preset) {
            preset->setValue(outputValue(0, "measurement-id"), woofer);
        });
        project.addPreset(QStringLiteral("Third"));
        bool sourceSaved = false;
        project.manager()->saveProject(importSource, [&sourceSaved] { sourceSaved = true; }, [] {});
        QVERIFY(sourceSaved);
    }
    const QString saved = project.environment().tmp() + QStringLiteral("/Saved.orvp");
    bool savedOk = false;
    project.manager()->saveProject(saved, [&savedOk] { savedOk = true; }, [] {});
    QVERIFY(savedOk);
    // This copy stands for the project the user saved earlier. Its bytes are compared at the end,
    // as a failed write of the working project must not touch it.
    const QByteArray savedBytes = MeasurementPeer::fileBytes(saved);
    // The project is closed so that this process holds no connection when the trigger is added and
    // the child starts.
    const QString path = project.close();
    if (failure == QLatin1String("refused")) {
        QString trigger = refuseUpdatesTrigger + refuseMeasurementsTrigger;
        // The default triggers stop neither a DELETE nor an INSERT on presets, so these writers
        // get their own. It replaces both defaults: an import can therefore copy its measurement
        // first, and the unchanged count at the end shows that the copy was taken back.
        if (writer == QLatin1String("delete")) {
            trigger = QStringLiteral("CREATE TRIGGER refuse_deletes BEFORE DELETE ON presets BEGIN SELECT "
                                     "RAISE(ABORT, 'refused by test'); END;");
        } else if (writer == QLatin1String("import") || writer == QLatin1String("new project")) {
            // The import stores two presets before the third is refused.
            trigger = QStringLiteral("CREATE TRIGGER refuse_inserts BEFORE INSERT ON presets %1 BEGIN SELECT "
                                     "RAISE(ABORT, 'refused by test'); END;")
                          .arg(writer == QLatin1String("import") ? QStringLiteral("WHEN NEW.name = 'Third'")
                                                                 : QString());
        }
        QString error;
        SqlTest::runSqlite({path, trigger}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Room for about one and a half of the largest preset.
    int roomPages = 0;
    if (partRoom) {
        const QStringList sizes = SqlTest::selectRows(
            path, QStringLiteral("SELECT max(length(xml)) AS x, (SELECT page_size FROM pragma_page_size) AS p FROM presets;"),
            {QStringLiteral("x"), QStringLiteral("p")});
        QCOMPARE(sizes.size(), 1);
        const QStringList parts = sizes.first().split(QLatin1Char('|'));
        // If the largest preset has 40960 bytes and a page 4096, this gives int(1.5 * 10) + 2 = 17
        // pages: enough for one such preset of 10 pages, not for two.
        roomPages = int(1.5 * parts.at(0).toDouble() / parts.at(1).toDouble()) + 2;
    }
    // The state is taken after the trigger was added and just before the child starts, so a
    // difference later can only come from the child.
    const QByteArray before = fileRowsDigest(path);
    const QString settingsQuery =
        QStringLiteral("SELECT %1 AS v, device_type_id AS t, hex(device_configuration) AS c FROM project_settings;")
            .arg(lateColumn);
    const QStringList settingsColumns{QStringLiteral("v"), QStringLiteral("t"), QStringLiteral("c")};
    const QStringList settingsBefore = SqlTest::selectRows(path, settingsQuery, settingsColumns);
    const QString measurementsQuery = QStringLiteral("SELECT count(*) AS n FROM measurements;");
    const QStringList measurementsBefore = SqlTest::selectRows(path, measurementsQuery, {QStringLiteral("n")});

    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // This makes main() of the started copy run childFailedWrite() instead of the tests.
    variables.insert(QStringLiteral("SORVANE_FATAL_CASE"), QStringLiteral("failed-write"));
    variables.insert(QString::fromLatin1(writeFailureVariable), failure);
    variables.insert(QString::fromLatin1(writerVariable), writer);
    variables.insert(QString::fromLatin1(importSourceVariable), importSource);
    variables.insert(QString::fromLatin1(roomVariable), QString::number(roomPages));
    if (inLoop)
        variables.insert(QString::fromLatin1(writeInLoopVariable), QStringLiteral("1"));
    if (logDropped)
        variables.insert(QString::fromLatin1(dropLogVariable), QStringLiteral("1"));
    child.setProcessEnvironment(variables);
    if (otherUser) {
        uint uid = 0;
        // handOver() gives the environment to the other user and fills in the uid. A text in
        // return says why it could not, and the row is skipped.
        const QString cannot =
            OtherUser::handOver(project.environment().root(), QCoreApplication::applicationFilePath(), &uid);
        if (!cannot.isEmpty())
            QSKIP(qPrintable(cannot));
        OtherUser::startAs(child, uid, QCoreApplication::applicationFilePath(), {});
    } else {
        child.start(QCoreApplication::applicationFilePath(), {});
    }
    // The limit is longer than the child's own 20 s, so a child that hangs can still report itself
    // through its exit code.
    QVERIFY(child.waitForFinished(30000));
    const QString standardError = QString::fromLocal8Bit(child.readAllStandardError());
    const QStringList output = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The child took the folder's write permission away. It is given back before the checks below,
    // as a failing check returns at once and would leave the folder that way.
    if (otherUser)
        QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner);

    // No abort: the run ended with the code of a failed write.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == PresetManager::WriteFailureExitCode, qPrintable(standardError));
    const QString file = QDir::toNativeSeparators(path);
    // Both texts are put in by one arg() call, so a percent sign in the path is not taken for a
    // place to fill.
    const QString line = QStringLiteral("Sorvane: the working project \"%1\" could not be written: %2. The last "
                                        "change is lost; Sorvane ends.")
                             .arg(file, reason);
    // contains() on the list needs a whole line to match, so text before or after the message
    // would fail this check.
    QVERIFY2(standardError.split(QLatin1Char('\n')).contains(line), qPrintable(standardError));
    const QString boxText = QStringLiteral("The working project \"%1\" could not be written: %2.\\n\\nThe last "
                                           "change is lost. Sorvane ends now; the project keeps what it held before "
                                           "that change.")
                                .arg(file, reason);
    // The comparison covers every box the child recorded, so a second box, or a repeated one,
    // fails as well.
    QCOMPARE(output.filter(QStringLiteral("box\t")),
             QStringList{QStringLiteral("box\tProject Not Written\t") + boxText});
    QVERIFY(output.contains(QStringLiteral("continued: 0")));
    QVERIFY(output.contains(QStringLiteral("late write: 0")));
    // The log's own line is missing exactly when the log was dropped, while the message checked
    // above had to arrive in both cases.
    QCOMPARE(standardError.contains(QStringLiteral("Writing to database failed:")), !logDropped);
    QVERIFY(!standardError.contains(QStringLiteral("[Fatal]")));

    // Presets, settings and the number of measurements are all as before, so an action that failed
    // halfway left none of its parts behind.
    QCOMPARE(fileRowsDigest(path), before);
    QCOMPARE(SqlTest::selectRows(path, settingsQuery, settingsColumns), settingsBefore);
    QCOMPARE(SqlTest::selectRows(path, measurementsQuery, {QStringLiteral("n")}), measurementsBefore);
    QCOMPARE(MeasurementPeer::fileBytes(saved), savedBytes);
    // The window shows what the file holds, and nothing marked the project
    // changed.
    const QStringList names = SqlTest::selectRows(path, QStringLiteral("SELECT name FROM presets ORDER BY pos, id;"),
                                                  {QStringLiteral("name")});
    QVERIFY2(output.contains(QStringLiteral("names: ") + names.join(QLatin1Char('|'))), qPrintable(output.join('\n')));
    // The query's second column is the device type, hence index 1 of the joined row.
    const int type = settingsBefore.first().split(QLatin1Char('|')).at(1).toInt();
    QVERIFY2(output.contains(QStringLiteral("type: %1").arg(type)), qPrintable(output.join('\n')));
    // A device type without a description gives null, and there is then no name to compare.
    if (const PresetDescription *description = project.registry()->descriptionForDeviceType(type)) {
        QVERIFY2(output.contains(QStringLiteral("working preset: ") + description->name()),
                 qPrintable(output.join('\n')));
    }
    QVERIFY2(output.contains(QStringLiteral("smudged: 0")), qPrintable(output.join('\n')));
}

void TestPresetManager::importSharesMeasurement()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    DefaultFlatMeasurementListModel *measurements = manager->measurementModel();
    // Each measurement is filled with its own number as the byte, so its content can be recognised
    // after the copy: m3 is 64 bytes of 03.
    for (int i = 1; i <= 7; ++i)
        QVERIFY(measurements->insertMeasurement(QStringLiteral("m%1").arg(i), QByteArray(64, char(i)), 0.5 * i, 2.83));
    measurements->refresh();
    // Looks a measurement up by its name in column 1 and returns the id from column 0, or -1 if
    // there is none. Ids differ between projects, so it is called again after the import.
    auto idOf = [measurements](const QString &name) {
        for (int row = 1; row < measurements->rowCount(); ++row) {
            if (measurements->data(measurements->index(row, 1)).toString() == name)
                return measurements->data(measurements->index(row, 0)).toInt();
        }
        return -1;
    };
    const int m3 = idOf(QStringLiteral("m3"));
    const int m5 = idOf(QStringLiteral("m5"));
    const int m7 = idOf(QStringLiteral("m7"));
    // Returns a change for addPreset() that gives output k the k-th id. The list is copied into
    // the inner function, which is called after this one has returned.
    auto useMeasurements = [](QList<int> ids) {
        return [ids](DevicePreset *preset) {
            for (int output = 0; output < ids.size(); ++output)
                preset->setValue(outputValue(output, "measurement-id"), ids.at(output));
        };
    };
    project.addPreset(QStringLiteral("Uses7"), 2, useMeasurements({m7, 0}));
    project.addPreset(QStringLiteral("Uses3and7"), 2, useMeasurements({m3, m7}));
    project.addPreset(QStringLiteral("Uses5"), 2, useMeasurements({m5, 0}));
    const QString source = project.environment().tmp() + QStringLiteral("/source.orvp");
    bool saved = false;
    manager->saveProject(source, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);

    manager->clearProject();
    // The target already holds a measurement of its own, so the test also shows that the import
    // adds to the list and leaves what was there.
    QVERIFY(measurements->insertMeasurement(QStringLiteral("own"), QByteArray(8, 'x'), 0, 2.83));
    measurements->refresh();
    auto sourceDb = DbManager::openReadOnly(project.registry(), source);
    QCOMPARE(sourceDb->fileState(), DbManager::Valid);
    const PresetListSqlModel *sourceList = sourceDb->presetList();
    // Rows 1 and 2 are "Uses7" and "Uses3and7". The preset that uses m5 is left out, so m5 must
    // not be copied.
    const QSet<int> ids{sourceList->presetId(1), sourceList->presetId(2)};
    ManagerSignals seen(manager);

    manager->importPresetsFromDb(sourceDb.get(), ids);
    QVERIFY(seen.take().contains(QStringLiteral("imported")));
    QCOMPARE(manager->presetCount(), 3);
    QCOMPARE(project.list()->presetName(1), QStringLiteral("Uses7"));
    QCOMPARE(project.list()->presetName(2), QStringLiteral("Uses3and7"));

    const QStringList copied = SqlTest::selectRows(
        project.path(), QStringLiteral("SELECT name, count(*) AS n, hex(spk) AS s FROM measurements GROUP BY name ORDER BY name;"),
        {QStringLiteral("name"), QStringLiteral("n"), QStringLiteral("s")});
    // m7 appears once although two imported presets use it, m5 is absent, and the bytes show that
    // each name still has its own content.
    QCOMPARE(copied, (QStringList{QStringLiteral("m3|1|") + QByteArray(64, char(3)).toHex().toUpper(),
                                  QStringLiteral("m7|1|") + QByteArray(64, char(7)).toHex().toUpper(),
                                  QStringLiteral("own|1|") + QByteArray(8, 'x').toHex().toUpper()}));
    const int newM3 = idOf(QStringLiteral("m3"));
    const int newM7 = idOf(QStringLiteral("m7"));
    QVERIFY(newM7 > 0 && newM3 > 0);
    const DevicePreset *first = project.list()->presetAt(1);
    const DevicePreset *second = project.list()->presetAt(2);
    // The imported presets must name the ids that the copies have in this project, whatever they
    // were in the source.
    QCOMPARE(first->value(outputValue(0, "measurement-id")).toInt(), newM7);
    QCOMPARE(second->value(outputValue(0, "measurement-id")).toInt(), newM3);
    QCOMPARE(second->value(outputValue(1, "measurement-id")).toInt(), newM7);
}

void TestPresetManager::unusedMeasurements()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    DefaultFlatMeasurementListModel *measurements = manager->measurementModel();
    for (int i = 1; i <= 3; ++i)
        QVERIFY(measurements->insertMeasurement(QStringLiteral("m%1").arg(i), QByteArray(16, 'm'), 0, 2.83));
    measurements->refresh();
    // The three measurements were inserted one after the other into a new project, so their ids
    // are first, first + 1 and first + 2.
    const int first = measurements->data(measurements->index(1, 0)).toInt();
    project.addPreset(QStringLiteral("Uses second"), 2,
                      [first](DevicePreset *preset) { preset->setValue(outputValue(1, "measurement-id"), first + 1); });
    manager->setWorkingPresetAddr({nullptr, 0});
    // Now a stored preset uses the second and the unsaved edit the third, which leaves only the
    // first unused. An answer given too early, from the file alone, would also list the third.
    manager->workingPreset()->setValue(outputValue(0, "measurement-id"), first + 2);

    // The working preset's change counts once it is written.
    project.designs->hold();
    QList<QList<int>> answers;
    manager->unusedMeasurementIds([&answers](const QList<int> &ids) { answers.append(ids); });
    QVERIFY(answers.isEmpty());
    project.designs->release();
    QCOMPARE(answers, QList<QList<int>>{QList<int>{first}});
}

void TestPresetManager::deviceTypeSwitch()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    QVERIFY(project.db()->setDeviceTypeId(143));
    project.addPreset(QStringLiteral("Second"));
    const int type = manager->deviceTypeId();
    ManagerSignals seen(manager);
    {
        // The inner block ends this capture before the one below begins, so the counts do not mix.
        LogCapture log;
        // Choosing the type that is already set must neither log a switch nor signal anything.
        manager->setCurrentDeviceTypeId(type);
        QCOMPARE(log.count(QStringLiteral("Switching device type id to")), 0);
        QVERIFY(seen.take().isEmpty());
    }
    QVERIFY(manager->hasSamePresetType(0x91));
    QVERIFY(!manager->hasSamePresetType(134));

    LogCapture log;
    manager->setCurrentDeviceTypeId(134);
    QCOMPARE(seen.take().filter(QStringLiteral("type")), QStringList{QStringLiteral("type 134")});
    // There are two stored presets, and each of them is converted and logged once.
    QCOMPARE(log.count(QStringLiteral("Switching PresetDescription for")), 2);
    QCOMPARE(manager->deviceTypeId(), 134);
    const PresetDescription *vt3 = project.registry()->descriptionForDeviceType(134);
    QCOMPARE(manager->workingPreset()->description(), vt3);
    // The list is read again from the database, so the loop checks what was stored and not what
    // was left in memory.
    project.list()->select();
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(project.list()->presetAt(row)->description(), vt3);
        QCOMPARE(project.list()->presetAt(row)->presetTypeId(), 2000);
    }
}

void TestPresetManager::loadProject()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    // The name set inside the preset differs from the name of its row, so "Marked" shows later
    // which preset's content is loaded.
    project.addPreset(QStringLiteral("Three"), 3,
                      [](DevicePreset *preset) { preset->setName(QStringLiteral("Marked")); });
    manager->setCurrentDeviceTypeId(143);
    const QString file = project.environment().tmp() + QStringLiteral("/other.orvp");
    bool saved = false;
    manager->saveProject(file, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    // The current project gets another type and loses its presets, so that loading the file
    // visibly changes both.
    manager->setCurrentDeviceTypeId(140);
    manager->clearProject();
    manager->setWorkingPresetAddr({nullptr, 0});
    ManagerSignals seen(manager);

    QVERIFY(!manager->loadProject(project.environment().tmp() + QStringLiteral("/absent.orvp")));
    QVERIFY(manager->loadProject(file));
    // Only the successful load signals, and only the new type. The failed attempt before it added
    // nothing to the list.
    QCOMPARE(seen.take(), QStringList{QStringLiteral("type 143")});
    QCOMPARE(manager->presetCount(), 2);
    // The file was saved in good order, so there is nothing to repair and the result is false.
    QVERIFY(!manager->finishProjectLoad());
    // The address was already row 0: only the content is reloaded.
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("loaded"), QStringLiteral("state")}));
    // From row 1 the second load has to move the address back to row 0, so this time an address
    // signal follows the other two.
    manager->setWorkingPresetAddr({nullptr, 1});
    QCOMPARE(manager->workingPreset()->name(), QStringLiteral("Marked"));
    QVERIFY(manager->loadProject(file));
    seen.take();
    manager->finishProjectLoad();
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("loaded"), QStringLiteral("state"), QStringLiteral("addr 0")}));
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QCOMPARE(manager->workingPreset()->name(), project.list()->presetAt(0)->name());
    QVERIFY(manager->workingPreset()->name() != QStringLiteral("Marked"));
}

// Built like SORVANE_GUITEST_MAIN, but serves the child cases first.
int main(int argc, char *argv[])
{
    // The two GuiTest calls stand on either side of the QApplication on purpose: the first does
    // what must come before it exists, the second needs it.
    GuiTest::prepareApplication();
    QApplication app(argc, argv);
    GuiTest::configureApplication();
    // The child cases come after the application is created, because they run its event loop, and
    // before the test object, so that a child never starts the tests.
    const QString childCase = qEnvironmentVariable("SORVANE_FATAL_CASE");
    if (childCase == QLatin1String("quit-with-changes"))
        return childQuitWithChanges();
    if (childCase == QLatin1String("failed-write"))
        return childFailedWrite();
    TestPresetManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_presetmanager.moc"
