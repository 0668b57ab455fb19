// The working project's VFS against SQLite's own: the same statements leave
// the same file, byte for byte, whether a transaction stays in SQLite's
// cache or spills pages to the file before its commit, and whether it
// commits or rolls back; a process that dies inside a transaction leaves a
// journal that the sqlite3 tool rolls back to the rows as they were and to
// the file that SQLite's own VFS leaves.
#include "fatalcase.h"
#include "sqltestsupport.h"
#include "writebatchingvfs.h"

#include <QFile>
#include <QFileInfo>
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

FatalCases fatalCases()
{
    return {{QStringLiteral("dies-in-transaction"), childDiesInTransaction}};
}

} // namespace

class TestWriteBatchingVfs : public QObject
{
    Q_OBJECT

private slots:
    void sameFileAsSystemVfs_data();
    void sameFileAsSystemVfs();
    void deathInTransactionRollsBack();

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

SORVANE_TEST_MAIN_WITH_FATAL_CASES(TestWriteBatchingVfs, fatalCases)
#include "tst_writebatchingvfs.moc"
