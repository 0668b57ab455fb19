// Moving projects between the working project and other files: importing
// project files of every version, saving copies, exporting signed
// device-definition files, and refusing damaged or hostile files without
// touching any file.

#include "commonconstants.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "demodevicesingletontable.h"
#include "devicepreset.h"
#include "measurementlistmodel.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetlistsqlmodel.h"
#include "presetxmlwriter.h"
#include "projectfiles.h"
#include "projectsettings.h"
#include "sqltestsupport.h"
#include "stoppedwriter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace SqlTest;

namespace {

// The select helpers return each row as its values joined with "|", so this order fixes how
// expected rows are written. The export test also compares it with the exported table's own column
// order, with ddd_signature following at the end.
const QStringList settingsColumns{"id", "file_version", "device_type_id", "spl_range_lo", "spl_range_hi",
                                  "group_delay_range_lo", "group_delay_range_hi", "device_configuration",
                                  "model_id", "model_name", "vendor_id"};
// The three flags come in the order setDemoDevice takes them: the template's (true, false, true)
// reads back as "1|Bench|1|0|1".
const QStringList demoColumns{"id", "name", "has_analog2", "has_aes", "has_dante"};

// A file that cannot be opened gives the same empty result as an empty one, so the callers compare
// with content that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held and succeeds only if every byte was accepted. The file is closed
// on return, so another process or SQLite sees it complete. Empty bytes make an empty file and
// count as success.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the independent peer (tests/sql/data/ddd_signature.py) finds in a
// file: the stored and the recomputed signature, in hex.
struct PeerVerdict
{
    // Stays empty when the peer reports no stored signature, which signatureOfProjectFiles expects
    // of files without one.
    QString stored;
    QString computed;
};

// Runs the Python script as a process of its own, so the signature is worked out without any of
// the code under test. If the peer cannot be started, takes longer than a minute or exits with an
// error, its error text is logged and both fields stay empty, which matches no signature computed
// here.
PeerVerdict peerSignature(const QString &path)
{
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The script gets the key text and the constant through its environment from the same test
    // support the tests use, so both sides sign with equal inputs.
    environment.insert(QStringLiteral("PRESET_KEY_TEXT"), QString::fromLatin1(cipherKeyText()));
    environment.insert(QStringLiteral("DDD_SIGNATURE_CONSTANT"), QString::fromLatin1(dddSignatureConstant()));
    peer.setProcessEnvironment(environment);
    peer.start(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral(SORVANE_TEST_DATA_DIR "/ddd_signature.py"), path});
    // waitForFinished also returns false when the interpreter could not be started at all, so that
    // case ends here too.
    if (!peer.waitForFinished(60000) || peer.exitCode() != 0) {
        qWarning() << "peer failed:" << peer.readAllStandardError();
        return {};
    }
    PeerVerdict verdict;
    const QStringList lines = QString::fromLatin1(peer.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The prefixes with their space are 7 and 9 characters long, so mid() leaves just the hex
    // digits. Other lines, such as the empty one after the last newline, are skipped.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("stored ")))
            verdict.stored = line.mid(7);
        else if (line.startsWith(QLatin1String("computed ")))
            verdict.computed = line.mid(9);
    }
    return verdict;
}

} // namespace

// Every test works on its own copy of one template project. initTestCase builds the template once;
// QtTest then calls init before and cleanup after each test and each data row, so no row sees what
// another one changed. m_db is the open working project, and the files that are imported, saved or
// exported mostly lie in filesFolder, where a listing shows exactly what an operation made or
// left.
class TestProjectFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importEveryVersion_data();
    void importEveryVersion();
    void failedImports_data();
    void failedImports();
    void importLeavesAHotJournalAlone();
    void importFromReadOnlyFolder();

    void saveCopiesTheProject();
    void saveReplacesAnExistingFile();
    void saveThroughALink();
    void saveFailingAfterItBeganLeavesNothing();
    void killedSavesLeaveNothingBehind();
    void onlyLeftoversOfTheProjectAreRemoved();

    void exportWritesADeviceDefinition();
    void exportBesideTildeFiles();
    void interruptedExportsLeaveNothingBehind();
    void exportSignsWhatTheFileHolds();
    void failedWrites_data();
    void failedWrites();
    void tamperedDeviceDefinitions_data();
    void tamperedDeviceDefinitions();
    void signatureOfProjectFiles_data();
    void signatureOfProjectFiles();

private:
    QByteArray workingDump();
    // Kept apart from the working project's own file, so that a listing of this folder can be
    // compared with an exact list of names.
    QString filesFolder() const { return m_dir->filePath(QStringLiteral("files")); }
    QString filePath(const QString &name) const { return filesFolder() + QLatin1Char('/') + name; }

    // Must stay declared before m_registry, which is initialised from it: members are initialised
    // in the order of their declaration.
    ProjectTestEnvironment m_environment;
    ORVDeviceConfigRepo *const m_registry = m_environment.registry();
    // Holds the folder that m_templateProject lies in, so it has to live as long as tests are
    // still copying from it.
    std::unique_ptr<DataHome> m_template;
    QString m_templateProject;
    std::unique_ptr<DataHome> m_dir;
    // Declared after m_dir, so on destruction the database is closed before its folder goes.
    // cleanup keeps the same order by hand.
    std::unique_ptr<DbManager> m_db;
};

void TestProjectFiles::initTestCase()
{
    QVERIFY(m_environment.isValid());

    // A project with something in every table, made once; each test starts
    // from a copy of its file.
    m_template = std::make_unique<DataHome>();
    QVERIFY(m_template->isValid());
    m_db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(m_db->fileState(), DbManager::Valid);
    QVERIFY(m_db->setDeviceTypeId(136));
    // The settings, the demo device and the measurements get values that differ from one another,
    // so a value that lands in the wrong column shows. "Hall/Left" also serves failedImports as a
    // mark that the dump really holds the project.
    QVERIFY(m_db->projectSettings()->setValues({{"vendor_id", 9}, {"model_id", 4660}, {"model_name", "Hall/Left"}}));
    QVERIFY(m_db->demoDeviceTable()->setDemoDevice(QStringLiteral("Bench"), true, false, true));
    QVERIFY(m_db->measurementListModel()->insertMeasurement(QStringLiteral("Woofer"), "spk-bytes", 3.5, 4.0));
    QVERIFY(m_db->extraMeasurementListModel()->insertMeasurement(QStringLiteral("Room"), "room", 0.5, 2.83));
    PresetListSqlModel *presets = m_db->presetList();
    // Stored in the order Stage, Foyer, Bar. The swap below exchanges the first and the last, so
    // the order by position becomes Bar, Foyer, Stage while the ids keep the order of insertion.
    // Code that confuses the two orders then fails; init checks for Bar at position 0.
    for (const QString &name : {QStringLiteral("Stage"), QStringLiteral("Foyer"), QStringLiteral("Bar")}) {
        const std::unique_ptr<DevicePreset> preset = cleanPreset(m_registry, m_db->presetContext(), name);
        QVERIFY(presets->appendEmptyRow());
        QVERIFY(presets->savePresetToNewRow(name, preset.get()));
    }
    m_db->refreshTableObjects();
    QVERIFY(presets->swapPositions(0, 2));
    // The path has to be remembered now, because init sets up another DataHome and
    // workingProjectPath() then names a different file.
    m_templateProject = DbManager::workingProjectPath();
    // Closes the database, so that the tests copy a file nobody has open.
    m_db.reset();
}

