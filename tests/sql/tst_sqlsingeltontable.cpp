/*
 * Runs SqlSingeltonTable against a one-row table and checks the values it returns, the SQL
 * statements it sends and the signals it emits. init() creates the file and opens m_db on it, each
 * test makes its own table object on m_db, and cleanup() drops the connection and the folder.
 * StatementCounter watches the statements on m_db, while cliValue() reads the file apart from that
 * connection, so a test can tell a cached value from a stored one. Several tests read a column
 * first to fill the cache and attach counters or spies only afterwards.
 */
#include "sqlsingeltontable.h"
#include "sqltestsupport.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SqlTest;

namespace {

const QString connectionName = QStringLiteral("singleton_test");

// One row of settings; a column whose name needs quoting.
const QString tableScript = QStringLiteral(
    "CREATE TABLE settings (id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, name TEXT, "
    "level REAL CHECK (level >= 0), \"odd\"\"name\" INTEGER);"
    "INSERT INTO settings VALUES (1, 5, 'Main', 1.5, 9);");

QStringList spiedColumns(const QSignalSpy &spy)
{
    QStringList columns;
    for (const QList<QVariant> &arguments : spy)
        columns.append(arguments.at(0).toString());
    return columns;
}

} // namespace

class TestSqlSingeltonTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsComeFromTheCache();
    void unchangedValueWritesNothing_data();
    void unchangedValueWritesNothing();
    void changedValueIsReadBack();
    void setValuesWritesChangedColumnsInOneStatement();
    void missingColumnLogsOncePerCache();
    void emptyTableGivesNeutralValues();
    void failedWriteIsReported_data();
    void failedWriteIsReported();
    void reloadAnnouncesEveryColumn();
    void columnNamesNeverBecomeSql_data();
    void columnNamesNeverBecomeSql();
    void quotedColumnOfTheTable();

private:
    QVariant cliValue(const QString &column);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QSqlDatabase m_db;
};

void TestSqlSingeltonTable::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("settings.db"));
    QString error;
    runSqlite({QStringLiteral("-batch"), QStringLiteral("-bail"), m_path, tableScript}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    m_db.setDatabaseName(m_path);
    QVERIFY(m_db.open());
}

void TestSqlSingeltonTable::cleanup()
{
    m_db.close();
    // The table objects are local to the tests and gone by now, so clearing m_db leaves no handle
    // here when the connection is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    m_dir.reset();
}

// The column is pasted in as SQL, so a name that needs quoting must come already quoted. An
// invalid QVariant stands for an error or for any row count but one.
QVariant TestSqlSingeltonTable::cliValue(const QString &column)
{
    QString error;
    const QJsonArray rows =
        queryRows(m_path, QStringLiteral("SELECT %1 AS v FROM settings;").arg(column), &error);
    if (!error.isEmpty() || rows.size() != 1)
        return {};
    return rows.at(0).toObject().value(QStringLiteral("v")).toVariant();
}

void TestSqlSingeltonTable::readsComeFromTheCache()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    StatementCounter counter(m_db);
    QVERIFY(counter.isAttached());

    QCOMPARE(table.get(QStringLiteral("device_type_id")).toInt(), 5);
    // Backticks matter: SQLite can take an unknown name in double quotes as a string literal, and
    // a missing column would then read as its own name instead of failing.
    QCOMPARE(counter.statements(), QStringList{QStringLiteral("SELECT `device_type_id` FROM `settings`;")});
    for (int i = 0; i < 20; ++i)
        QCOMPARE(table.get(QStringLiteral("device_type_id")).toInt(), 5);
    // One statement for 21 reads; then the direct read makes 2, the cached one leaves it at 2, and
    // the read after clearCache() makes 3.
    QCOMPARE(counter.count(), 1);

    // A direct read asks the database and leaves the cache alone.
    QCOMPARE(table.getFromDb(QStringLiteral("device_type_id")).toInt(), 5);
    QCOMPARE(counter.count(), 2);
    table.get(QStringLiteral("device_type_id"));
    QCOMPARE(counter.count(), 2);

    table.clearCache();
    table.get(QStringLiteral("device_type_id"));
    QCOMPARE(counter.count(), 3);
}

void TestSqlSingeltonTable::unchangedValueWritesNothing_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");

    // The database answers 64-bit integers; an int of the same value is equal.
    QTest::newRow("int against the stored 64-bit integer") << "device_type_id" << QVariant(int(5));
    QTest::newRow("same text") << "name" << QVariant(QStringLiteral("Main"));
    QTest::newRow("same real") << "level" << QVariant(1.5);
}

