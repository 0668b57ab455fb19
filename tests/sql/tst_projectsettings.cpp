/*
 * Builds a project file of a chosen version, reads it through ProjectSettings and compares the
 * answers with the values expected for that file. Each test calls openFixture() first, which
 * writes the file, may alter it and leaves m_db open on it; a ProjectSettings is then made on that
 * connection. Data does not pass from one test to the next, because init() makes a new folder and
 * cleanup() drops it with the connection. The cases cover columns absent in lower versions, stored
 * configurations that are no JSON object, writing one back, and a column added while the object
 * lives.
 */
#include "projectsettings.h"
#include "sqltestsupport.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SqlTest;

namespace {

const QString connectionName = QStringLiteral("settings_test");

} // namespace

class TestProjectSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row as well, while a _data function runs
    // once before them, when m_db is not open.
    void init();
    void cleanup();

    void columnsOfEachFileVersion_data();
    void columnsOfEachFileVersion();
    void storedDeviceConfiguration_data();
    void storedDeviceConfiguration();
    void setDeviceConfiguration();
    void columnsFoundAgain();

private:
    // A file of the version, changed by the SQL (if any), opened read-write.
    bool openFixture(int fileVersion, const QString &change = QString());

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QSqlDatabase m_db;
};

void TestProjectSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("project.orvp"));
}

void TestProjectSettings::cleanup()
{
    m_db.close();
    // m_db has to let go of the connection before removeDatabase(), or Qt warns that it is still
    // in use; the folder goes last, once the file is closed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    m_dir.reset();
}

bool TestProjectSettings::openFixture(int fileVersion, const QString &change)
{
    QString error;
    if (!buildFixture(m_path, fileVersion, &error)) {
        qWarning() << error;
        return false;
    }
    if (!change.isEmpty()) {
        // The change goes in before the Qt connection exists, so the settings object meets the
        // altered file from its first query.
        runSqlite({m_path, change}, &error);
        if (!error.isEmpty()) {
            qWarning() << error;
            return false;
        }
    }
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    m_db.setDatabaseName(m_path);
    return m_db.open();
}

void TestProjectSettings::columnsOfEachFileVersion_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<bool>("hasConfiguration");
    QTest::addColumn<bool>("hasVendorColumns");
    QTest::addColumn<int>("bridgingMode");
    QTest::addColumn<int>("modelId");
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("criticalLogs");

    // Only the vendor id is read from a missing column (one failed read).
    QTest::newRow("version -1") << -1 << false << false << 0 << 0xFFFF << "" << 0 << 1;
    QTest::newRow("version 1: no configuration") << 1 << false << false << 0 << 0xFFFF << "" << 0 << 1;
    QTest::newRow("version 3: no model") << 3 << true << false << 3 << 0xFFFF << "" << 0 << 1;
    QTest::newRow("version 4") << 4 << true << true << 3 << 17 << "R506" << 7 << 0;
    QTest::newRow("version 5") << 5 << true << true << 3 << 17 << "R506" << 7 << 0;
}

void TestProjectSettings::columnsOfEachFileVersion()
{
    QFETCH(int, fileVersion);
    QFETCH(bool, hasConfiguration);
    QFETCH(bool, hasVendorColumns);
    QFETCH(int, bridgingMode);
    QFETCH(int, modelId);
    QFETCH(QString, modelName);
    QFETCH(int, vendorId);
    QFETCH(int, criticalLogs);

    QVERIFY(openFixture(fileVersion));
    ProjectSettings settings(m_db);
    // Recording starts after the constructor, so criticalLogs counts only what the reads below
    // log.
    MessageRecorder log;

    QCOMPARE(settings.hasDeviceConfiguration(), hasConfiguration);
    QCOMPARE(settings.hasVendorColumns(), hasVendorColumns);
    QCOMPARE(settings.deviceTypeId(), 136);
    QCOMPARE(settings.get(QStringLiteral("file_version")).toInt(), fileVersion);
    // An absent key reads as 0 through toInt(), which is why rows without a configuration expect
    // 0.
    QCOMPARE(settings.deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt(), bridgingMode);
    QCOMPARE(settings.deviceConfiguration().isEmpty(), !hasConfiguration);
    QCOMPARE(settings.modelId(), modelId);
    QCOMPARE(settings.modelName(), modelName);
    QCOMPARE(settings.vendorId(), vendorId);
    QCOMPARE(settings.get(QStringLiteral("spl_range_hi")).toDouble(), 110.0);
    QCOMPARE(log.count(QtCriticalMsg), criticalLogs);
}

