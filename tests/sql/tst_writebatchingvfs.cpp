// The working project's VFS against SQLite's own: the same statements leave
// the same file, byte for byte, whether a transaction stays in SQLite's
// cache or spills pages to the file before its commit, and whether it
// commits or rolls back; a process that dies inside a transaction leaves a
// journal that the sqlite3 tool rolls back to the rows as they were and to
// the file that SQLite's own VFS leaves. On a disk that fills up, each
// statement ends as it does through SQLite's own VFS, and the file left
// holds the same rows and passes the sqlite3 tool's integrity check.
#include "fatalcase.h"
#include "smalldisk.h"
#include "sqltestsupport.h"
#include "writebatchingvfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A blob that tells its row: rows of the same size still differ.
QByteArray rowBlob(int row, int size)
{
    QByteArray blob(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        blob[i] = char((row * 131 + i * 7 + i / 4096) & 0xff);
    return blob;
}

struct Connection
{
    sqlite3 *db = nullptr;

    Connection(const QString &path, bool batching)
    {
        const QByteArray name = (batching ? WriteBatchingVfs::uri(path) : path).toUtf8();
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                            nullptr)
            != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db); }

    bool exec(const QByteArray &sql)
    {
        return db && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool insertRows(int first, int count, int size)
    {
        sqlite3_stmt *insert = nullptr;
        if (!db || sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?);", -1, &insert, nullptr) != SQLITE_OK)
            return false;
        bool ok = true;
        for (int row = first; ok && row < first + count; ++row) {
            const QByteArray blob = rowBlob(row, size);
            sqlite3_bind_int(insert, 1, row);
            sqlite3_bind_blob(insert, 2, blob.constData(), blob.size(), SQLITE_TRANSIENT);
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        sqlite3_finalize(insert);
        return ok;
    }
};

QByteArray cacheSize(int pages)
{
    return "PRAGMA cache_size=" + QByteArray::number(pages) + ";";
}

// Large rows (their pages overflow, a transaction's runs fill 64 KiB),
// deletions, shrinking updates, a transaction committed or rolled back,
// then one of a single small row.
bool runSession(const QString &path, bool batching, int cachePages, bool rollBack)
{
    Connection c(path, batching);
    return c.exec(cacheSize(cachePages)) && c.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);")
        && c.exec("BEGIN;") && c.insertRows(0, 60, 70000) && c.exec("COMMIT;") && c.exec("BEGIN;")
        && c.exec("DELETE FROM t WHERE id % 3 = 0;") && c.insertRows(100, 40, 90000)
        && c.exec("UPDATE t SET data = substr(data, 1000) WHERE id % 3 = 1;")
        && c.exec(rollBack ? "ROLLBACK;" : "COMMIT;") && c.exec("INSERT INTO t VALUES (1000, zeroblob(5000));");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Child case: replaces the rows of the file named by SORVANE_VFS_FILE in one
// transaction whose pages spill to the file, and dies before its end;
// through the batching VFS when SORVANE_VFS_BATCHING is 1.
void childDiesInTransaction()
{
    Connection c(qEnvironmentVariable("SORVANE_VFS_FILE"), qEnvironmentVariable("SORVANE_VFS_BATCHING") == QLatin1String("1"));
    const bool written = c.exec(cacheSize(10)) && c.exec("BEGIN;") && c.exec("DELETE FROM t;")
        && c.insertRows(2000, 50, 80000);
    std::printf("written %d\n", int(written));
    std::fflush(stdout);
    std::abort();
}

// filled(id, size): rowBlob() in SQL, so that the statements below say
// what they store.
void filledBlob(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const QByteArray blob = rowBlob(sqlite3_value_int(arguments[0]), sqlite3_value_int(arguments[1]));
    sqlite3_result_blob(context, blob.constData(), blob.size(), SQLITE_TRANSIENT);
}

int appendValues(void *values, int columns, char **texts, char **)
{
    for (int i = 0; i < columns; ++i)
        *static_cast<QByteArray *>(values) += ' ' + QByteArray(texts[i] ? texts[i] : "NULL");
    return 0;
}

// Child case: a session whose rows outgrow the disk under SORVANE_VFS_FILE
// (a small file system of its own), through the batching VFS when
// SORVANE_VFS_BATCHING is 1, without syncs when SORVANE_VFS_SYNC_OFF is 1.
// Prints each statement's result code with what it selected, then what the
// sqlite3 tool finds in the file left: the tool runs here, where that file
// system is mounted.
void childOutgrowsTheDisk()
{
    const QString path = qEnvironmentVariable("SORVANE_VFS_FILE");
    {
        Connection c(path, qEnvironmentVariable("SORVANE_VFS_BATCHING") == QLatin1String("1"));
        if (!c.db
            || sqlite3_create_function(c.db, "filled", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, filledBlob,
                                       nullptr, nullptr)
                   != SQLITE_OK
            || (qEnvironmentVariable("SORVANE_VFS_SYNC_OFF") == QLatin1String("1")
                && !c.exec("PRAGMA synchronous=OFF;"))) {
            std::printf("no connection\n");
            return;
        }
        for (const char *statement :
             {"CREATE TABLE t(id INTEGER PRIMARY KEY, data BLOB);", "INSERT INTO t VALUES (1, filled(1, 3000));",
              "UPDATE t SET data = filled(1, 20000);",
              "INSERT INTO t VALUES (2, filled(2, 30000)), (3, filled(3, 30000)), (4, filled(4, 30000));",
              "SELECT count(*) FROM t;", "UPDATE t SET data = filled(id, 40000);", "SELECT count(*) FROM t;"}) {
            QByteArray values;
            const int code = sqlite3_exec(c.db, statement, appendValues, &values, nullptr);
            std::printf("statement %d%s\n", code, values.constData());
        }
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("sqlite3"),
               {path, QStringLiteral("PRAGMA integrity_check; SELECT id, length(data), hex(sha3(data)) FROM t;")});
    if (!tool.waitForFinished(30000))
        std::printf("sqlite3 did not end: %s\n", qPrintable(tool.errorString()));
    for (const QByteArray &line : tool.readAll().split('\n')) {
        if (!line.isEmpty())
            std::printf("sqlite3: %s\n", line.constData());
    }
    std::fflush(stdout);
}

FatalCases fatalCases()
{
    return {{QStringLiteral("dies-in-transaction"), childDiesInTransaction},
            {QStringLiteral("outgrows-the-disk"), childOutgrowsTheDisk}};
}

QStringList linesStartingWith(const QString &text, const QString &start)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(start))
            lines << line;
    }
    return lines;
}

} // namespace

