/*
 * Runs DbManager against project databases in temporary folders and checks what it creates,
 * migrates, refuses, reports and stores. A test builds a fixture with the sqlite3 tool or lets the
 * working project be created, opens it through DbManager, then compares the objects in memory with
 * the rows that the separate tool reads from the file. init() gives a new data folder to a test
 * function and to a data row of one, so no project passes from one to the next. The device
 * registry, the environment variables, the message handler and the connection names are shared by
 * the whole process. A test must therefore have destroyed its DbManager before cleanup() looks for
 * the working connection.
 */
#include "amplifiercharacteristic.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "heldsqlitelock.h"
#include "demodevicesingletontable.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "presetlistsqlmodel.h"
#include "projectfiles.h"
#include "projectsettings.h"
#include "sqltestsupport.h"
#include "writebatchingvfs.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include <sqlite3.h>
#include <sys/resource.h>

using namespace SqlTest;

// QTest::addColumn() and QFETCH carry a FileState inside a QVariant, which needs the type declared
// as a metatype. The macro specialises a Qt template, so it has to stand outside the anonymous
// namespace and ahead of the first data table that uses the type.
Q_DECLARE_METATYPE(DbManager::FileState)

namespace {

// PRAGMA table_info rows "name|type|notnull|default|pk" of the current schema.
QMap<QString, QStringList> currentSchema()
{
    // Both measurement tables must have the same columns, so one list serves them. A column
    // without a default leaves an empty field: "offset_ms|REAL|1||0" is a REAL, NOT NULL, with no
    // default and not part of the primary key.
    const QStringList measurements{"id|INTEGER|0||1", "name|TEXT|1||0", "spk|BLOB|1||0",
                                   "offset_ms|REAL|1||0", "measurement_voltage|REAL|1|2.83|0"};
    // The order inside a list counts too, because schemaOf() returns the columns in table order. A
    // migration that adds the right columns in another order than a new project has them fails the
    // comparison.
    return {
        {"presets", {"id|INTEGER|0||1", "name|TEXT|1||0", "xml|TEXT|1||0", "pos|INTEGER|0||0"}},
        {"measurements", measurements},
        {"extra_measurements", measurements},
        {"project_settings",
         {"id|INTEGER|0||1", "file_version|INTEGER|1||0", "device_type_id|INTEGER|1||0",
          "spl_range_lo|REAL|1||0", "spl_range_hi|REAL|1||0", "group_delay_range_lo|REAL|1||0",
          "group_delay_range_hi|REAL|1||0", "device_configuration|TEXT|0||0",
          "model_id|INTEGER|1|1|0", "model_name|TEXT|1|''|0", "vendor_id|INTEGER|1|255|0"}},
        {"demo_devices",
         {"id|INTEGER|0||1", "name|TEXT|1||0", "has_analog2|INTEGER|1||0", "has_aes|INTEGER|1||0",
          "has_dante|INTEGER|1||0"}},
    };
}

QStringList schemaOf(const QString &path, const QString &table, QString *error)
{
    return rowTexts(queryRows(path, QStringLiteral("PRAGMA table_info(%1);").arg(table), error),
                    {"name", "type", "notnull", "dflt_value", "pk"});
}

// Fills one page of a database file with 0xff, which is no valid b-tree page type, so SQLite
// reports corruption when it reads that page while the rest of the file stays as it was.
bool overwritePage(const QString &path, int page, QString *error)
{
    // The whole file is read, changed in memory and written back at the same length. The size
    // check asks for the complete page: page 3 covers the bytes 8192 to 12287, so the file must
    // have at least 12288 bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    // The size is assumed and not read from the file header, so the arithmetic holds only for
    // fixtures built with pages of 4096 bytes.
    const int pageSize = 4096;
    if (bytes.size() < page * pageSize) {
        *error = QStringLiteral("no page %1").arg(page);
        return false;
    }
    // SQLite counts pages from 1, hence the minus one: page 1, which also holds the file header,
    // starts at offset 0.
    bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, '\xff'));
    // readAll() left the position at the end of the file. Without going back, the changed bytes
    // would be appended and the old page would stay in place.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() before and
// cleanup() after a test function, or after a single row where the function has a matching _data
// slot. Moving a slot can therefore change a result that depends on the process, such as the
// numbers of read-only connections.
class TestDbManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // First: the connection numbers count from the start of the process.
    void readOnlyConnectionNamesCountFromZero();

    void firstStartCreatesTheProject();
    void reopeningKeepsTheProject();
    void migration_data();
    void migration();
    void currentAndNewerFilesAreNotMigrated_data();
    void currentAndNewerFilesAreNotMigrated();
    void failedMigrationKeepsTheOldFile();
    void settingsRowOfTheWorkingProject_data();
    void settingsRowOfTheWorkingProject();
    void unwritableDataFolder();
    void lockedWorkingProject_data();
    void lockedWorkingProject();
    void newFileCutShortIsRemoved();

    void verdicts_data();
    void verdicts();
    void readOnlyInstanceNeverWrites();
    void fileInReadOnlyFolder();
    void outsideSchemaIsNotTrusted();
    void projectFileInfo_data();
    void projectFileInfo();

    void clearTables_data();
    void clearTables();
    void amplifierCharacteristicFollowsSettings();
    void presetContextReadsTheProject();
    void writeScope_data();
    void writeScope();
    void scopeInsideAFailedOneKeepsTheHold();

private:
    // Where the tests expect the working project. It is put together here and not asked of
    // DbManager, so that a wrong path there is noticed.
    QString workingPath() const;

    // Must stay declared before m_registry: members are initialised in this order, and the
    // registry pointer is taken from the finished environment, which also keeps ownership of it.
    ProjectTestEnvironment m_environment;
    ORVDeviceConfigRepo *const m_registry = m_environment.registry();
    // Replaced by init() and emptied by cleanup(). Destroying it deletes the folder with the files
    // a test left there.
    std::unique_ptr<DataHome> m_dir;
};

// A constructor cannot report a test failure, so the validity of the settings folder is checked
// here. When this slot fails, Qt Test runs none of the test functions.
void TestDbManager::initTestCase()
{
    QVERIFY(m_environment.isValid());
}

// Creating the DataHome also points XDG_DATA_HOME at its subfolder, which is why it has to happen
// before a test opens a working project. It also undoes the change that unwritableDataFolder()
// makes to that variable.
void TestDbManager::init()
{
    // Parents that do not exist yet: opening the project makes them.
    m_dir = std::make_unique<DataHome>(QStringLiteral("home/share"));
    QVERIFY(m_dir->isValid());
}

void TestDbManager::cleanup()
{
    // The working project uses one fixed connection name, so an instance that outlived its test
    // would collide with the next one. Locals of the test function are gone by now, which makes a
    // remaining name a sign of a leaked connection.
    QVERIFY(!QSqlDatabase::contains(DbManager::WorkingProjectConnectionName));
    m_dir.reset();
}

// The folder "home/share" is the one init() passes to DataHome, and "TELV/Sorvane" comes from the
// organisation and application names set in ProjectTestEnvironment. A change to either must be
// repeated here.
QString TestDbManager::workingPath() const
{
    return m_dir->filePath(QStringLiteral("home/share/TELV/Sorvane/project"));
}

void TestDbManager::readOnlyConnectionNamesCountFromZero()
{
    // Both instances open the same file and live at the same time, so the second cannot reuse the
    // name of the first and the counter has to move on. The inner block ends them before the names
    // are looked up again.
    const QString path = m_dir->filePath(QStringLiteral("a.orvp"));
    QVERIFY(makeFixture(path, 5));
    {
        const std::unique_ptr<DbManager> first = DbManager::openReadOnly(m_registry, path);
        const std::unique_ptr<DbManager> second = DbManager::openReadOnly(m_registry, path);
        QCOMPARE(first->database().connectionName(), QStringLiteral("readonly_db_0"));
        QCOMPARE(second->database().connectionName(), QStringLiteral("readonly_db_1"));
        QCOMPARE(first->fileState(), DbManager::Valid);
        QCOMPARE(second->fileState(), DbManager::Valid);
    }
    // Destroyed instances leave no connection behind.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("readonly_db_0")));
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("readonly_db_1")));
}