// The order matters: the new DataHome decides where workingProjectPath() points, the project's
// folder must exist because QFile::copy makes none, and the copy must be in place before the
// project is opened.
void TestProjectFiles::init()
{
    m_dir = std::make_unique<DataHome>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(filesFolder()));
    QVERIFY(QDir().mkpath(QFileInfo(DbManager::workingProjectPath()).absolutePath()));
    // QFile::copy refuses to overwrite, so this also shows that the test's data home held no
    // project yet.
    QVERIFY(QFile::copy(m_templateProject, DbManager::workingProjectPath()));
    m_db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(m_db->fileState(), DbManager::Valid);
    QCOMPARE(m_db->presetList()->presetName(0), QStringLiteral("Bar"));
}

// Qt registers database connections by name for the whole process, so an export connection left
// behind by one test would still be there in the next. The check stands here to cover every test,
// including those that do not look for it themselves.
void TestProjectFiles::cleanup()
{
    m_db.reset();
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ddd_export")));
    m_dir.reset();
}

// Dumps the file by its path instead of asking m_db, so it shows what is stored and not what the
// models currently hold. An error is only logged and the text is returned as it is; failedImports
// therefore checks that the dump has content before relying on comparisons.
QByteArray TestProjectFiles::workingDump()
{
    QString error;
    const QByteArray text = dump(DbManager::workingProjectPath(), &error);
    if (!error.isEmpty())
        qWarning() << error;
    return text;
}

void TestProjectFiles::importEveryVersion_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<QString>("variant");
    // Seven versions, each in its usual form and with reversed columns, make 14 rows; the one
    // without demo devices is the fifteenth. Version -1 is held to the same expectations as
    // version 0.
    for (int version = -1; version <= 5; ++version) {
        QTest::addRow("version %d", version) << version << QString();
        // As another SQLite writer may leave them: the same project.
        QTest::addRow("version %d, columns reordered", version) << version << QStringLiteral("reordered");
    }
    // The table is optional: the default demo row stays.
    QTest::newRow("version 5 without demo devices") << 5 << QStringLiteral("no demo devices");
}