void TestProjectSettings::storedDeviceConfiguration_data()
{
    // An SQL expression, quotes included, since the test pastes it into an UPDATE: '' is empty
    // text, while NULL and CAST(...) are evaluated by SQLite.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("empty text") << "''" << QJsonObject();
    QTest::newRow("NULL") << "NULL" << QJsonObject();
    QTest::newRow("broken JSON") << "'{\"bridging_mode\": '" << QJsonObject();
    QTest::newRow("JSON array") << "'[1, 2]'" << QJsonObject();
    QTest::newRow("object") << "'{\"bridging_mode\": 2, \"x\": \"y\"}'"
                            << QJsonObject{{QStringLiteral("bridging_mode"), 2},
                                           {QStringLiteral("x"), QStringLiteral("y")}};
    QTest::newRow("object stored as bytes") << "CAST('{\"bridging_mode\": 1}' AS BLOB)"
                                            << QJsonObject{{QStringLiteral("bridging_mode"), 1}};
}

void TestProjectSettings::storedDeviceConfiguration()
{
    QFETCH(QString, stored);
    QFETCH(QJsonObject, expected);

    QVERIFY(openFixture(5, QStringLiteral("UPDATE project_settings SET device_configuration=%1;").arg(stored)));
    ProjectSettings settings(m_db);
    QCOMPARE(settings.deviceConfiguration(), expected);
}

void TestProjectSettings::setDeviceConfiguration()
{
    QVERIFY(openFixture(5, QStringLiteral("UPDATE project_settings SET device_configuration='';")));
    ProjectSettings settings(m_db);
    QSignalSpy spy(&settings, &SqlSingeltonTable::somethingChanged);
    const QJsonObject configuration{{QStringLiteral("bridging_mode"), 1}};

    QVERIFY(settings.setDeviceConfiguration(configuration));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("device_configuration"));

    QString error;
    // Reads the file apart from m_db, so the text must have been committed; the cast gives text
    // whether the setter stored text or bytes.
    const QJsonArray rows = queryRows(
        m_path, QStringLiteral("SELECT CAST(device_configuration AS TEXT) AS text FROM project_settings;"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("{\n    \"bridging_mode\": 1\n}\n"));
    QCOMPARE(settings.deviceConfiguration(), configuration);

    // Made after the read above, so that its statements do not count; setting the same object must
    // then succeed with no statement and no further signal.
    StatementCounter counter(m_db);
    QVERIFY(settings.setDeviceConfiguration(configuration));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(counter.count(), 0);
}

void TestProjectSettings::columnsFoundAgain()
{
    QVERIFY(openFixture(3));
    ProjectSettings settings(m_db);
    QVERIFY(!settings.hasVendorColumns());

    QSqlQuery alter(m_db);
    QVERIFY(alter.exec(QStringLiteral("ALTER TABLE project_settings ADD COLUMN vendor_id INTEGER NOT NULL DEFAULT 255;")));
    // The column exists now, but the earlier answer stands until discoverColumns() looks again.
    QVERIFY(!settings.hasVendorColumns());
    settings.discoverColumns();
    QVERIFY(settings.hasVendorColumns());
    // 255 is the default given to the new column; a failed read would give 0.
    QCOMPARE(settings.vendorId(), 255);
}

QTEST_GUILESS_MAIN(TestProjectSettings)
#include "tst_projectsettings.moc"