void TestDbManager::firstStartCreatesTheProject()
{
    // Makes sure that the folder is really missing, so that the later checks prove that opening
    // the project created it and did not just find it.
    QVERIFY(!QFileInfo::exists(QFileInfo(workingPath()).absolutePath()));
    {
        // The instance lives only inside this block. Its connection name must be gone afterwards,
        // and the sqlite3 tool then reads what was left in the file, not what an open connection
        // still holds.
        const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
        QCOMPARE(db->database().connectionName(), QStringLiteral("working_project"));
        QCOMPARE(db->databaseName(), workingPath());
        QCOMPARE(DbManager::workingProjectPath(), workingPath());
        // Its writes go through the batching VFS, which names the file it
        // opened as the path.
        sqlite3 *native = ProjectFiles::nativeHandle(db->database());
        // SQLite fills in this pointer with the VFS that the open file uses. Asking the connection
        // itself shows which VFS was really taken, whatever default the process has registered.
        sqlite3_vfs *vfs = nullptr;
        QCOMPARE(sqlite3_file_control(native, "main", SQLITE_FCNTL_VFS_POINTER, &vfs), SQLITE_OK);
        QVERIFY(vfs);
        QCOMPARE(QString::fromLatin1(vfs->zName), WriteBatchingVfs::name());
        QCOMPARE(QString::fromUtf8(sqlite3_db_filename(native, "main")), workingPath());
        QCOMPARE(db->fileState(), DbManager::Valid);
        QCOMPARE(db->fileVersion(), 5);
        QVERIFY(db->projectSettings() && db->demoDeviceTable() && db->measurementListModel()
                && db->extraMeasurementListModel() && db->presetContext());
        QCOMPARE(db->projectSettings()->deviceConfiguration(), QJsonObject());
        QCOMPARE(db->projectSettings()->modelId(), 0);
        // One row although the measurements table is empty: this model adds the flat measurement,
        // which has the id 0, in front of the stored ones. The extra measurements have no such row
        // and start at 0.
        QCOMPARE(db->measurementListModel()->rowCount(), 1);
        QCOMPARE(db->extraMeasurementListModel()->rowCount(), 0);
    }
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("working_project")));

    QString error;
    const QMap<QString, QStringList> schema = currentSchema();
    QCOMPARE(selectRows(workingPath(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;", {"name"}),
             (QStringList{"demo_devices", "extra_measurements", "measurements", "presets", "project_settings"}));
    // The expected schema has an entry for all five tables just listed, so this loop covers the
    // complete file.
    for (auto it = schema.cbegin(); it != schema.cend(); ++it) {
        QCOMPARE(schemaOf(workingPath(), it.key(), &error), it.value());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // The empty fields are device_configuration and model_name. The model id is 0 although the
    // column's default is 1, so the row must be inserted with explicit values. Whole REAL values
    // lose their fraction on the way through JSON and QVariant, which is why 60.0 is compared as
    // "60".
    QCOMPARE(selectRows(workingPath(), "SELECT * FROM project_settings;",
                    {"id", "file_version", "device_type_id", "spl_range_lo", "spl_range_hi",
                     "group_delay_range_lo", "group_delay_range_hi", "device_configuration", "model_id",
                     "model_name", "vendor_id"}),
             QStringList{"1|5|0|60|120|0|10||0||255"});
    // An empty text and NULL look the same in the row above, since valueText() turns NULL into an
    // empty string. The type tells them apart: the column must hold a text.
    QCOMPARE(selectRows(workingPath(), "SELECT typeof(device_configuration) AS t FROM project_settings;", {"t"}),
             QStringList{"text"});
    // A new project gets exactly one demo device, and its values are the ones clearTables() and
    // the migration are expected to arrive at as well.
    QCOMPARE(selectRows(workingPath(), "SELECT * FROM demo_devices;", {"id", "name", "has_analog2", "has_aes", "has_dante"}),
             QStringList{"1|DEMO|1|1|1"});
}

// The first instance must be destroyed before the second opens, as both use the same connection
// name. The values are chosen to differ from those of a new project, so a second creation over the
// old file would show.
void TestDbManager::reopeningKeepsTheProject()
{
    {
        const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
        QVERIFY(db->setDeviceTypeId(64));
        QVERIFY(db->demoDeviceTable()->setDemoDevice(QStringLiteral("Stage"), false, true, false));
    }
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->projectSettings()->deviceTypeId(), 64);
    QCOMPARE(db->demoDeviceTable()->get(QStringLiteral("name")).toString(), QStringLiteral("Stage"));
    QCOMPARE(db->demoDeviceTable()->get(QStringLiteral("has_aes")).toBool(), true);
    // Opening makes sure that a settings row and a demo device exist. The counts show that it adds
    // none when there is one already.
    QCOMPARE(selectRows(workingPath(), "SELECT count(*) AS n FROM project_settings;", {"n"}), QStringList{"1"});
    QCOMPARE(selectRows(workingPath(), "SELECT count(*) AS n FROM demo_devices;", {"n"}), QStringList{"1"});
}

void TestDbManager::migration_data()
{
    QTest::addColumn<int>("fileVersion");
    // Covers the six versions from -1 to 4, all of them older than the current version 5. A new
    // file version needs its predecessor added here and a fixture script of its own.
    for (int version = -1; version <= 4; ++version)
        QTest::addRow("version %d", version) << version;
}

// One body serves all old versions. The expected values branch on the version that introduced a
// column: older files get the default that the migration fills in, newer ones must keep what the
// fixture stored.
void TestDbManager::migration()
{
    QFETCH(int, fileVersion);
    // The fixture is put where the working project belongs before DbManager first looks there, so
    // the open finds an existing file and has to upgrade it.
    QVERIFY(makeFixture(workingPath(), fileVersion));
    MessageRecorder log;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    // The older row is kept, and that is no failure.
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());

    QCOMPARE(db->fileState(), DbManager::Valid);
    QCOMPARE(db->fileVersion(), 5);

    // The sqlite3 tool sees the schema of a new project, data kept.
    QString error;
    const QMap<QString, QStringList> schema = currentSchema();
    for (auto it = schema.cbegin(); it != schema.cend(); ++it) {
        QCOMPARE(schemaOf(workingPath(), it.key(), &error), it.value());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Up to version 0 the expected position is the preset's own id, giving 3|3 and 7|7. Later
    // fixtures bring positions of their own, which must survive: preset 3 at 2 and preset 7 at 1.
    QCOMPARE(selectRows(workingPath(), "SELECT id, pos FROM presets ORDER BY id;", {"id", "pos"}),
             (fileVersion <= 0 ? QStringList{"3|3", "7|7"} : QStringList{"3|2", "7|1"}));
    // Before version 3 there is no stored voltage to keep, so both rows get the column default of
    // 2.83. From version 3 on the stored 4 and 2 must come through unchanged.
    QCOMPARE(selectRows(workingPath(), "SELECT id, measurement_voltage AS v FROM measurements ORDER BY id;", {"id", "v"}),
             (fileVersion < 3 ? QStringList{"1|2.83", "4|2.83"} : QStringList{"1|4", "4|2"}));
    QCOMPARE(selectRows(workingPath(), "SELECT id, measurement_voltage AS v FROM extra_measurements;", {"id", "v"}),
             QStringList{fileVersion < 3 ? "2|2.83" : "2|8"});
    // For version 2 the expected row reads 5|136|{"bridging_mode": 3}|1||255: the configuration
    // was stored, the model and vendor fields are the defaults of the added columns. Version 4
    // gives 17|R506|7 for these three, version 1 an empty configuration as well. A migrated file
    // thus has model id 1, where a newly created project has 0.
    QCOMPARE(selectRows(workingPath(), "SELECT * FROM project_settings;",
                    {"file_version", "device_type_id", "device_configuration", "model_id", "model_name", "vendor_id"}),
             QStringList{QStringLiteral("5|136|%1|%2")
                             .arg(fileVersion < 2 ? QString() : QStringLiteral("{\"bridging_mode\": 3}"),
                                  fileVersion < 4 ? QStringLiteral("1||255") : QStringLiteral("17|R506|7"))});
    QCOMPARE(selectRows(workingPath(), "SELECT * FROM demo_devices;", {"id", "name", "has_analog2", "has_aes", "has_dante"}),
             QStringList{"1|DEMO|1|1|1"});

    // The objects see the migrated file for the rest of the run.
    ProjectSettings *settings = db->projectSettings();
    // The file was opened with the old columns and changed afterwards. The settings object must
    // have looked at the table again, or it would go on treating the new columns as missing.
    QVERIFY(settings->hasVendorColumns());
    QVERIFY(settings->hasDeviceConfiguration());
    QCOMPARE(settings->modelId(), fileVersion < 4 ? 1 : 17);
    QCOMPARE(settings->vendorId(), fileVersion < 4 ? 255 : 7);
    QCOMPARE(db->measurementListModel()->measurementVoltageForId(4), fileVersion < 3 ? 2.83 : 2.0);
    QCOMPARE(db->amplifierCharacteristic()->deviceTypeId(), 136);
    // Device type 136 has four channels, and two in bridging mode 3. The mode is part of the
    // device configuration, which fixtures older than version 2 do not have, so these stay at
    // four.
    QCOMPARE(db->amplifierCharacteristic()->channelCount(), fileVersion < 2 ? 4 : 2);
    // The preset list reads the table again: the new positions order it.
    PresetListSqlModel *presets = db->presetList();
    QVERIFY(presets->hasPositionColumn());
    QCOMPARE(presets->rowCount(), 2);
    // The list is ordered by position, not by id. With the stored positions preset 7 comes first
    // because its position is 1; where the positions were made from the ids, preset 3 leads with
    // position 3.
    QCOMPARE((QList<int>{presets->presetId(0), presets->presetId(1)}),
             (fileVersion <= 0 ? QList<int>{3, 7} : QList<int>{7, 3}));
    QCOMPARE(presets->presetPosition(0), fileVersion <= 0 ? 3 : 1);
    QVERIFY(presets->allPresetsParsed());
}

void TestDbManager::currentAndNewerFilesAreNotMigrated_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<DbManager::FileState>("state");

    QTest::newRow("version 5") << 5 << DbManager::Valid;
    // A file of a later version is judged invalid, but the test below still expects it to be left
    // exactly as it was.
    QTest::newRow("version 6") << 6 << DbManager::Invalid;
}