// Makes a project file of the given version, imports it and compares every table of the working
// project with what that version can supply. Data a version does not hold must come out as
// defaults: below 1 the preset positions, below 2 the device configuration, below 3 the
// measurement voltages, below 4 model and vendor, below 5 the demo devices.
void TestProjectFiles::importEveryVersion()
{
    QFETCH(int, fileVersion);
    QFETCH(QString, variant);
    const QString path = filePath(QStringLiteral("project.orvp"));
    QVERIFY(makeFixture(path, fileVersion,
                        variant == QLatin1String("no demo devices") ? QStringLiteral("DROP TABLE demo_devices;")
                                                                     : QString()));
    if (variant == QLatin1String("reordered")) {
        // Proves that the reordering took place. Reversed, the table must begin with what used to
        // be its last column, which is pos, or xml in versions below 1 that have no positions.
        // Without this check the row could pass on an ordinary file.
        QString error;
        QVERIFY2(reverseColumns(path, &error), qPrintable(error));
        QCOMPARE(columnsOf(path, QStringLiteral("presets"), &error).first(),
                 fileVersion < 1 ? QStringLiteral("xml") : QStringLiteral("pos"));
    }
    // Taken after the variant's changes, so that only what the import does to the file can make a
    // difference.
    const QByteArray hashBefore = fileHash(path);
    // The expected content is read from the fixture itself. hex() keeps binary data intact on its
    // way through text output.
    const QStringList storedXml =
        selectRows(path, QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY id;"), {"x"});

    QVERIFY(m_db->readProject(path));
    m_db->refreshTableObjects();

    // The results come in the order of the queries, and value(i) below gives an empty list instead
    // of an assertion when one is missing. The typeof query is there because NULL and an empty
    // string look the same in a joined row.
    const QList<QStringList> found = selectRowSets(DbManager::workingProjectPath(), {
        {"SELECT id, name, pos FROM presets ORDER BY id;", {"id", "name", "pos"}},
        {"SELECT hex(xml) AS x FROM presets ORDER BY id;", {"x"}},
        {"SELECT id, name, hex(spk) AS s, offset_ms, measurement_voltage FROM measurements ORDER BY id;",
         {"id", "name", "s", "offset_ms", "measurement_voltage"}},
        {"SELECT * FROM extra_measurements;", {"id", "name", "offset_ms", "measurement_voltage"}},
        {"SELECT * FROM project_settings;", settingsColumns},
        {"SELECT typeof(device_configuration) AS t FROM project_settings;", {"t"}},
        {"SELECT * FROM demo_devices;", demoColumns},
    });
    // Without stored positions each preset takes its id as position, hence 3 and 7. From version 1
    // on the stored 2 and 1 are kept, which run against the order of the ids.
    QCOMPARE(found.value(0),
             (fileVersion <= 0 ? QStringList{"3|Main|3", "7|Sub|7"} : QStringList{"3|Main|2", "7|Sub|1"}));
    QCOMPARE(found.value(1), storedXml);
    // Files below version 3 hold no voltages, so both rows get 2.83; newer ones keep their own 4
    // and 2.
    QCOMPARE(found.value(2),
             (fileVersion < 3 ? QStringList{"1|Woofer|0102|1.5|2.83", "4|Tweeter|0304|0.25|2.83"}
                              : QStringList{"1|Woofer|0102|1.5|4", "4|Tweeter|0304|0.25|2"}));
    QCOMPARE(found.value(3), QStringList{fileVersion < 3 ? "2|Room|-0.5|2.83" : "2|Room|-0.5|8"});
    // The second field is 5 whatever version came in: the working project keeps its own file
    // version. %1 is the configuration and %2 the model id, model name and vendor id. Version 2,
    // for example, gives "1|5|136|50|110|-1|12|{"bridging_mode": 3}|65535||255", with an empty
    // model name between the last two numbers.
    QCOMPARE(found.value(4),
             QStringList{QStringLiteral("1|5|136|50|110|-1|12|%1|%2")
                             .arg(fileVersion < 2 ? QString() : QStringLiteral("{\"bridging_mode\": 3}"),
                                  fileVersion < 4 ? QStringLiteral("65535||255") : QStringLiteral("17|R506|7"))});
    // Tells a configuration that is missing from one that is an empty text; the row above shows
    // nothing for either.
    QCOMPARE(found.value(5), QStringList{fileVersion < 2 ? "null" : "text"});
    // Demo devices come only from files of version 5; older ones leave the
    // default row.
    const bool demoDevices = fileVersion == 5 && variant != QLatin1String("no demo devices");
    QCOMPARE(found.value(6), QStringList{demoDevices ? "1|Stage|0|1|0" : "1|DEMO|1|1|1"});

    // The objects see the imported project; the file was only read.
    QCOMPARE(m_db->fileState(), DbManager::Valid);
    QCOMPARE(m_db->projectSettings()->modelId(), fileVersion < 4 ? 0xFFFF : 17);
    QCOMPARE(m_db->demoDeviceTable()->get(QStringLiteral("name")).toString(),
             demoDevices ? QStringLiteral("Stage") : QStringLiteral("DEMO"));
    QCOMPARE(m_db->presetList()->rowCount(), 2);
    QVERIFY(m_db->presetList()->allPresetsParsed());
    // One more than the two rows found in the measurements table above: the model's count is not
    // the table's.
    QCOMPARE(m_db->measurementListModel()->rowCount(), 3);
    QCOMPARE(fileHash(path), hashBefore);
    // The exact listing also rules out a journal or any other helper file beside the imported one.
    QCOMPARE(folderEntries(filesFolder()), QStringList{"project.orvp"});
}

// Each row names the reason expected in the log, so a file that is refused for some other cause
// than the one under test still fails the row.
void TestProjectFiles::failedImports_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a text of the logged reason

    QTest::newRow("version 6") << "version 6" << "Attempting to load file of version 6";
    // An exported file has the additional settings column ddd_signature, and it is the settings
    // step that refuses it.
    QTest::newRow("device definition") << "device definition" << "Failed updating project settings:";
    QTest::newRow("settings without a row") << "no settings row" << "Failed to read file version.";
    // Model and vendor columns in a file that claims version 3: what the
    // version does not hold is not dropped on the way.
    QTest::newRow("version 5 lowered to 3") << "lowered" << "Failed updating project settings:";
    QTest::newRow("presets without names") << "no names" << "Failed insert preset:";
    QTest::newRow("no presets table") << "no presets" << "Failed insert preset:";
    QTest::newRow("version 3 without voltages") << "no voltages" << "Failed insert meas:";
    QTest::newRow("truncated") << "truncated" << "Failed attach:";
    QTest::newRow("not a database") << "text" << "Failed attach:";
    // SQLite takes a file of zero bytes for an empty database, so attaching works and the refusal
    // comes only when the version is read.
    QTest::newRow("empty file") << "empty" << "Failed to read file version.";
    QTest::newRow("missing file") << "missing" << "Failed attach:";
    QTest::newRow("a folder") << "folder" << "Failed attach:";
}

// Prepares a damaged or unsuitable file, records the state of everything around it, and expects
// the import to fail for the given reason with that state unchanged. The kind "missing" has no
// branch below: its path is simply never made.
void TestProjectFiles::failedImports()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString path = filePath(QStringLiteral("project.orvp"));
    if (kind == QLatin1String("version 6")) {
        QVERIFY(makeFixture(path, 6));
    } else if (kind == QLatin1String("device definition")) {
        QVERIFY(m_db->exportProject(path));
    } else if (kind == QLatin1String("no settings row")) {
        QVERIFY(makeFixture(path, 5, QStringLiteral("DELETE FROM project_settings;")));
    } else if (kind == QLatin1String("lowered")) {
        QVERIFY(makeFixture(path, 5, QStringLiteral("UPDATE project_settings SET file_version=3;")));
    } else if (kind == QLatin1String("no names")) {
        QVERIFY(makeFixture(path, 5, QStringLiteral("ALTER TABLE presets DROP COLUMN name;")));
    } else if (kind == QLatin1String("no presets")) {
        QVERIFY(makeFixture(path, 4, QStringLiteral("DROP TABLE presets;")));
    } else if (kind == QLatin1String("no voltages")) {
        // The reverse of the lowered file: a version 2 file has no voltages, but by its claim to
        // be version 3 the import looks for them.
        QVERIFY(makeFixture(path, 2, QStringLiteral("UPDATE project_settings SET file_version=3;")));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(makeFixture(path, 5));
        // The database header at the start survives while the pages after the cut are gone, so the
        // file still looks like a database at first sight.
        QVERIFY(QFile::resize(path, 4096));
    } else if (kind == QLatin1String("text")) {
        // 21 bytes repeated 400 times make 8400, far more than SQLite's header of 100 bytes, so
        // the file is refused for its content and not for being too short.
        QVERIFY(writeFile(path, QByteArray("id,name,xml\n3,Main,x\n").repeated(400)));
    } else if (kind == QLatin1String("empty")) {
        QVERIFY(writeFile(path, QByteArray()));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    const QByteArray hashBefore = fileHash(path);
    // The listing matters most for the missing file: SQLite by default creates a database it is
    // asked to open, and such a file would show up here.
    const QStringList entriesBefore = folderEntries(filesFolder());
    const QByteArray dumpBefore = workingDump();
    // Two empty dumps would also compare equal, so this makes sure that the comparison after the
    // import means something.
    QVERIFY(dumpBefore.contains("Hall/Left"));

    // Starts recording only now, so that messages from preparing the file, such as those of the
    // export, cannot pass for the import's reason.
    MessageRecorder log;
    QVERIFY(!m_db->readProject(path));
    // The expected reason may be logged as a warning or as a critical message; both count.
    QStringList logged = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    QVERIFY2(!logged.filter(reason).isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));

    // Nothing changed: not the working project, not the file, not its folder.
    QCOMPARE(workingDump(), dumpBefore);
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(filesFolder()), entriesBefore);
    // Makes the models read the tables again, so the checks below show the stored project and not
    // values kept from before the import.
    m_db->refreshTableObjects();
    QCOMPARE(m_db->projectSettings()->modelName(), QStringLiteral("Hall/Left"));
    QCOMPARE(m_db->demoDeviceTable()->get(QStringLiteral("name")).toString(), QStringLiteral("Bench"));
    QCOMPARE(m_db->presetList()->rowCount(), 3);
    // The working connection has nothing attached any more.
    QSqlQuery attached(m_db->database());
    QVERIFY(attached.exec(QStringLiteral("PRAGMA database_list;")));
    int schemas = 0;
    while (attached.next())
        ++schemas;
    // database_list has one row for each schema of the connection. Only main may remain; a project
    // file still attached after the failure would be a second row.
    QCOMPARE(schemas, 1);
}