void TestSqlSingeltonTable::unchangedValueWritesNothing()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);

    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    // Fills the cache before the counter attaches: the write then has a known value to compare
    // with, and this SELECT is not counted.
    table.get(column);
    QSignalSpy spy(&table, &SqlSingeltonTable::somethingChanged);
    StatementCounter counter(m_db);

    QVERIFY(table.set(column, value));
    QVERIFY(table.setValues({{column, value}}));
    QCOMPARE(counter.statements(), QStringList());
    QCOMPARE(spy.count(), 0);
}

void TestSqlSingeltonTable::changedValueIsReadBack()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    QSignalSpy spy(&table, &SqlSingeltonTable::somethingChanged);
    StatementCounter counter(m_db);

    QVERIFY(table.set(QStringLiteral("device_type_id"), 64));
    QCOMPARE(spiedColumns(spy), QStringList{QStringLiteral("device_type_id")});
    QCOMPARE(cliValue(QStringLiteral("device_type_id")).toInt(), 64);

    // Drops the statements of the write, leaving only the read-back to be counted.
    counter.reset();
    const QVariant value = table.get(QStringLiteral("device_type_id"));
    QCOMPARE(counter.count(), 1); // read back from the database, not the written value
    // The written 64 was an int; a 64-bit integer shows that the value came from the database.
    QCOMPARE(value.userType(), int(QMetaType::LongLong));
    QCOMPARE(value.toInt(), 64);
}

void TestSqlSingeltonTable::setValuesWritesChangedColumnsInOneStatement()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    for (const char *column : {"device_type_id", "name", "level"})
        table.get(QLatin1String(column));
    QSignalSpy spy(&table, &SqlSingeltonTable::somethingChanged);
    StatementCounter counter(m_db);

    // QMap sorts by key: device_type_id, level, name. The first equals the cached 5 and is left
    // out, so level comes before name in the UPDATE and in the signals, whatever the order written
    // here.
    const QMap<QString, QVariant> values{{QStringLiteral("name"), QStringLiteral("Sub")},
                                         {QStringLiteral("device_type_id"), 5},
                                         {QStringLiteral("level"), 2.5}};
    QVERIFY(table.setValues(values));

    QCOMPARE(counter.statements(),
             QStringList{QStringLiteral("UPDATE `settings` SET `level` = ?, `name` = ?;")});
    QCOMPARE(spiedColumns(spy), (QStringList{QStringLiteral("level"), QStringLiteral("name")}));
    QCOMPARE(cliValue(QStringLiteral("name")).toString(), QStringLiteral("Sub"));
    QCOMPARE(cliValue(QStringLiteral("level")).toDouble(), 2.5);
    QCOMPARE(cliValue(QStringLiteral("device_type_id")).toInt(), 5);
    QCOMPARE(table.get(QStringLiteral("name")).toString(), QStringLiteral("Sub"));
}

void TestSqlSingeltonTable::missingColumnLogsOncePerCache()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    MessageRecorder log;

    const QVariant value = table.get(QStringLiteral("vendor_id"));
    QVERIFY(!value.isValid());
    QCOMPARE(value.toInt(), 0);
    QCOMPARE(value.toString(), QString());
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QVERIFY(log.messages(QtCriticalMsg).at(0).startsWith(QLatin1String("Failed to execute query.")));

    // The failed read is remembered too: asking again logs nothing until the cache is cleared.
    table.get(QStringLiteral("vendor_id"));
    QCOMPARE(log.count(QtCriticalMsg), 1);

    table.clearCache();
    table.get(QStringLiteral("vendor_id"));
    QCOMPARE(log.count(QtCriticalMsg), 2);
}