void TestDbManager::currentAndNewerFilesAreNotMigrated()
{
    QFETCH(int, fileVersion);
    QFETCH(DbManager::FileState, state);

    QVERIFY(makeFixture(workingPath(), fileVersion));
    QString error;
    // Read before the open, so that the comparison is with the fixture itself. For version 6 there
    // is no expected schema in this test program that could be used instead.
    const QMap<QString, QStringList> schemaBefore{{"presets", schemaOf(workingPath(), "presets", &error)},
                                                  {"project_settings", schemaOf(workingPath(), "project_settings", &error)}};
    MessageRecorder log;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(log.count(QtCriticalMsg), 0);
    QCOMPARE(db->fileState(), state);
    QCOMPARE(db->fileVersion(), fileVersion);
    for (auto it = schemaBefore.cbegin(); it != schemaBefore.cend(); ++it)
        QCOMPARE(schemaOf(workingPath(), it.key(), &error), it.value());
    // Model 17, vendor 7 and the device name "Stage" are the fixture's own values. Any default
    // written over them by the open would show up here.
    QCOMPARE(selectRows(workingPath(), "SELECT file_version, model_id, vendor_id FROM project_settings;",
                    {"file_version", "model_id", "vendor_id"}),
             QStringList{QStringLiteral("%1|17|7").arg(fileVersion)});
    // A demo device that exists must not be replaced by the "DEMO" row of a new project.
    QCOMPARE(selectRows(workingPath(), "SELECT name FROM demo_devices;", {"name"}), QStringList{"Stage"});
}

void TestDbManager::failedMigrationKeepsTheOldFile()
{
    // A version-0 file that already has the column of the last step: every
    // step before it succeeds, then the last one fails.
    QVERIFY(makeFixture(workingPath(), 0, "ALTER TABLE project_settings ADD COLUMN vendor_id INTEGER;"));
    // The error string is shared by the three reads below and checked once after them. This works
    // because a failed run sets it and later successful runs do not clear it.
    QString error;
    const QStringList presetsBefore = schemaOf(workingPath(), "presets", &error);
    const QStringList measurementsBefore = schemaOf(workingPath(), "measurements", &error);
    const QStringList settingsBefore = schemaOf(workingPath(), "project_settings", &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    MessageRecorder log;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    // Exactly one message is expected for the whole upgrade, and it has to carry SQLite's own
    // reason, so that the step that failed can be found from the log.
    const QStringList critical = log.messages(QtCriticalMsg).filter(QStringLiteral("File upgrade failed:"));
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.at(0).contains(QLatin1String("duplicate column name: vendor_id")), qPrintable(critical.at(0)));

    // The manager window resets a working project that is not valid.
    QCOMPARE(db->fileState(), DbManager::Invalid);
    // The version must be back at 0 even though the earlier steps had succeeded: the upgrade
    // counts as a whole, and a file left between two versions would fit neither schema.
    QCOMPARE(db->fileVersion(), 0);
    // The device configuration belongs to the steps that were undone. An object that still
    // believed in the column would go on to use one that the file does not have.
    QVERIFY(!db->projectSettings()->hasDeviceConfiguration());

    // Comparing presets and measurements as well as the settings shows that the steps on other
    // tables were taken back too, not only the one that failed.
    QCOMPARE(schemaOf(workingPath(), "presets", &error), presetsBefore);
    QCOMPARE(schemaOf(workingPath(), "measurements", &error), measurementsBefore);
    QCOMPARE(schemaOf(workingPath(), "project_settings", &error), settingsBefore);
    QCOMPARE(selectRows(workingPath(), "SELECT file_version FROM project_settings;", {"file_version"}), QStringList{"0"});
    QCOMPARE(selectRows(workingPath(), "SELECT id, name FROM presets ORDER BY id;", {"id", "name"}),
             (QStringList{"3|Main", "7|Sub"}));
}

void TestDbManager::settingsRowOfTheWorkingProject_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("row"); // "file_version|model_id" afterwards; empty: none
    QTest::addColumn<QString>("critical"); // what the log says; empty: nothing

    // The demo project, a device-definition file, copied in as the working project.
    QTest::newRow("signature column") << 5 << "ALTER TABLE project_settings ADD COLUMN ddd_signature BLOB;" << "5|17"
                                      << QString();
    // The null change makes makeFixture() skip its second run of the tool, so this is the plain
    // fixture.
    QTest::newRow("current row") << 5 << QString() << "5|17" << QString();
    // The row put in for the missing one is that of a new project, hence the model id 0 in place
    // of the fixture's 17.
    QTest::newRow("settings row missing") << 5 << "DELETE FROM project_settings;" << "5|0" << QString();
    // Without the row and without the later columns the insert cannot work:
    // the statement says why.
    QTest::newRow("older settings table without its row")
        << 2 << "DELETE FROM project_settings;" << QString()
        << "Failed inserting project settings: \"table project_settings has no column named model_id";
}

// The new project's settings row goes in by column name; a project that
// has a row keeps it, whatever columns it has.
void TestDbManager::settingsRowOfTheWorkingProject()
{
    QFETCH(int, fileVersion);
    QFETCH(QString, change);
    QFETCH(QString, row);
    QFETCH(QString, critical);

    QVERIFY(makeFixture(workingPath(), fileVersion, change));
    // Has to exist before the open, because the insert is attempted, and its failure logged, while
    // the project is being opened.
    MessageRecorder log;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    // Only messages that mention the project settings are counted. The older file may log other
    // things during its upgrade, which are not the subject here.
    const QStringList inserting = log.messages(QtCriticalMsg).filter(QStringLiteral("project settings"));
    if (critical.isEmpty()) {
        QCOMPARE(inserting, QStringList());
    } else {
        QCOMPARE(inserting.size(), 1);
        // Compared as a beginning only, since the text in the data table stops inside the SQLite
        // message and more may follow it.
        QVERIFY2(inserting.first().startsWith(critical), qPrintable(inserting.first()));
    }
    // An empty expectation means no row at all, which is different from a row with empty fields:
    // that one would come back as the text "|".
    QCOMPARE(selectRows(workingPath(), "SELECT file_version, model_id FROM project_settings;",
                        {"file_version", "model_id"}),
             row.isEmpty() ? QStringList() : QStringList{row});
}

void TestDbManager::unwritableDataFolder()
{
    // A regular file where the data folder's parent should be: no folder and
    // no database can be made there, whoever runs the test.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Overrides what init() has set, for this test only; the next init() sets the variable again.
    // The path leads through a regular file, so creating the folder fails for the superuser as
    // well, whom permissions alone would not stop.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + QStringLiteral("/share")));

    MessageRecorder log;
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->fileState(), DbManager::NotOpen);
    // The static check must give the same answer for a connection that never opened, without
    // treating it as a damaged file.
    QCOMPARE(DbManager::verifyApplicationDatabase(db->database()), DbManager::NotOpen);
    // A working project keeps its settings object even when nothing could be opened, and reads 0
    // as the device type. Read-only instances differ: verdicts() expects null objects there when
    // the file cannot be used.
    QVERIFY(db->projectSettings());
    QCOMPARE(db->projectDeviceTypeId(), 0);
    QVERIFY(log.count(QtCriticalMsg) >= 1);
    QVERIFY(QFileInfo(blocker).isFile());
    // Not the file's fault: the caller learns why, and that there was none.
    QCOMPARE(db->accessProblem(), DbManager::AccessProblem::Refused);
    QCOMPARE(db->accessError(), QStringLiteral("Not a directory"));
    QVERIFY(db->isNewFile());
}