void TestProjectFiles::importLeavesAHotJournalAlone()
{
    // A file and the journal of a transaction that was under way, as a crash
    // leaves them: SQLite would roll the journal back into the file on the
    // next write access.
    const QString original = m_dir->filePath(QStringLiteral("original.orvp"));
    // The crashed pair goes into filesFolder and the original stays outside, so the listing at the
    // end has to show just these two files.
    const QString path = filePath(QStringLiteral("crashed.orvp"));
    QVERIFY(makeFixture(original, 5));
    // With a cache of one page SQLite cannot keep the changed pages in memory: it writes them into
    // the file before the commit, after saving the old pages in the journal. The blob of 200000
    // bytes makes sure that there are many such pages. Both files are copied while the transaction
    // is still open, so the copy is a half-changed file with its journal and no process holding a
    // lock on it. That is what SQLite recognises as a hot journal.
    const QString script = QStringLiteral(
        "import shutil, sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('PRAGMA cache_size=1')\n"
        "c.execute('BEGIN')\n"
        "c.execute(\"UPDATE presets SET name='Changed'\")\n"
        "c.execute('INSERT INTO measurements (name, spk, offset_ms) VALUES (?, zeroblob(200000), 0)', ('Big',))\n"
        "shutil.copyfile(sys.argv[1], sys.argv[2])\n"
        "shutil.copyfile(sys.argv[1] + '-journal', sys.argv[2] + '-journal')\n");
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral("-c"), script, original, path});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // An empty journal is not hot; the file would then be read as it is and the test would miss
    // its case.
    QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
    const QByteArray fileBefore = fileHash(path);
    const QByteArray journalBefore = fileHash(path + QStringLiteral("-journal"));
    const QByteArray dumpBefore = workingDump();

    MessageRecorder log;
    QVERIFY(!m_db->readProject(path));
    // Rolling the journal back would write; a read-only attach refuses.
    QVERIFY(!log.messages(QtCriticalMsg).filter(QStringLiteral("Failed attach:")).isEmpty());
    QCOMPARE(fileHash(path), fileBefore);
    QCOMPARE(fileHash(path + QStringLiteral("-journal")), journalBefore);
    // The journal has to stay as well: it is the only means of bringing the half-written file back
    // to its last committed state.
    QCOMPARE(folderEntries(filesFolder()), (QStringList{"crashed.orvp", "crashed.orvp-journal"}));
    QCOMPARE(workingDump(), dumpBefore);
}

// A file from a folder where nothing can be created must still import, so reading may not depend
// on making a journal or a temporary copy beside it.
void TestProjectFiles::importFromReadOnlyFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    const QString path = folder + QStringLiteral("/project.orvp");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(makeFixture(path, 4));
    const QByteArray hashBefore = fileHash(path);
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    // The result is kept and checked only after the folder is writable again. A failing QVERIFY
    // returns at once, and the locked folder could then not be cleared away with the rest of the
    // test's data.
    const bool imported = m_db->readProject(path);
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(imported);
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(folder), QStringList{"project.orvp"});
    m_db->refreshTableObjects();
    QCOMPARE(m_db->projectSettings()->modelName(), QStringLiteral("R506"));
}

void TestProjectFiles::saveCopiesTheProject()
{
    const QString path = filePath(QStringLiteral("saved.orvp"));
    QVERIFY(m_db->backupDb(path));

    QString error;
    // Read with the sqlite tool instead of our own code, and with -readonly, so that the check
    // itself cannot alter the file.
    QCOMPARE(runSqlite({QStringLiteral("-readonly"), path, QStringLiteral("PRAGMA integrity_check;")}, &error),
             QByteArray("ok\n"));
    QCOMPARE(dump(path, &error), workingDump());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(folderEntries(filesFolder()), QStringList{"saved.orvp"});
    // Temporary files are usually made readable for their owner alone. A save that is built beside
    // its destination and then moved into place must not keep those permissions, so reading by
    // others is asked for here.
    QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    // The saved file opens as the project it was.
    const std::unique_ptr<DbManager> saved = DbManager::openReadOnly(m_registry, path);
    QCOMPARE(saved->fileState(), DbManager::Valid);
    QCOMPARE(saved->presetList()->rowCount(), 3);
    QCOMPARE(saved->presetList()->presetName(0), QStringLiteral("Bar"));
}

// Saving over a file replaces its content but keeps its permissions: the file is given 0640
// beforehand and must still have it afterwards, though a new file takes its place.
void TestProjectFiles::saveReplacesAnExistingFile()
{
    const QString path = filePath(QStringLiteral("saved.orvp"));
    QVERIFY(makeFixture(path, 2));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(m_db->backupDb(path));
    QString error;
    QCOMPARE(dump(path, &error), workingDump());
    // Qt's permissions have one hexadecimal digit each for owner, user, group and other. The user
    // digit repeats what the current user may do, so the mask 0x7077 drops it: 0640 is then
    // 0x6040, whoever runs the test.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFileInfo(path).permissions() & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QCOMPARE(folderEntries(filesFolder()), QStringList{"saved.orvp"});
}

// Saving through a symbolic link has to write the file it points to. Moving a finished copy onto
// the link's own name would replace the link and leave the real project old.
void TestProjectFiles::saveThroughALink()
{
    const QString target = filePath(QStringLiteral("real.orvp"));
    const QString link = filePath(QStringLiteral("link.orvp"));
    QVERIFY(makeFixture(target, 5));
    QVERIFY(QFile::link(target, link));
    QVERIFY(m_db->backupDb(link));
    QVERIFY(QFileInfo(link).isSymLink());
    QString error;
    QCOMPARE(dump(target, &error), workingDump());
    QCOMPARE(folderEntries(filesFolder()), (QStringList{"link.orvp", "real.orvp"}));
}