class TestWriteBatchingVfs : public QObject
{
    Q_OBJECT

private slots:
    void sameFileAsSystemVfs_data();
    void sameFileAsSystemVfs();
    void deathInTransactionRollsBack();
    void fullDiskAsSystemVfs_data();
    void fullDiskAsSystemVfs();

private:
    QTemporaryDir m_folder;
};

void TestWriteBatchingVfs::sameFileAsSystemVfs_data()
{
    QTest::addColumn<int>("cachePages");
    QTest::addColumn<bool>("rollBack");
    QTest::newRow("in the cache, committed") << 100000 << false;
    QTest::newRow("in the cache, rolled back") << 100000 << true;
    QTest::newRow("spilled, committed") << 10 << false;
    QTest::newRow("spilled, rolled back") << 10 << true;
}

void TestWriteBatchingVfs::sameFileAsSystemVfs()
{
    QFETCH(int, cachePages);
    QFETCH(bool, rollBack);
    QVERIFY(!WriteBatchingVfs::name().isEmpty());
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString system = m_folder.filePath(tag + QStringLiteral("-system.db"));
    const QString batching = m_folder.filePath(tag + QStringLiteral("-batching.db"));

    QVERIFY(runSession(system, false, cachePages, rollBack));
    QVERIFY(runSession(batching, true, cachePages, rollBack));

    const QByteArray expected = fileBytes(system);
    QVERIFY(expected.size() > 4 * 1024 * 1024);
    QVERIFY(fileBytes(batching) == expected);
    QVERIFY(!QFileInfo::exists(batching + QStringLiteral("-journal")));
    QString error;
    QCOMPARE(SqlTest::runSqlite({batching, QStringLiteral("PRAGMA integrity_check;")}, &error), QByteArray("ok\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray rows = SqlTest::runSqlite({batching, QStringLiteral("SELECT count(*), sum(length(data)) FROM t;")}, &error);
    // Rolled back: 60 rows of 70 000 bytes and the last one of 5 000.
    // Committed: 20 of the first rows cut by 999 bytes, 20 kept, 14 of the
    // 40 new ones of 90 000 cut, and the last one.
    QCOMPARE(rows, rollBack ? QByteArray("61|4205000\n") : QByteArray("81|6371034\n"));
}

void TestWriteBatchingVfs::deathInTransactionRollsBack()
{
    const QString original = m_folder.filePath(QStringLiteral("dies.db"));
    QVERIFY(runSession(original, true, 100000, false));
    const QStringList content{original, QStringLiteral("SELECT id, hex(data) FROM t ORDER BY id;")};
    QString error;
    const QByteArray rowsBefore = SqlTest::runSqlite(content, &error);
    QVERIFY2(error.isEmpty() && rowsBefore.size() > 1000000, qPrintable(error));

    // The same death through SQLite's own VFS and through ours.
    QByteArray rolledBack[2];
    for (const bool batching : {false, true}) {
        const QString path = m_folder.filePath(batching ? QStringLiteral("dies-batching.db")
                                                        : QStringLiteral("dies-system.db"));
        QVERIFY(QFile::copy(original, path));
        const QByteArray before = fileBytes(path);
        qputenv("SORVANE_VFS_FILE", path.toUtf8());
        qputenv("SORVANE_VFS_BATCHING", batching ? "1" : "0");
        const FatalCaseResult result = runFatalCase(QStringLiteral("dies-in-transaction"));
        qunsetenv("SORVANE_VFS_FILE");
        qunsetenv("SORVANE_VFS_BATCHING");
        QVERIFY2(result.crashed, qPrintable(result.output));
        QVERIFY2(result.output.contains(QStringLiteral("written 1")), qPrintable(result.output));
        // The spilled pages reached the file, their originals the journal.
        QVERIFY(fileBytes(path) != before);
        QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);

        QCOMPARE(SqlTest::runSqlite({path, QStringLiteral("PRAGMA integrity_check;")}, &error), QByteArray("ok\n"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(SqlTest::runSqlite({path, content.last()}, &error) == rowsBefore);
        rolledBack[batching] = fileBytes(path);
    }
    QVERIFY(rolledBack[true] == rolledBack[false]);
}

void TestWriteBatchingVfs::fullDiskAsSystemVfs_data()
{
    QTest::addColumn<int>("freeKiB");
    QTest::addColumn<bool>("syncOff");

    // Not even the table fits; then the table does, but not the first
    // row's journal. A run dropped when its write failed had SQLite roll
    // back from a journal it never wrote: a malformed database.
    QTest::newRow("0 KiB free") << 0 << false;
    QTest::newRow("12 KiB free") << 12 << false;
    // The three large rows fail at their commit; the rollback cuts the
    // pages they appended to the file, which then need no room.
    QTest::newRow("40 KiB free") << 40 << false;
    // Without syncs a failed run of the file is told by the file control
    // that stands for the sync, or the commit took the journal away from
    // pages never written.
    QTest::newRow("synchronous off, 20 KiB free") << 20 << true;
    QTest::newRow("synchronous off, 40 KiB free") << 40 << true;
}

// The same session on the same small disk through SQLite's own VFS and
// through ours: each statement ends alike (never as a malformed database),
// and the files left hold the same rows and pass the integrity check.
void TestWriteBatchingVfs::fullDiskAsSystemVfs()
{
    QFETCH(int, freeKiB);
    QFETCH(bool, syncOff);
    const QString unavailable = SmallDisk::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));

    QString output[2];
    for (const bool batching : {false, true}) {
        const QString disk =
            m_folder.filePath(QStringLiteral("disk-%1-%2-%3").arg(freeKiB).arg(syncOff).arg(batching));
        QVERIFY(QDir().mkpath(disk));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SORVANE_FATAL_CASE"), QStringLiteral("outgrows-the-disk"));
        environment.insert(QStringLiteral("SORVANE_VFS_FILE"), disk + QStringLiteral("/project"));
        environment.insert(QStringLiteral("SORVANE_VFS_BATCHING"), QString::number(int(batching)));
        environment.insert(QStringLiteral("SORVANE_VFS_SYNC_OFF"), QString::number(int(syncOff)));
        const QStringList command = SmallDisk::wrapper(disk, freeKiB) << QCoreApplication::applicationFilePath();
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(command.first(), command.mid(1));
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        output[batching] = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output[batching] + QString::fromLocal8Bit(child.readAllStandardError())));
    }

    const QStringList statements = linesStartingWith(output[false], QStringLiteral("statement "));
    QCOMPARE(statements.size(), 7);
    // The disk did fill up.
    QVERIFY2(statements.contains(QStringLiteral("statement %1").arg(SQLITE_FULL)), qPrintable(output[false]));
    const QStringList batchingStatements = linesStartingWith(output[true], QStringLiteral("statement "));
    QVERIFY2(!batchingStatements.contains(QStringLiteral("statement %1").arg(SQLITE_CORRUPT)),
             qPrintable(output[true]));
    QCOMPARE(batchingStatements, statements);
    for (const QString &run : output)
        QVERIFY2(run.contains(QStringLiteral("\nsqlite3: ok\n")), qPrintable(run));
    QCOMPARE(linesStartingWith(output[true], QStringLiteral("sqlite3: ")),
             linesStartingWith(output[false], QStringLiteral("sqlite3: ")));
}

SORVANE_TEST_MAIN_WITH_FATAL_CASES(TestWriteBatchingVfs, fatalCases)
#include "tst_writebatchingvfs.moc"