void TestDbManager::lockedWorkingProject_data()
{
    // Byte arrays, because the lock helper takes plain C strings. An empty write is turned into a
    // null pointer by the test, meaning that the lock holder changes nothing.
    QTest::addColumn<QByteArray>("begin");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<int>("stopAfterMs"); // the caller ends the wait; -1: never

    QTest::newRow("exclusive lock") << QByteArray("BEGIN EXCLUSIVE;") << QByteArray() << -1;
    // Others may read, but the open's own writes (the migration) would wait.
    QTest::newRow("write under way")
        << QByteArray("BEGIN IMMEDIATE;") << QByteArray("UPDATE presets SET name = 'Elsewhere';") << -1;
    // The limit of 300 ms has to stay below DbManager::workingProjectLockWaitMs, otherwise the
    // built-in wait would end first and the callback would prove nothing.
    QTest::newRow("exclusive lock, wait ended by the caller") << QByteArray("BEGIN EXCLUSIVE;") << QByteArray() << 300;
}

// Another program holds the working project: the open waits a little, then
// reports the lock, having read, migrated and written nothing. The file is
// no corrupted project: once the lock is gone it opens as it is.
void TestDbManager::lockedWorkingProject()
{
    QFETCH(QByteArray, begin);
    QFETCH(QByteArray, write);
    QFETCH(int, stopAfterMs);

    // An older version: a version read taken for 0 would migrate it.
    QVERIFY(makeFixture(workingPath(), 2));
    // Content and folder listing are taken before the lock exists. Journal files that belong to
    // the lock holder therefore do not count as part of the expected state.
    const QByteArray before = fileHash(workingPath());
    const QStringList beside = folderEntries(QFileInfo(workingPath()).absolutePath());
    HeldSqliteLock lock(workingPath(), begin.constData(), write.isEmpty() ? nullptr : write.constData());
    QVERIFY2(lock.isHeld(), qPrintable(lock.error()));

    QElapsedTimer clock;
    clock.start();
    // Stays empty for the rows with -1, so that the open uses its own waiting time. The lambda
    // refers to the clock above, which must live until the open has returned.
    std::function<bool()> stop;
    if (stopAfterMs >= 0)
        stop = [&clock, stopAfterMs] { return clock.elapsed() >= stopAfterMs; };
    MessageRecorder log;
    std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry, stop);
    const qint64 waited = clock.elapsed();

    QCOMPARE(db->accessProblem(), DbManager::AccessProblem::Locked);
    QCOMPARE(db->accessError(), QStringLiteral("database is locked"));
    QVERIFY(!db->isNewFile());
    QCOMPARE(db->fileState(), DbManager::NotOpen);
    // The wait must last at least as long as asked for and may go over by less than 1500 ms. With
    // the caller's limit of 300 ms, results from 300 to 1799 ms pass; the margin is for slow
    // machines.
    const int expectedWait = stopAfterMs >= 0 ? stopAfterMs : DbManager::workingProjectLockWaitMs;
    QVERIFY2(waited >= expectedWait && waited < expectedWait + 1500, qPrintable(QString::number(waited)));
    // Looks for the message of an upgrade that was started. Under the write lock the file can
    // still be read, so finding an old version must not lead to a migration attempt that cannot
    // finish.
    QCOMPARE(log.messages(QtDebugMsg).filter(QStringLiteral("Migrating")), QStringList());
    // Destroyed before the second open, which uses the same connection name.
    db.reset();

    lock.release();
    // The holder's update was not committed, so the file must be byte for byte as before once the
    // lock is gone. The listing shows that neither side left a journal behind.
    QCOMPARE(fileHash(workingPath()), before);
    QCOMPARE(folderEntries(QFileInfo(workingPath()).absolutePath()), beside);
    // The same path now opens normally and is upgraded from 2 to 5. The preset names prove that
    // "Elsewhere" was never stored.
    db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->accessProblem(), DbManager::AccessProblem::None);
    QCOMPARE(db->fileState(), DbManager::Valid);
    QCOMPARE(db->fileVersion(), 5);
    QCOMPARE(selectRows(workingPath(), "SELECT name FROM presets ORDER BY id;", {"name"}), (QStringList{"Main", "Sub"}));
}

// A first start whose writes the system refuses part way (here a file size
// limit, as a full disk would): the half-made project goes, with the
// system's reason, and the next start makes it whole.
void TestDbManager::newFileCutShortIsRemoved()
{
    const QString folder = QFileInfo(workingPath()).absolutePath();
    // The old limit is kept so that it can be put back. Only the soft limit is lowered below: a
    // lowered hard limit could not be raised again by an ordinary user.
    struct rlimit previous = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit small = previous;
    small.rlim_cur = 8192; // the first table fits, the second does not
    // Going over the file size limit raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored, the write fails with EFBIG instead, and that error reaches SQLite and
    // DbManager.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit applies to the whole process, so only the open itself runs under it. The lambda
    // keeps the message recorder inside that stretch too, and no check that could return early
    // stands between here and the restoring of the limit.
    std::unique_ptr<DbManager> db = [this] {
        MessageRecorder log;
        return DbManager::openWorkingProject(m_registry);
    }();
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(db->accessProblem(), DbManager::AccessProblem::Refused);
    QVERIFY(db->isNewFile());
    QVERIFY2(db->accessError().contains(QStringLiteral("File too large")), qPrintable(db->accessError()));
    QCOMPARE(db->fileState(), DbManager::NotOpen);
    // No database and no journal may be left. A remaining fragment would be taken for an existing,
    // damaged project at the next start.
    QCOMPARE(folderEntries(folder), QStringList());
    db.reset();

    db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->fileState(), DbManager::Valid);
    QCOMPARE(db->accessProblem(), DbManager::AccessProblem::None);
    // New once more, because the first attempt removed its file. Had anything stayed, the second
    // open would have found an existing project.
    QVERIFY(db->isNewFile());
}