void TestProjectFiles::failedWrites_data()
{
    QTest::addColumn<bool>("save"); // else export
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // Four kinds of bad destination, each for saving and exporting, make eight rows; the ninth
    // below is for the export alone, which inserts the rows into a new file.
    for (const bool save : {true, false}) {
        const char *operation = save ? "save" : "export";
        QTest::addRow("%s: destination is a folder", operation) << save << "folder" << "Failed to open db";
        QTest::addRow("%s: folder missing", operation) << save << "missing folder" << "Failed to open db";
        QTest::addRow("%s: a file in place of the folder", operation) << save << "file as folder" << "Failed to open db";
        QTest::addRow("%s: read-only folder", operation) << save << "read-only" << "Failed to open db";
    }
    QTest::newRow("export: copying fails") << false << "copy fails" << "Failed inserting data:";
}

// Saves or exports to a destination that cannot work, or from a project that cannot be copied, and
// expects false, the given reason in the log, and files, folder and working project as before.
void TestProjectFiles::failedWrites()
{
    QFETCH(bool, save);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString folder = filesFolder();
    QString path = filePath(QStringLiteral("hall.orvp"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("missing folder")) {
        // The folder "absent" is not made here, and the listing at the end shows that the write
        // did not make it either.
        path = filePath(QStringLiteral("absent/hall.orvp"));
    } else if (kind == QLatin1String("file as folder")) {
        QVERIFY(writeFile(filePath(QStringLiteral("blocker")), "x"));
        path = filePath(QStringLiteral("blocker/hall.orvp"));
    } else if (kind == QLatin1String("copy fails")) {
        // The user's earlier export stays as it was.
        QVERIFY(writeFile(path, "earlier export"));
        QString error;
        // Done with the sqlite tool, past m_db. The table then has a sixth column where an
        // exported file has five, so copying its rows fails after the export has begun. The
        // working dump is taken later, so this change belongs to the starting state.
        runSqlite({QStringLiteral("-bail"), DbManager::workingProjectPath(),
                   QStringLiteral("ALTER TABLE demo_devices ADD COLUMN extra INTEGER;")},
                  &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else if (kind == QLatin1String("read-only")) {
        // The existing file itself stays writable; what is refused is making a new file in its
        // folder. The write has to fail on that and not fall back on overwriting the file in
        // place.
        QVERIFY(makeFixture(path, 5));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (QFileInfo(folder).isWritable()) {
            // QSKIP leaves the function, so the folder gets its permissions back first.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("The folder's permissions do not bind this user (root)");
        }
    }
    const QByteArray hashBefore = fileHash(path);
    const QStringList entriesBefore = folderEntries(folder);
    const QByteArray dumpBefore = workingDump();

    MessageRecorder log;
    const bool written = save ? m_db->backupDb(path) : m_db->exportProject(path);
    // Given back before the first check that may return, so that the folder can be removed
    // whatever the outcome. For the other kinds this changes nothing that is compared.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written);
    const QStringList logged = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    QVERIFY2(!logged.filter(reason).isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
    // Nothing made, changed or left behind.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ddd_export")));
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(folder), entriesBefore);
    QCOMPARE(workingDump(), dumpBefore);
}

void TestProjectFiles::saveFailingAfterItBeganLeavesNothing()
{
    // Another program holds the working project locked while the copy is
    // made: the copy fails after its file was made beside the destination.
    const QString path = filePath(QStringLiteral("saved.orvp"));
    QVERIFY(makeFixture(path, 3));
    const QByteArray hashBefore = fileHash(path);
    QProcess locker;
    // The script takes SQLite's exclusive lock, which shuts out readers too, reports it, and holds
    // it until a line arrives on its standard input.
    locker.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.readline()\n"),
                  DbManager::workingProjectPath()});
    // The save may start only once the lock is reported, otherwise it could finish before the lock
    // is taken.
    QVERIFY(locker.waitForReadyRead(30000));
    QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));

    MessageRecorder log;
    QSqlQuery timeout(m_db->database());
    // Makes the connection give up after 50 milliseconds on a locked database, so that the failure
    // comes quickly.
    QVERIFY(timeout.exec(QStringLiteral("PRAGMA busy_timeout=50;")));
    // The result is checked only after the locker has been let go and has ended; a failing check
    // before that would leave the function while the other process still holds the lock.
    const bool saved = m_db->backupDb(path);
    locker.write("\n");
    QVERIFY(locker.waitForFinished(30000));
    QVERIFY(!saved);
    QVERIFY(!log.messages(QtCriticalMsg).filter(QStringLiteral("Failed to copy the project")).isEmpty());
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(filesFolder()), QStringList{"saved.orvp"});
}

// Kills a saving process with SIGKILL in the middle of a copy, which leaves it no chance to tidy
// up. Two things must hold: the destination is a complete project at whatever moment the kill
// comes, and the next save removes the unfinished copy.
void TestProjectFiles::killedSavesLeaveNothingBehind()
{
    // A project big enough that a copy takes a while.
    for (int i = 0; i < 24; ++i) {
        // 24 blobs of 1 MiB each, filled with the letters a to x.
        QVERIFY(m_db->measurementListModel()->insertMeasurement(QStringLiteral("Sweep %1").arg(i),
                                                                QByteArray(1 << 20, char('a' + i)), 0.0, 2.83));
    }
    const QString path = filePath(QStringLiteral("saved.orvp"));
    // Puts a complete project at the destination before the first kill. The children save the same
    // working project, so the expected dump is right whether a child had already replaced the file
    // or not.
    QVERIFY(m_db->backupDb(path));
    const QByteArray expectedDump = workingDump();
    const QStringList onlyTheProject{QStringLiteral("saved.orvp")};
    // A copy under way shows as a hidden file named after the destination. The loop below goes on
    // only while nothing is left over, so an entry of this kind can only come from the current
    // child.
    const auto copyBegun = [this] {
        for (const QString &entry : folderEntries(filesFolder())) {
            if (entry.startsWith(QLatin1String(".saved.orvp.")))
                return true;
        }
        return false;
    };

    // Each round: a child process saves the working project over and over
    // and is killed while a copy is being made.
    QStringList leftovers;
    // A kill may come just after the copy was moved into place, and then nothing is left over. The
    // rounds repeat, at most 20 times, until one kill hits a copy that is still unfinished.
    for (int round = 0; round < 20 && leftovers.isEmpty(); ++round) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child is this same program; the variable makes main() call saveUntilKilled instead
        // of running the tests.
        environment.insert(QStringLiteral("SORVANE_SAVE_LOOP"), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("saving"));
        QDeadlineTimer deadline(60000);
        // Looks every 0.1 milliseconds, because the window between the beginning of a copy and its
        // end is short. The wait also stops if the child ends by itself or a minute has passed.
        while (!copyBegun() && !deadline.hasExpired() && child.state() == QProcess::Running)
            QThread::usleep(100);
        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(60000));
        // Confirms that the child died of the signal and had not ended on its own before.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // Whatever the moment, the project file is a whole project.
        QString error;
        QCOMPARE(runSqlite({QStringLiteral("-readonly"), path, QStringLiteral("PRAGMA integrity_check;")}, &error),
                 QByteArray("ok\n"));
        QCOMPARE(dump(path, &error), expectedDump);
        leftovers = folderEntries(filesFolder());
        leftovers.removeOne(QStringLiteral("saved.orvp"));
    }
    // Without an interrupted copy the rest of the test would have nothing to remove and would
    // prove nothing.
    QVERIFY2(!leftovers.isEmpty(), "no save was cut short while copying");

    // The next save takes away what the killed one left.
    QVERIFY(m_db->backupDb(path));
    QCOMPARE(folderEntries(filesFolder()), onlyTheProject);
    QString error;
    QCOMPARE(dump(path, &error), expectedDump);
}