void TestSqlSingeltonTable::emptyTableGivesNeutralValues()
{
    QString error;
    // The columns remain but there is no row, so the SELECT itself is valid; the missing row still
    // counts as a failed read, and the message carries no database text.
    runSqlite({m_path, QStringLiteral("DELETE FROM settings;")}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    MessageRecorder log;
    QVERIFY(!table.get(QStringLiteral("device_type_id")).isValid());
    QCOMPARE(log.messages(QtCriticalMsg), QStringList{QStringLiteral("Failed to execute query.")});
}

void TestSqlSingeltonTable::failedWriteIsReported_data()
{
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("refusal"); // a trigger's event; empty: none
    QTest::addColumn<QString>("reason");  // the start of SQLite's text

    QTest::newRow("check constraint") << QVariantMap{{"level", -1.0}} << QString() << "CHECK constraint failed";
    // 2.5 would be allowed for level on its own, but both columns go out together and the trigger
    // on name refuses the whole statement, so level has to stay 1.5.
    QTest::newRow("two columns, one refused by a trigger")
        << QVariantMap{{"name", "Sub"}, {"level", 2.5}} << "UPDATE OF name ON settings" << refusedByTest();
}

void TestSqlSingeltonTable::failedWriteIsReported()
{
    QFETCH(QVariantMap, values);
    QFETCH(QString, refusal);
    QFETCH(QString, reason);

    if (!refusal.isEmpty())
        QVERIFY(addRefusingTrigger(m_path, QStringLiteral("refuse"), refusal));
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    QVariantMap before;
    // Keeps the old values and fills the cache, which the failed write must then empty for these
    // columns.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        before.insert(it.key(), table.get(it.key()));
    QStringList events;
    QList<QSqlError> errors;
    connect(&table, &SqlSingeltonTable::writeFailed, this, [&](const QSqlError &error) {
        events.append(QStringLiteral("writeFailed"));
        errors.append(error);
    });
    connect(&table, &SqlSingeltonTable::somethingChanged, this,
            [&events](const QString &column) { events.append(column); });
    MessageRecorder log;

    QVERIFY(!table.setValues(values));
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QVERIFY2(log.messages(QtCriticalMsg).at(0).contains(reason), qPrintable(log.messages(QtCriticalMsg).at(0)));
    // Told once, then every column announced all the same: readers then see
    // what the database holds.
    QCOMPARE(events, QStringList{QStringLiteral("writeFailed")} + values.keys());
    QVERIFY2(errors.at(0).databaseText().startsWith(reason), qPrintable(errors.at(0).databaseText()));
    StatementCounter counter(m_db);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QCOMPARE(table.get(it.key()), it.value());
        QCOMPARE(cliValue(it.key()), it.value());
    }
    // One SELECT per column shows that the failed write dropped the cached values; cliValue() does
    // not go through m_db and adds nothing.
    QCOMPARE(counter.count(), before.size());
}

// The row was put back under the object (a change rolled back): every
// column is announced, and whoever reads on the announcement reads the
// table.
void TestSqlSingeltonTable::reloadAnnouncesEveryColumn()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    QCOMPARE(table.get(QStringLiteral("name")).toString(), QStringLiteral("Main"));
    QCOMPARE(table.get(QStringLiteral("level")).toDouble(), 1.5);
    QString error;
    runSqlite({m_path, QStringLiteral("UPDATE settings SET name='Other', level=4.5;")}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList announced;
    connect(&table, &SqlSingeltonTable::somethingChanged, this, [&](const QString &column) {
        // Reading inside the slot proves the order of steps in reload(): had it signalled before
        // emptying the cache, name would be announced as Main and level as 1.5.
        announced.append(column + QLatin1Char('=') + table.get(column).toString());
    });

    table.reload();
    // Columns come in the table's order, including those not read before, such as id.
    QCOMPARE(announced, (QStringList{"id=1", "device_type_id=5", "name=Other", "level=4.5", "odd\"name=9"}));
}

void TestSqlSingeltonTable::columnNamesNeverBecomeSql_data()
{
    QTest::addColumn<QString>("column");

    QTest::newRow("statement after the name") << "name FROM settings; DROP TABLE settings; --";
    QTest::newRow("closing quote") << "name\" = 1; DROP TABLE settings; --";
    QTest::newRow("closing backtick") << "name` = 1; DROP TABLE settings; --";
    // Pasted raw into an UPDATE, this would read SET name = 'x', device_type_id = 1 and change two
    // columns; quoted as one name it matches no column.
    QTest::newRow("expression") << "name = 'x', device_type_id";
    QTest::newRow("subquery") << "(SELECT sql FROM sqlite_master)";
    QTest::newRow("empty") << "";
}

void TestSqlSingeltonTable::columnNamesNeverBecomeSql()
{
    QFETCH(QString, column);

    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    QSignalSpy spy(&table, &SqlSingeltonTable::somethingChanged);
    MessageRecorder log;

    QVERIFY(!table.get(column).isValid());
    QVERIFY(!table.set(column, 1));
    QCOMPARE(log.count(QtCriticalMsg), 2);
    // The one signal comes from set(), which announces a column even when its write fails; get()
    // announces nothing.
    QCOMPARE(spy.count(), 1);

    // These reads fail if the table is gone, so they also show that no DROP ran.
    QCOMPARE(cliValue(QStringLiteral("name")).toString(), QStringLiteral("Main"));
    QCOMPARE(cliValue(QStringLiteral("device_type_id")).toInt(), 5);
}

void TestSqlSingeltonTable::quotedColumnOfTheTable()
{
    SqlSingeltonTable table(m_db, QStringLiteral("settings"));
    // The object takes the plain name with its one quote; SQL needs the name in quotes with the
    // inner one doubled, as in the cliValue() call.
    const QString column = QStringLiteral("odd\"name");
    QCOMPARE(table.get(column).toInt(), 9);
    QVERIFY(table.set(column, 10));
    QCOMPARE(cliValue(QStringLiteral("\"odd\"\"name\"")).toInt(), 10);
    QCOMPARE(table.get(column).toInt(), 10);
}

QTEST_GUILESS_MAIN(TestSqlSingeltonTable)
#include "tst_sqlsingeltontable.moc"