void TestDbManager::verdicts_data()
{
    // The kind selects how verdicts() makes the file; version and change matter only to the kinds
    // that start from a fixture. The state is what openReadOnly() must report.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<QString>("change");
    QTest::addColumn<DbManager::FileState>("state");

    QTest::newRow("version 5") << "fixture" << 5 << "" << DbManager::Valid;
    QTest::newRow("version 0") << "fixture" << 0 << "" << DbManager::Valid;
    QTest::newRow("version -1") << "fixture" << -1 << "" << DbManager::VersionMinusOne;
    QTest::newRow("version 6") << "fixture" << 6 << "" << DbManager::Invalid;
    QTest::newRow("version -2") << "fixture" << 5 << "UPDATE project_settings SET file_version=-2;"
                                << DbManager::Invalid;
    // Missing tables are judged by what a project cannot do without: presets and
    // extra_measurements are required, while a version 5 file without demo_devices further down is
    // still valid.
    QTest::newRow("no extra_measurements") << "fixture" << 5 << "DROP TABLE extra_measurements;" << DbManager::Invalid;
    QTest::newRow("no presets") << "fixture" << 3 << "DROP TABLE presets;" << DbManager::Invalid;
    QTest::newRow("presets without ids") << "fixture" << 5 << "ALTER TABLE presets RENAME COLUMN id TO ident;"
                                         << DbManager::Invalid;
    QTest::newRow("presets without xml") << "fixture" << 5 << "ALTER TABLE presets DROP COLUMN xml;"
                                         << DbManager::Invalid;
    // Rebuilds presets without a primary key, which lets ids repeat or be missing. The placeholder
    // is what goes into the id column: "3" gives both presets the id 3, "NULL" gives them none,
    // and "id" copies the old ones. The last is valid, so it is the values that count and not the
    // missing key.
    const QString sharedIds = QStringLiteral(
        "CREATE TABLE shared (id INTEGER, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER);"
        "INSERT INTO shared SELECT %1, name, xml, pos FROM presets; DROP TABLE presets;"
        "ALTER TABLE shared RENAME TO presets;");
    QTest::newRow("presets sharing an id") << "fixture" << 5 << sharedIds.arg(QStringLiteral("3")) << DbManager::Invalid;
    QTest::newRow("presets without an id") << "fixture" << 5 << sharedIds.arg(QStringLiteral("NULL"))
                                           << DbManager::Invalid;
    QTest::newRow("presets ids copied") << "fixture" << 5 << sharedIds.arg(QStringLiteral("id")) << DbManager::Valid;
    QTest::newRow("no demo_devices") << "fixture" << 5 << "DROP TABLE demo_devices;" << DbManager::Valid;
    // The table itself is sound here, only the text of one preset cannot be read. This has a state
    // of its own, so that such a file can be told from one with a wrong schema.
    QTest::newRow("a preset that does not read") << "fixture" << 5 << "UPDATE presets SET xml='broken' WHERE id=7;"
                                                 << DbManager::PresetsUnreadable;
    QTest::newRow("version -1, a preset that does not read")
        << "fixture" << -1 << "UPDATE presets SET xml=X'00' WHERE id=3;" << DbManager::PresetsUnreadable;
    // Without its settings row a file has no version to be read by.
    QTest::newRow("settings without a row") << "fixture" << 5 << "DELETE FROM project_settings;" << DbManager::Invalid;
    // Tables are read by column name: another order is the same project,
    // a missing column or one of a later version than the file's is not.
    QTest::newRow("columns reordered") << "reordered" << 5 << "" << DbManager::Valid;
    QTest::newRow("version 0, columns reordered") << "reordered" << 0 << "" << DbManager::Valid;
    // The version number and the columns have to agree in both directions. Lowering the number
    // leaves columns that the claimed version does not know; raising it, as in the row from 2 to
    // 3, claims columns that are not there.
    QTest::newRow("version 5 lowered to 3") << "fixture" << 5 << "UPDATE project_settings SET file_version=3;"
                                            << DbManager::Invalid;
    QTest::newRow("version 1 lowered to 0") << "fixture" << 1 << "UPDATE project_settings SET file_version=0;"
                                            << DbManager::Invalid;
    QTest::newRow("version 4 lowered to -1") << "fixture" << 4 << "UPDATE project_settings SET file_version=-1;"
                                             << DbManager::Invalid;
    QTest::newRow("version 2 raised to 3, no voltages")
        << "fixture" << 2 << "UPDATE project_settings SET file_version=3;" << DbManager::Invalid;
    QTest::newRow("measurements without offsets") << "fixture" << 5
                                                  << "ALTER TABLE measurements DROP COLUMN offset_ms;"
                                                  << DbManager::Invalid;
    QTest::newRow("settings without vendor") << "fixture" << 5 << "ALTER TABLE project_settings DROP COLUMN vendor_id;"
                                             << DbManager::Invalid;
    QTest::newRow("demo devices without has_dante") << "fixture" << 5
                                                    << "ALTER TABLE demo_devices DROP COLUMN has_dante;"
                                                    << DbManager::Invalid;
    // The table belongs to version 5, so in a version 4 file its missing columns do not matter. In
    // a version 5 file the table may be absent, but if present it must be complete, as the row
    // before this one shows.
    QTest::newRow("version 4 with a demo devices table")
        << "fixture" << 4 << "CREATE TABLE demo_devices (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
        << DbManager::Valid;
    // From here on the files are broken below the level of SQL. A file that can be opened but not
    // read as a project is invalid; where there is no file to open, as with a missing one or a
    // folder, the state is NotOpen.
    QTest::newRow("settings page damaged") << "damaged settings" << 5 << "" << DbManager::Invalid;
    QTest::newRow("empty file") << "empty" << 0 << "" << DbManager::Invalid;
    QTest::newRow("truncated to one page") << "truncated" << 5 << "" << DbManager::Invalid;
    QTest::newRow("truncated header") << "truncated header" << 5 << "" << DbManager::Invalid;
    QTest::newRow("not a database") << "text" << 0 << "" << DbManager::Invalid;
    QTest::newRow("missing file") << "missing" << 0 << "" << DbManager::NotOpen;
    QTest::newRow("a folder") << "folder" << 0 << "" << DbManager::NotOpen;
}

void TestDbManager::verdicts()
{
    QFETCH(QString, kind);
    QFETCH(int, fileVersion);
    QFETCH(QString, change);
    QFETCH(DbManager::FileState, state);

    // A folder of its own, so that the listing before and after contains nothing but the checked
    // file and whatever the open might leave beside it.
    const QString folder = m_dir->filePath(QStringLiteral("files"));
    const QString path = folder + QStringLiteral("/checked.orvp");
    QVERIFY(QDir().mkpath(folder));
    QString error;
    if (kind == QLatin1String("fixture")) {
        QVERIFY(makeFixture(path, fileVersion, change));
    } else if (kind == QLatin1String("reordered")) {
        QVERIFY(makeFixture(path, fileVersion));
        QVERIFY2(reverseColumns(path, &error), qPrintable(error));
    } else if (kind == QLatin1String("damaged settings")) {
        QVERIFY(makeFixture(path, fileVersion));
        // The root page is where SQLite starts reading the table. Asking the file for it keeps the
        // test independent of how the fixture script happens to lay out its pages.
        const QStringList root = selectRows(path, "SELECT rootpage FROM sqlite_master WHERE name='project_settings';", {"rootpage"});
        QCOMPARE(root.size(), 1);
        QVERIFY2(overwritePage(path, root.at(0).toInt(), &error), qPrintable(error));
    } else if (kind.startsWith(QLatin1String("truncated"))) {
        QVERIFY(makeFixture(path, fileVersion));
        // 4096 bytes keep the first page with the schema but lose the tables it points to. 60
        // bytes cut into the file header, which is 100 bytes long in SQLite's format.
        QVERIFY(QFile::resize(path, kind == QLatin1String("truncated") ? 4096 : 60));
    } else if (kind == QLatin1String("empty") || kind == QLatin1String("text")) {
        // The file is closed, and its buffered text written out, when this block ends, so the hash
        // below already sees the final content. For the kind "empty" opening it is enough to
        // create it. The kind "missing" has no branch, so nothing is made.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write(QByteArray("name,spk\nWoofer,0102\n").repeated(300));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }
    // A missing file and a folder cannot be read and give an empty hash both times. For these two
    // the folder listing is what shows that nothing was created.
    const QByteArray hashBefore = fileHash(path);
    const QStringList entriesBefore = folderEntries(folder);

    {
        MessageRecorder log;
        const std::unique_ptr<DbManager> db = DbManager::openReadOnly(m_registry, path);
        QCOMPARE(db->fileState(), state);
        // Only the preset list knows of unreadable presets.
        const DbManager::FileState verified = state != DbManager::PresetsUnreadable
            ? state
            : fileVersion == -1 ? DbManager::VersionMinusOne : DbManager::Valid;
        // The static check looks at the tables and not at the preset texts. For the version -1
        // file with a broken preset the instance reports PresetsUnreadable while this check still
        // answers VersionMinusOne. A file that did not open is left out.
        if (state != DbManager::NotOpen)
            QCOMPARE(DbManager::verifyApplicationDatabase(db->database()), verified);
        // The objects exist only when the schema could be accepted. A file with unreadable presets
        // passes that test, so it has its objects as well, and callers must expect null for an
        // invalid or unopened file.
        const bool usable = verified == DbManager::Valid || verified == DbManager::VersionMinusOne;
        QCOMPARE(db->projectSettings() != nullptr, usable);
        QCOMPARE(db->measurementListModel() != nullptr, usable);
        QCOMPARE(db->presetList() != nullptr, usable);
        // Both presets are counted even when one of them does not read: a broken preset stays in
        // the list and is not dropped.
        if (usable)
            QCOMPARE(db->presetList()->rowCount(), 2);
        if (usable)
            QCOMPARE(db->projectDeviceTypeId(), 136);
    }
    // Looked at, never touched: no byte changed, no file made or left behind.
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(folder), entriesBefore);
}

void TestDbManager::readOnlyInstanceNeverWrites()
{
    const QString path = m_dir->filePath(QStringLiteral("project.orvp"));
    QVERIFY(makeFixture(path, 5));
    const QByteArray hashBefore = fileHash(path);
    {
        // Keeps the expected error messages out of the test output and makes them countable at the
        // same time.
        MessageRecorder log;
        const std::unique_ptr<DbManager> db = DbManager::openReadOnly(m_registry, path);
        QCOMPARE(db->fileState(), DbManager::Valid);
        QVERIFY(!db->setDeviceTypeId(64));
        QVERIFY(!db->demoDeviceTable()->setDemoDevice(QStringLiteral("X"), true, true, true));
        // The result of this call shows only in the log and in the unchanged file, which is why
        // the messages are counted below and the hash is compared at the end.
        db->clearTables();
        QCOMPARE(db->measurementListModel()->insertMeasurement(QStringLiteral("m"), "x", 0, 1), false);
        QVERIFY(log.count(QtCriticalMsg) >= 3);
        // The refused change to 64 must not remain in the settings object either; it still gives
        // the fixture's 136.
        QCOMPARE(db->projectSettings()->deviceTypeId(), 136);
    }
    QCOMPARE(fileHash(path), hashBefore);
}