// A leftover is recognised by its exact name, its kind and its lock. The test surrounds real
// leftovers with near misses of each sort and checks that only the real ones are deleted, since
// the folder belongs to the user.
void TestProjectFiles::onlyLeftoversOfTheProjectAreRemoved()
{
    const QString path = filePath(QStringLiteral("saved.orvp"));
    QVERIFY(m_db->backupDb(path));
    // The pattern is a dot, the project's file name, ".saving-" and six letters or digits, with or
    // without "-journal". The ZZZZZZ journal stands without its copy and must go all the same.
    const QStringList stale{".saved.orvp.saving-a1B2c3", ".saved.orvp.saving-a1B2c3-journal",
                            ".saved.orvp.saving-ZZZZZZ-journal"};
    // Each name misses the pattern in one point: another project, five or seven characters instead
    // of six, a character that is neither letter nor digit, no leading dot, no "saving-", an
    // additional ending, or a capital letter. "running" has seven letters and is too long as well.
    const QStringList others{".other.orvp.saving-a1B2c3",    ".saved.orvp.saving-a1B2c",
                             ".saved.orvp.saving-a1B2c3d",   ".saved.orvp.saving-a1B2c!",
                             "saved.orvp.saving-a1B2c3",     ".saved.orvp.a1B2c3",
                             ".saved.orvp.saving-a1B2c3.bak", ".Saved.orvp.saving-a1B2c3",
                             "saved.orvp-journal",           ".saved.orvp.saving-running"};
    for (const QString &name : stale + others)
        QVERIFY(writeFile(filePath(name), "bytes"));
    // A folder and a link of the pattern are no copies of ours.
    QVERIFY(QDir().mkpath(filePath(QStringLiteral(".saved.orvp.saving-folder"))));
    // "folder", "linked" and "Locked" have six letters each, so these names do fit the pattern;
    // only the kind of entry or the lock protects them.
    QVERIFY(QFile::link(filePath(QStringLiteral(".other.orvp.saving-a1B2c3")),
                        filePath(QStringLiteral(".saved.orvp.saving-linked"))));
    // A save that still runs holds its copy locked (here: another process).
    QVERIFY(writeFile(filePath(QStringLiteral(".saved.orvp.saving-Locked")), "copy"));
    QProcess locker;
    // Takes the lock with flock and keeps it until a line arrives. Waiting for "locked" below
    // makes sure that it is held before anything is removed.
    locker.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys\n"
                                 "f = open(sys.argv[1], 'rb')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "print('locked', flush=True)\n"
                                 "sys.stdin.readline()\n"),
                  filePath(QStringLiteral(".saved.orvp.saving-Locked"))});
    QVERIFY(locker.waitForReadyRead(30000));
    QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));

    // Made from the real listing minus the stale names, so it covers the project, the folder, the
    // link and the locked copy along with the near misses.
    QStringList kept = folderEntries(filesFolder());
    for (const QString &name : stale)
        kept.removeOne(name);
    // Called directly here, without a save, because it returns how many files it removed: 3, the
    // locked one not among them.
    QCOMPARE(ProjectFiles::removeInterruptedSaves(path), stale.size());
    locker.write("\n");
    QVERIFY(locker.waitForFinished(30000));
    QCOMPARE(folderEntries(filesFolder()), kept);
    // The link's target must keep its content too, not just its name.
    QCOMPARE(readAll(filePath(QStringLiteral(".other.orvp.saving-a1B2c3"))), QByteArray("bytes"));

    // Unlocked, the copy of the save that ran goes with the next save.
    QVERIFY(m_db->backupDb(path));
    kept.removeOne(QStringLiteral(".saved.orvp.saving-Locked"));
    QCOMPARE(folderEntries(filesFolder()), kept);
}

// Compares the exported file table by table with the working project, then has its signature
// confirmed in three ways: by the file's own check, by computing it from the working project, and
// by the peer.
void TestProjectFiles::exportWritesADeviceDefinition()
{
    const QString path = filePath(QStringLiteral("hall.ddd"));
    QVERIFY(m_db->exportProject(path));
    QCOMPARE(folderEntries(filesFolder()), QStringList{"hall.ddd"});
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("ddd_export")));

    // Kept in a variable so that the very same query runs on the export and on the working
    // project. The presets must agree in ids, positions and every byte of their content.
    const QPair<QString, QStringList> presets{"SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;",
                                              {"id", "name", "x", "pos"}};
    const QList<QStringList> found = selectRowSets(path, {
        presets,
        {"SELECT * FROM demo_devices;", demoColumns},
        {"SELECT (SELECT count(*) FROM measurements) + (SELECT count(*) FROM extra_measurements) AS n;", {"n"}},
        {"SELECT name FROM pragma_table_info('project_settings');", {"name"}},
        {QStringLiteral("SELECT %1 FROM project_settings;").arg(settingsColumns.join(", ")), settingsColumns},
        {"SELECT typeof(device_configuration) AS c, typeof(ddd_signature) AS t, length(ddd_signature) AS n "
         "FROM project_settings;",
         {"c", "t", "n"}},
        {"PRAGMA integrity_check;", {"integrity_check"}},
    });
    QCOMPARE(found.value(0), selectRowSets(DbManager::workingProjectPath(), {presets}).value(0));
    QCOMPARE(found.value(0).size(), 3);
    QCOMPARE(found.value(1), QStringList{"1|Bench|1|0|1"});
    // The measurement tables exist in the export but stay empty; measurements are not handed on
    // with a device definition.
    QCOMPARE(found.value(2), QStringList{"0"});
    QCOMPARE(found.value(3), settingsColumns + QStringList{"ddd_signature"});
    // Device type, model and vendor are carried over, while the ranges are 0 and the configuration
    // is empty. The next line shows that it is NULL and not an empty text.
    QCOMPARE(found.value(4), QStringList{"1|5|136|0|0|0|0||4660|Hall/Left|9"});
    QCOMPARE(found.value(5), QStringList{"null|blob|28"});
    QCOMPARE(found.value(6), QStringList{"ok"});

    // Checked by us and by the independent peer.
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    QCOMPARE(file->fileState(), DbManager::Valid);
    QVERIFY(file->hasValidDddSignature());
    const QByteArray signature = file->computeDddSignature();
    QCOMPARE(signature.size(), 28);
    // The working project gives the same signature as the file, so it depends on the content that
    // was exported and not on the file around it.
    QCOMPARE(m_db->computeDddSignature(), signature);
    const PeerVerdict peer = peerSignature(path);
    QCOMPARE(peer.stored, QString::fromLatin1(signature.toHex()));
    QCOMPARE(peer.computed, peer.stored);

    // The same project exported again signs the same.
    const QString again = filePath(QStringLiteral("again.ddd"));
    QVERIFY(m_db->exportProject(again));
    // SQLite's hex() writes capital letters and toHex() small ones, hence toUpper(). Equal
    // signatures show that neither the time nor the file's name goes into them.
    QCOMPARE(selectRows(again, QStringLiteral("SELECT hex(ddd_signature) AS s FROM project_settings;"), {"s"}),
             QStringList{QString::fromLatin1(signature.toHex().toUpper())});
}

// A name with a tilde at the end is a common one for backup copies, so the user may have such a
// file beside the export. The export may neither use that name for its own work nor tidy it away.
void TestProjectFiles::exportBesideTildeFiles()
{
    const QString path = filePath(QStringLiteral("a.ddd"));
    QVERIFY(writeFile(path, "old export"));
    QVERIFY(writeFile(path + QLatin1Char('~'), "the user's own"));
    QVERIFY(m_db->exportProject(path));
    QCOMPARE(readAll(path + QLatin1Char('~')), QByteArray("the user's own"));
    QCOMPARE(folderEntries(filesFolder()), (QStringList{"a.ddd", "a.ddd~"}));
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    QVERIFY(file->hasValidDddSignature());
}

void TestProjectFiles::interruptedExportsLeaveNothingBehind()
{
    const QString path = filePath(QStringLiteral("hall.ddd"));
    QVERIFY(m_db->exportProject(path));
    // Builds the expected listing: the names the other process left, of which there may be
    // several, together with the finished export, sorted as folderEntries returns them.
    const auto withExport = [](QStringList names) {
        names << QStringLiteral("hall.ddd");
        names.sort();
        return names;
    };

    // Another process exports to the same file, over and over, and is killed
    // amid an export: what it left goes with the next export.
    {
        StoppedWriter killed(QStringLiteral("SORVANE_EXPORT_LOOP"), path);
        QVERIFY(killed.isReady());
        const QStringList left = killed.stopWhileWriting();
        QVERIFY2(!left.isEmpty(), "no export of the other process was caught under way");
        QVERIFY(killed.kill());
        // After the kill the files are still there, so it is the export below that has to remove
        // them.
        QCOMPARE(folderEntries(filesFolder()), withExport(left));
    }
    QVERIFY(m_db->exportProject(path));
    QCOMPARE(folderEntries(filesFolder()), QStringList{"hall.ddd"});
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    QVERIFY(file->hasValidDddSignature());

    // An export under way in another process keeps what it writes, and ends
    // well.
    StoppedWriter running(QStringLiteral("SORVANE_EXPORT_LOOP"), path);
    QVERIFY(running.isReady());
    // Stopped at a moment when it holds its lock, because the lock is what tells an export under
    // way from the remains of one that was killed.
    const QStringList held = running.stopWhileWriting(StoppedWriter::WhileLocked);
    QVERIFY2(!held.isEmpty(), "no export of the other process was caught under way");
    // Both processes export to the same destination. This export must succeed while the other one
    // stands still, and must leave that one's files in place.
    QVERIFY(m_db->exportProject(path));
    QCOMPARE(folderEntries(filesFolder()), withExport(held));
    running.resume();
    // Its file replaced the destination; the next export under way shows
    // that the child went on (having said whether that one failed).
    QTRY_VERIFY(!folderEntries(filesFolder()).contains(held.first()));
    QVERIFY(!running.stopWhileWriting().isEmpty());
    QVERIFY(running.kill());
    // exportUntilKilled prints a line for every export that fails, so no output means that the
    // interrupted one and those after it succeeded.
    QCOMPARE(running.output(), QByteArray());
}