void TestDbManager::fileInReadOnlyFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    const QString path = folder + QStringLiteral("/project.orvp");
    QVERIFY(makeFixture(path, 4));
    const QByteArray hashBefore = fileHash(path);
    // Without write permission SQLite can create no journal or other helper file beside the
    // database. Read and search permission stay, because the file has to be found through the
    // folder, also by the next call.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    {
        const std::unique_ptr<DbManager> db = DbManager::openReadOnly(m_registry, path);
        QCOMPARE(db->fileState(), DbManager::Valid);
        QCOMPARE(db->projectSettings()->deviceTypeId(), 136);
        // The two stored measurements and the flat row in front of them.
        QCOMPARE(db->measurementListModel()->rowCount(), 3);
        // Opens the file a second time while the first instance still has it, so reading the short
        // information must not depend on being alone with the file.
        QCOMPARE(DbManager::readProjectFileInfo(m_registry, path).modelId, 17);
    }
    // The folder needs its write permission back for the temporary folder to be removed. The file
    // may stay read-only, since deleting it depends on the folder.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(fileHash(path), hashBefore);
    QCOMPARE(folderEntries(folder), QStringList{"project.orvp"});
}

void TestDbManager::outsideSchemaIsNotTrusted()
{
    const QString path = m_dir->filePath(QStringLiteral("project.orvp"));
    QVERIFY(makeFixture(path, 5));
    const std::unique_ptr<DbManager> db = DbManager::openReadOnly(m_registry, path);
    // The setting belongs to a connection and is not stored in the file, so it has to be asked
    // through the instance's own connection; the sqlite3 tool would only tell its own. With 0,
    // SQLite restricts which functions and virtual tables the views, triggers and other schema
    // text of the file may use.
    QSqlQuery query(db->database());
    QVERIFY(query.exec(QStringLiteral("PRAGMA trusted_schema;")));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestDbManager::projectFileInfo_data()
{
    QTest::addColumn<int>("fileVersion"); // -100: no file
    QTest::addColumn<QString>("change");
    QTest::addColumn<DbManager::FileState>("state");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("modelId");

    QTest::newRow("version 5") << 5 << "" << DbManager::Valid << 7 << 136 << 17;
    // What cannot be read gets a marker: 255 for the vendor and 0xFFFF for the model. This differs
    // from a migrated working project, where the added model column holds its default of 1.
    QTest::newRow("version 3: no vendor columns") << 3 << "" << DbManager::Valid << 255 << 136 << 0xFFFF;
    QTest::newRow("version -1") << -1 << "" << DbManager::VersionMinusOne << 255 << 136 << 0xFFFF;
    // Values that are no usable vendor id, here 300 and -4, are reported as 255 and not cut down
    // to a byte, which would turn 300 into 44. The vendor 0 is a real value and must not be mixed
    // up with none.
    QTest::newRow("vendor 300") << 5 << "UPDATE project_settings SET vendor_id=300;" << DbManager::Valid << 255 << 136 << 17;
    QTest::newRow("vendor -4") << 5 << "UPDATE project_settings SET vendor_id=-4;" << DbManager::Valid << 255 << 136 << 17;
    QTest::newRow("vendor 0") << 5 << "UPDATE project_settings SET vendor_id=0;" << DbManager::Valid << 0 << 136 << 17;
    // The device type is 0 although the file stores one: from a file that is not accepted, no
    // value is passed on.
    QTest::newRow("version 6") << 6 << "" << DbManager::Invalid << 255 << 0 << 0xFFFF;
    QTest::newRow("missing file") << -100 << "" << DbManager::NotOpen << 255 << 0 << 0xFFFF;
}

void TestDbManager::projectFileInfo()
{
    QFETCH(int, fileVersion);
    QFETCH(QString, change);
    QFETCH(DbManager::FileState, state);
    QFETCH(int, vendorId);
    QFETCH(int, deviceTypeId);
    QFETCH(int, modelId);

    const QString path = m_dir->filePath(QStringLiteral("project.orvp"));
    if (fileVersion != -100)
        QVERIFY(makeFixture(path, fileVersion, change));
    MessageRecorder log;
    const ProjectFileInfo info = DbManager::readProjectFileInfo(m_registry, path);
    QCOMPARE(info.state, state);
    // QCOMPARE wants both sides to be of one type, hence the conversion. It also makes a failure
    // print a number.
    QCOMPARE(int(info.vendorId), vendorId);
    QCOMPARE(info.deviceTypeId, deviceTypeId);
    QCOMPARE(info.modelId, modelId);
    // Asking for information about a missing file must not create it, which SQLite does by default
    // when it opens a path for writing.
    QCOMPARE(QFileInfo::exists(path), fileVersion != -100);
}

void TestDbManager::clearTables_data()
{
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("modelId");

    // The model id after clearing depends on the vendor: 7 and 0 start again at 1, while a vendor
    // without models, no vendor, and a number that counts as none give 0xFFFF. The vendor id
    // itself is not changed.
    QTest::newRow("vendor 7") << 7 << 1;
    QTest::newRow("vendor 0") << 0 << 1;
    QTest::newRow("vendor 1: no models") << 1 << 0xFFFF;
    QTest::newRow("no vendor") << 255 << 0xFFFF;
    QTest::newRow("vendor 300 counts as none") << 300 << 0xFFFF;
}

void TestDbManager::clearTables()
{
    QFETCH(int, vendorId);
    QFETCH(int, modelId);

    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    ProjectSettings *settings = db->projectSettings();
    // The model values differ from all the expected results, so a clearing that skips one of these
    // columns is noticed.
    QVERIFY(settings->setValues({{"vendor_id", vendorId}, {"model_id", 3}, {"model_name", "R506"}}));
    QVERIFY(db->measurementListModel()->insertMeasurement("Woofer", "spk", 1.5, 2.83));
    QVERIFY(db->extraMeasurementListModel()->insertMeasurement("Room", "spk", 0, 2.83));
    QVERIFY(db->demoDeviceTable()->setDemoDevice("Stage", false, false, true));
    // Inserted past the preset list, directly through SQL. The list learns of the row only through
    // the refreshTableObjects() below.
    QSqlQuery insert(db->database());
    QVERIFY(insert.exec("INSERT INTO presets (name, xml, pos) VALUES ('Main', 'x', 1);"));
    {
        MessageRecorder log; // the inserted preset text is no preset
        db->refreshTableObjects();
    }
    QCOMPARE(db->presetList()->rowCount(), 1);
    QCOMPARE(db->measurementListModel()->rowCount(), 2);
    QCOMPARE(settings->modelId(), 3);
    QCOMPARE(db->demoDeviceTable()->get("name").toString(), QStringLiteral("Stage"));

    // Clearing changes the file, and the refresh then makes the objects read it again. The checks
    // after it look at both sides, first the file through the tool, then the objects.
    db->clearTables();
    db->refreshTableObjects();

    for (const char *table : {"presets", "measurements", "extra_measurements"})
        QCOMPARE(selectRows(workingPath(), QStringLiteral("SELECT count(*) AS n FROM %1;").arg(table), {"n"}), QStringList{"0"});
    QCOMPARE(selectRows(workingPath(), "SELECT * FROM demo_devices;", {"id", "name", "has_analog2", "has_aes", "has_dante"}),
             QStringList{"1|DEMO|1|1|1"});
    // Vendor 7 gives "1||7" and vendor 300 gives "65535||300": the odd vendor number stays stored
    // as it is, although it counts as none when the model id is chosen.
    QCOMPARE(selectRows(workingPath(), "SELECT model_id, model_name, vendor_id FROM project_settings;",
                    {"model_id", "model_name", "vendor_id"}),
             QStringList{QStringLiteral("%1||%2").arg(modelId).arg(vendorId)});
    QCOMPARE(settings->modelId(), modelId);
    QCOMPARE(settings->modelName(), QString());
    // Only the flat row is left, which is not stored in the table and so cannot be deleted.
    QCOMPARE(db->measurementListModel()->rowCount(), 1);
    QCOMPARE(db->extraMeasurementListModel()->rowCount(), 0);
    QCOMPARE(db->presetList()->rowCount(), 0);
    QCOMPARE(db->demoDeviceTable()->get("name").toString(), QStringLiteral("DEMO"));
}

void TestDbManager::amplifierCharacteristicFollowsSettings()
{
    {
        const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
        // Taken once and used through all the changes below. This relies on the instance updating
        // the same object and not replacing it.
        const AmplifierCharacteristic *amplifier = db->amplifierCharacteristic();
        QCOMPARE(amplifier->deviceTypeId(), 0);
        QVERIFY(amplifier->isEmpty());
        QSignalSpy spy(db->presetContext(), &PresetContext::valueChanged);

        QVERIFY(db->setDeviceTypeId(136));
        QCOMPARE(amplifier->deviceTypeId(), 136);
        QCOMPARE(amplifier->channelCount(), 4);
        // The order of the notifications is part of what is checked: the device type is announced
        // first, then the inputs that depend on it, then the amplifier data.
        QStringList changed;
        for (const QList<QVariant> &arguments : spy)
            changed.append(arguments.at(0).value<TreeItemAddress>().toString());
        QCOMPARE(changed, (QStringList{OrvPresetContext::deviceTypeIdAddress().toString(),
                                       OrvPresetContext::availableInputsAddress().toString(),
                                       OrvPresetContext::amplifierCharacteristicAddress().toString()}));

        spy.clear();
        // The device type stays the same, so there are only two notifications here. The second has
        // to be the amplifier's, when the new channel count can already be read.
        QVERIFY(db->setDeviceConfiguration(QJsonObject{{"bridging_mode", 3}}));
        QCOMPARE(amplifier->bridgingMode(), 3);
        QCOMPARE(amplifier->channelCount(), 2);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<TreeItemAddress>(), OrvPresetContext::amplifierCharacteristicAddress());

        // A mode the device type does not have selects its single-ended row.
        QVERIFY(db->setDeviceConfiguration(QJsonObject{{"bridging_mode", 9}}));
        QCOMPARE(amplifier->bridgingMode(), 0);
        // Stores mode 3 again, so that the reopened project below has a value other than the
        // fallback 0 to find.
        QVERIFY(db->setDeviceConfiguration(QJsonObject{{"bridging_mode", 3}}));
    }
    // Selected again from the stored settings when the project opens.
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->amplifierCharacteristic()->deviceTypeId(), 136);
    QCOMPARE(db->amplifierCharacteristic()->bridgingMode(), 3);
}

void TestDbManager::presetContextReadsTheProject()
{
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    const OrvPresetContext *context = db->presetContext();
    QVERIFY(db->setDeviceTypeId(134));
    QCOMPARE(context->value(OrvPresetContext::deviceTypeIdAddress()).toInt(), 134);
    QCOMPARE(context->value(OrvPresetContext::amplifierCharacteristicAddress()).value<const AmplifierCharacteristic *>(),
             db->amplifierCharacteristic());

    QVERIFY(db->measurementListModel()->insertMeasurement("Woofer", "spk", 2.5, 4.0));
    db->refreshTableObjects();
    // Row 0 is the flat measurement, so the inserted one is in row 1. Its id comes from the
    // database and is read from column 0 instead of being assumed.
    const int id = db->measurementListModel()->data(db->measurementListModel()->index(1, 0)).toInt();
    QVERIFY(context->has(OrvPresetContext::measurementDelayAddress(id)));
    QCOMPARE(context->value(OrvPresetContext::measurementDelayAddress(id)).toDouble(), 2.5);
    QCOMPARE(context->value(OrvPresetContext::measurementVoltageAddress(id)).toDouble(), 4.0);
    QVERIFY(context->has(OrvPresetContext::measurementDelayAddress(0))); // the flat row
    QCOMPARE(context->value(OrvPresetContext::measurementVoltageAddress(0)).toDouble(), 0.0);
    QVERIFY(!context->has(OrvPresetContext::measurementDelayAddress(id + 1)));

    // Frozen, the same answers reach another thread; a second token changes
    // nothing, and the last one gone, the project answers itself again.
    const auto answers = [context, id] {
        // Asks the same seven questions in all the situations below, including those for an id
        // that does not exist, so that one comparison covers values as well as absences.
        return QVariantList{context->value(OrvPresetContext::deviceTypeIdAddress()),
                            context->has(OrvPresetContext::measurementDelayAddress(id)),
                            context->value(OrvPresetContext::measurementDelayAddress(id)),
                            context->value(OrvPresetContext::measurementVoltageAddress(id)),
                            context->has(OrvPresetContext::measurementDelayAddress(0)),
                            context->value(OrvPresetContext::measurementVoltageAddress(0)),
                            context->has(OrvPresetContext::measurementDelayAddress(id + 1))};
    };
    const QVariantList live = answers();
    // A Qt SQL connection may be used only in the thread that created it. While the returned token
    // lives, the context answers from data that needs no connection, which is what makes the call
    // from the worker thread possible.
    std::shared_ptr<void> frozen = db->freezeContextReads();
    QVERIFY(frozen);
    // The context must be using another list than the live model now, since the model belongs to
    // the main thread and its connection.
    QVERIFY(db->measurementList() != db->measurementListModel());
    std::shared_ptr<void> nested = db->freezeContextReads();
    QVERIFY(nested);
    // The freeze has to outlast this token because the first one is still held; the worker below
    // would otherwise reach the live model.
    nested.reset();
    QVariantList fromWorker;
    // Writes to a local variable by reference, so the thread must be joined before the result is
    // compared.
    std::thread worker([&] { fromWorker = answers(); });
    worker.join();
    QCOMPARE(fromWorker, live);
    frozen.reset();
    QCOMPARE(db->measurementList(), static_cast<const AbstractMeasurementList *>(db->measurementListModel()));
    QCOMPARE(answers(), live);
}

void TestDbManager::writeScope_data()
{
    // The rows combine where the scope is opened, what goes wrong in it and how it ends. A failure
    // means nothing is stored whichever end is chosen, even after a commit.
    QTest::addColumn<QString>("outer");   // "transaction" (as an open import), "scope"; empty: none
    QTest::addColumn<QString>("failure"); // of the scope's second write: "refused", "full"; empty: none
    QTest::addColumn<QString>("end");     // "commit", "rollback", "leave" (the scope only goes)
    QTest::addColumn<bool>("stored");     // the scope's writes are in the file at the end

    QTest::newRow("committed") << "" << "" << "commit" << true;
    QTest::newRow("rolled back") << "" << "" << "rollback" << false;
    QTest::newRow("left without a commit") << "" << "" << "leave" << false;
    QTest::newRow("refused by a trigger") << "" << "refused" << "commit" << false;
    QTest::newRow("refused by a trigger, left") << "" << "refused" << "leave" << false;
    QTest::newRow("disk full, rolled back") << "" << "full" << "rollback" << false;
    QTest::newRow("disk full, committed") << "" << "full" << "commit" << false;
    QTest::newRow("inside a transaction, committed") << "transaction" << "" << "commit" << true;
    QTest::newRow("inside a transaction, rolled back") << "transaction" << "" << "rollback" << false;
    QTest::newRow("inside a transaction, refused") << "transaction" << "refused" << "commit" << false;
    QTest::newRow("inside a scope, committed") << "scope" << "" << "commit" << true;
    QTest::newRow("inside a scope, refused") << "scope" << "refused" << "leave" << false;
}