// The signature has to match the rows that were written to the file. Computed from the list in
// memory it would cover three presets and not fit a file of four.
void TestProjectFiles::exportSignsWhatTheFileHolds()
{
    // A preset stored behind the model's back: the file holds four presets,
    // and its signature covers all of them.
    const QString path = filePath(QStringLiteral("hall.ddd"));
    QString error;
    runSqlite({QStringLiteral("-bail"), DbManager::workingProjectPath(),
               QStringLiteral("INSERT INTO presets (name, xml, pos) SELECT 'Copy', xml, 7 FROM presets LIMIT 1;")},
              &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The model has not been refreshed and still counts three, so it really does lag behind the
    // stored project.
    QCOMPARE(m_db->presetList()->rowCount(), 3);
    QVERIFY(m_db->exportProject(path));
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    QCOMPARE(file->presetList()->rowCount(), 4);
    QVERIFY(file->hasValidDddSignature());
    const PeerVerdict peer = peerSignature(path);
    QCOMPARE(peer.computed, peer.stored);
}

// Each row changes one thing in a finished export and says whether the signature must still hold.
// It covers the presets' names, positions and content, the model id and name, the vendor and the
// device type. Demo devices, plot ranges, configuration and measurements are outside it and may
// change freely.
void TestProjectFiles::tamperedDeviceDefinitions_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("valid");

    QTest::newRow("untouched") << "" << true;
    QTest::newRow("preset renamed") << "UPDATE presets SET name='Bar2' WHERE name='Bar';" << false;
    // Foyer stands in the middle, so adding 10 moves it to the end without touching the other
    // positions.
    QTest::newRow("preset moved") << "UPDATE presets SET pos=pos+10 WHERE name='Foyer';" << false;
    QTest::newRow("preset content") << "UPDATE presets SET xml=(SELECT xml FROM presets WHERE name='Stage') "
                                       "WHERE name='Bar';"
                                    << false;
    QTest::newRow("model id") << "UPDATE project_settings SET model_id=4661;" << false;
    QTest::newRow("model name") << "UPDATE project_settings SET model_name='Hall/Right';" << false;
    QTest::newRow("vendor") << "UPDATE project_settings SET vendor_id=8;" << false;
    QTest::newRow("device type") << "UPDATE project_settings SET device_type_id=137;" << false;
    // 27 of the 28 bytes still agree with the right signature; a matching beginning must not be
    // enough.
    QTest::newRow("signature cut") << "UPDATE project_settings SET ddd_signature=substr(ddd_signature, 1, 27);"
                                   << false;
    QTest::newRow("demo devices") << "UPDATE demo_devices SET name='Other', has_aes=1;" << true;
    QTest::newRow("plot ranges, configuration, measurements")
        << "UPDATE project_settings SET spl_range_lo=40, group_delay_range_hi=30, device_configuration='{}'; "
           "INSERT INTO measurements (name, spk, offset_ms) VALUES ('m', X'00', 0);"
        << true;
}

void TestProjectFiles::tamperedDeviceDefinitions()
{
    QFETCH(QString, change);
    QFETCH(bool, valid);

    const QString path = filePath(QStringLiteral("hall.ddd"));
    QVERIFY(m_db->exportProject(path));
    if (!change.isEmpty()) {
        QString error;
        runSqlite({QStringLiteral("-bail"), path, change}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    // A changed file still opens as a valid project: the file state and the signature are judged
    // separately.
    QCOMPARE(file->fileState(), DbManager::Valid);
    QCOMPARE(file->hasValidDddSignature(), valid);
    // The peer computes what we compute, tampered or not.
    const PeerVerdict peer = peerSignature(path);
    // Both sides sign the content as it is now, so they agree with each other after any change; it
    // is the stored signature that no longer fits. In the cut row the computed value stays the
    // same and the stored one is short.
    QCOMPARE(peer.computed, QString::fromLatin1(file->computeDddSignature().toHex()));
    QCOMPARE(peer.computed == peer.stored, valid);
}

// The three versions lack different columns that the signature is made from: version 3 has no
// vendor columns, and version 0 has no positions either.
void TestProjectFiles::signatureOfProjectFiles_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::newRow("version 5, no signature column") << 5;
    QTest::newRow("version 3, no vendor columns") << 3;
    QTest::newRow("version 0, no positions") << 0;
}

void TestProjectFiles::signatureOfProjectFiles()
{
    QFETCH(int, fileVersion);
    const QString path = filePath(QStringLiteral("project.orvp"));
    QVERIFY(makeFixture(path, fileVersion));
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(m_registry, path);
    // Created after the file is opened, so the count below concerns only the signature check. A
    // missing signature is an ordinary answer, false, and not worth a critical message.
    MessageRecorder log;
    QVERIFY(!file->hasValidDddSignature());
    QCOMPARE(log.count(QtCriticalMsg), 0);
    const PeerVerdict peer = peerSignature(path);
    QCOMPARE(peer.stored, QString());
    // Both sides must also agree on what they put in place of columns that the file does not have.
    QCOMPARE(peer.computed, QString::fromLatin1(file->computeDddSignature().toHex()));
}

namespace {

// The child of killedSavesLeaveNothingBehind: saves the working project to
// the path until it is killed.
// A child that is killed leaves its temporary folders behind: they go into
// the test's own folder, above the destination's, which the test removes.
void keepTemporaryFoldersInTheTestsFolder(const QString &destination)
{
    // For a destination of /t/files/saved.orvp the inner call gives /t/files and the outer one /t.
    // This has to be set before the test environment is made, since Qt reads TMPDIR when it looks
    // for the place for temporary folders.
    qputenv("TMPDIR", QFile::encodeName(QFileInfo(QFileInfo(destination).absolutePath()).absolutePath()));
}

// Works on the same project as the parent, which compares the saved file with its own dump. It
// does not return: the loop ends only when the process is killed, and the results of the saves are
// not looked at because the parent judges the file.
int saveUntilKilled(const QString &path)
{
    keepTemporaryFoldersInTheTestsFolder(path);
    ProjectTestEnvironment environment;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(environment.registry());
    // Printed once the project is open, which tells the parent that saving begins. Output to a
    // pipe is buffered, so without the flush the parent would wait in vain.
    std::printf("saving\n");
    std::fflush(stdout);
    for (;;)
        db->backupDb(path);
}

// The child of interruptedExportsLeaveNothingBehind: exports the working
// project to the path until it is killed.
int exportUntilKilled(const QString &path)
{
    keepTemporaryFoldersInTheTestsFolder(path);
    ProjectTestEnvironment environment;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(environment.registry());
    std::printf("exporting\n");
    std::fflush(stdout);
    for (;;) {
        // Flushed at once, because a process that is killed loses whatever is still in its buffer,
        // and the parent takes silence for success.
        if (!db->exportProject(path)) {
            std::printf("failed\n");
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The variables are set only for the child processes the tests start, and they are looked at
    // before any test is set up, so a child goes straight into its loop and does not run the tests
    // again.
    const QString saveLoop = qEnvironmentVariable("SORVANE_SAVE_LOOP");
    if (!saveLoop.isEmpty()) {
        // Drops the child's log messages: it repeats the same work without end, and what matters
        // to the parent is the line that says it has begun and the files it leaves.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return saveUntilKilled(saveLoop);
    }
    const QString exportLoop = qEnvironmentVariable("SORVANE_EXPORT_LOOP");
    if (!exportLoop.isEmpty()) {
        // Silenced as above. A failed export is still reported, since that line is printed
        // directly and not through Qt's log.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return exportUntilKilled(exportLoop);
    }
    TestProjectFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_projectfiles.moc"