// The writes of one action are stored whole or not at all; its first
// failure is the scope's to tell, and nothing written after it is stored on
// its own. Outside any scope a failed write reaches DbManager::writeFailed.
void TestDbManager::writeScope()
{
    QFETCH(QString, outer);
    QFETCH(QString, failure);
    QFETCH(QString, end);
    QFETCH(bool, stored);

    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->fileState(), DbManager::Valid);
    ProjectSettings *settings = db->projectSettings();
    MeasurementListModel *measurements = db->measurementListModel();
    // These settings are ordinary columns with known first values: 60 for the low level and 10 for
    // the high group delay, as in a newly created project.
    const QString lo = ProjectSettings::SplRange.loColumn;
    const QString hi = ProjectSettings::SplRange.hiColumn;
    const QString delayHi = ProjectSettings::GroupDelayRange.hiColumn;
    // More than a page: a file that may not grow cannot take it.
    const QByteArray blob(64 * 1024, 'x');
    const QString failureText = failure == QLatin1String("refused") ? refusedByTest()
                                : failure == QLatin1String("full")  ? QStringLiteral("database or disk is full")
                                                                    : QString();
    QSqlQuery sql(db->database());
    if (failure == QLatin1String("refused")) {
        QVERIFY(addRefusingTrigger(workingPath(), QStringLiteral("refuse_measurements"),
                                   QStringLiteral("INSERT ON measurements")));
    } else if (failure == QLatin1String("full")) {
        // Forbids the file to grow beyond its present number of pages. The small updates fit into
        // existing pages and still work, while the 64 KiB measurement needs new ones and fails as
        // on a full disk. The limit belongs to this connection and stays until the instance is
        // closed.
        QVERIFY(sql.exec(QStringLiteral("PRAGMA page_count;")) && sql.next());
        const int pages = sql.value(0).toInt();
        QVERIFY(sql.exec(QStringLiteral("PRAGMA max_page_count=%1;").arg(pages)));
        // Ends the query, so that no statement of it is still active when the transactions of the
        // test begin.
        sql.finish();
    }
    QString error;
    // Taken before the outer write and the scope, as the state that a scope which stores nothing
    // must lead back to.
    const QByteArray fileBefore = dump(workingPath(), &error);
    QVERIFY2(error.isEmpty() && !fileBefore.isEmpty(), qPrintable(error));

    // Collects what is reported outside of scopes. As long as a scope is open, this list has to
    // stay empty, because the failure is handed out by the scope itself.
    QList<QSqlError> told;
    connect(db.get(), &DbManager::writeFailed, this, [&told](const QSqlError &e) { told.append(e); });

    // Optional, so that the outer scope is opened only in the rows that ask for it and can still
    // be ended in the middle of the function, before the final checks.
    std::optional<DbManager::WriteScope> outerScope;
    if (outer == QLatin1String("transaction"))
        QVERIFY(sql.exec(QStringLiteral("BEGIN")));
    else if (outer == QLatin1String("scope"))
        outerScope.emplace(db.get());
    // Gives the outer action a write of its own. It must be stored in the end even when the inner
    // scope fails, which shows that only the inner part was taken back.
    if (!outer.isEmpty())
        QVERIFY(db->demoDeviceTable()->set(QStringLiteral("name"), QStringLiteral("Outer")));

    MessageRecorder log;
    {
        DbManager::WriteScope scope(db.get());
        QVERIFY(!scope.failure().isValid());
        QVERIFY(!scope.hasWritten());
        // The first write succeeds in all rows, also under the page limit. The later failure
        // therefore has something to undo, and the object has shown 70 before it is undone.
        QVERIFY(settings->set(lo, 70));
        QCOMPARE(settings->get(lo).toDouble(), 70.0);
        QVERIFY(scope.hasWritten());
        QCOMPARE(measurements->insertMeasurement(QStringLiteral("Big"), blob, 0.0, 2.83), failure.isEmpty());
        if (!failure.isEmpty()) {
            QCOMPARE(scope.failure().databaseText(), failureText);
            // A full disk took the transaction back: a later write would be
            // stored on its own, were it not refused.
            QCOMPARE(db->isInTransaction(), failure != QLatin1String("full"));
            // Refused because of the earlier failure, as this small write would fit. The scope
            // must go on reporting the first failure and not this one.
            QVERIFY(!settings->set(delayHi, 20));
            QCOMPARE(scope.failure().databaseText(), failureText);
        }
        QCOMPARE(told.size(), 0);
        // Drops what the failed writes logged, so that the check below sees only messages caused
        // by the end of the scope.
        log.clear();
        if (end == QLatin1String("commit")) {
            // After a failure the commit stores nothing and returns that same failure, so a caller
            // that looks only at this result still learns the reason. For the row "leave" neither
            // call is made and the destructor alone must roll back.
            const QSqlError committed = scope.commit();
            QCOMPARE(committed.isValid(), !failure.isEmpty());
            QCOMPARE(committed.databaseText(), failureText);
        } else if (end == QLatin1String("rollback")) {
            scope.rollback();
        }
    }
    // Its end tells nothing of its own, whatever SQLite rolled back itself.
    QCOMPARE(log.messages(QtCriticalMsg), QStringList());
    QCOMPARE(log.messages(QtWarningMsg), QStringList());
    QCOMPARE(told.size(), 0);
    // An outer transaction stays open; without one, none is left open.
    QCOMPARE(db->isInTransaction(), !outer.isEmpty());
    if (outerScope) {
        // The inner scope kept its failure.
        QVERIFY(!outerScope->failure().isValid());
        QVERIFY(!outerScope->commit().isValid());
        outerScope.reset();
    } else if (outer == QLatin1String("transaction")) {
        QVERIFY(sql.exec(QStringLiteral("COMMIT")));
    }
    // Whatever was opened is closed by now. A transaction left open would keep the tool from
    // seeing the stored rows.
    QVERIFY(!db->isInTransaction());

    const QString splLo = stored ? QStringLiteral("70") : QStringLiteral("60");
    // For "committed" the three sets are 70|10, 1 and DEMO; for "inside a transaction, refused"
    // they are 60|10, 0 and Outer. The delay stays at 10 in all rows, as it is only written after
    // a failure, where the write is refused.
    QCOMPARE(selectRowSets(workingPath(),
                           {{QStringLiteral("SELECT %1 AS lo, %2 AS d FROM project_settings;").arg(lo, delayHi),
                             {QStringLiteral("lo"), QStringLiteral("d")}},
                            {QStringLiteral("SELECT count(*) AS n FROM measurements WHERE name='Big';"),
                             {QStringLiteral("n")}},
                            {QStringLiteral("SELECT name FROM demo_devices;"), {QStringLiteral("name")}}}),
             (QList<QStringList>{{splLo + QStringLiteral("|10")},
                                 {stored ? QStringLiteral("1") : QStringLiteral("0")},
                                 {outer.isEmpty() ? QStringLiteral("DEMO") : QStringLiteral("Outer")}}));
    // Without an outer write the whole content must equal the earlier dump, which also covers
    // tables that the queries above do not look at.
    if (!stored && outer.isEmpty())
        QCOMPARE(dump(workingPath(), &error), fileBefore);
    // What a reader had of the scope is read again.
    QCOMPARE(settings->get(lo).toString(), splLo);

    // Writes go through again, and a failure outside any scope is told.
    QVERIFY(settings->set(hi, 130));
    QCOMPARE(selectRows(workingPath(), QStringLiteral("SELECT %1 AS hi FROM project_settings;").arg(hi),
                        {QStringLiteral("hi")}),
             QStringList{QStringLiteral("130")});
    // The trigger or the page limit is still in force, so the same kind of insert fails again.
    // This time no scope is open, and the failure has to arrive through the signal, exactly once.
    if (!failure.isEmpty()) {
        QVERIFY(!measurements->insertMeasurement(QStringLiteral("Big again"), blob, 0.0, 2.83));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).databaseText(), failureText);
    }
    QCOMPARE(told.size(), failure.isEmpty() ? 0 : 1);
}

// A scope opened inside one whose write failed leaves the hold to it: when
// it ends, the outer action still writes nothing, which after a full disk
// would be stored on its own.
void TestDbManager::scopeInsideAFailedOneKeepsTheHold()
{
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(m_registry);
    QCOMPARE(db->fileState(), DbManager::Valid);
    ProjectSettings *settings = db->projectSettings();
    const QString hi = ProjectSettings::SplRange.hiColumn;
    QSqlQuery sql(db->database());
    // Uses the page limit and not a trigger, because a full disk makes SQLite roll back the whole
    // transaction. The outer scope is then without one, and a write that got through would be
    // stored at once.
    QVERIFY(sql.exec(QStringLiteral("PRAGMA page_count;")) && sql.next());
    QVERIFY(sql.exec(QStringLiteral("PRAGMA max_page_count=%1;").arg(sql.value(0).toInt())));
    sql.finish();
    const QString hiQuery = QStringLiteral("SELECT %1 AS hi FROM project_settings;").arg(hi);
    // Read from the file before the scopes begin, so the comparison does not depend on the default
    // of a new project.
    const QStringList hiBefore = selectRows(workingPath(), hiQuery, {QStringLiteral("hi")});

    {
        DbManager::WriteScope outer(db.get());
        QVERIFY(!db->measurementListModel()->insertMeasurement(QStringLiteral("Big"), QByteArray(64 * 1024, 'x'),
                                                               0.0, 2.83));
        QVERIFY(outer.failure().isValid());
        {
            // Opened when the outer scope has already failed. Its own write must be refused as
            // well, and its end must not lift the refusal that the outer scope set up.
            DbManager::WriteScope inner(db.get());
            QVERIFY(!settings->set(ProjectSettings::SplRange.loColumn, 70));
        }
        // The decisive check: the inner scope is gone, the outer one is still open, and this small
        // write would fit into the file.
        QVERIFY(!settings->set(hi, 130));
        QCOMPARE(outer.failure().databaseText(), QStringLiteral("database or disk is full"));
    }
    QCOMPARE(selectRows(workingPath(), hiQuery, {QStringLiteral("hi")}), hiBefore);
    // Once the outer scope has ended, the same write goes through under the same page limit, so it
    // was the hold that refused it before and not a lack of room.
    QVERIFY(settings->set(hi, 130));
    QCOMPARE(selectRows(workingPath(), hiQuery, {QStringLiteral("hi")}), QStringList{QStringLiteral("130")});
}

// Runs the tests with a QCoreApplication and no display. The moc file is included after it because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDbManager)
#include "tst_dbmanager.moc"
