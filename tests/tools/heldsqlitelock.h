#pragma once

// A lock on an SQLite file held the way another program holds it: its own
// connection (SQLite's C API, the system's default VFS) inside a transaction
// that is begun and never committed. Within one process SQLite keeps the
// locks of its connections apart as between processes, so a test may hold
// the lock itself against the code under test, in process or in a child.
// While it is held, the test must not open and close the file otherwise
// (QFile included): closing any descriptor of a file drops every lock the
// process holds on it.
//
//     HeldSqliteLock lock(path, "BEGIN EXCLUSIVE;");
//     QVERIFY2(lock.isHeld(), qPrintable(lock.error()));
//     ... the code under test finds the file locked ...
//     lock.release();

#include <QFile>
#include <QString>

#include <sqlite3.h>

class HeldSqliteLock
{
public:
    // `begin`: "BEGIN EXCLUSIVE;" keeps every other connection out, also
    // readers; "BEGIN IMMEDIATE;" with a write after it (`write`) lets
    // others read but not write.
    explicit HeldSqliteLock(const QString &path, const char *begin = "BEGIN EXCLUSIVE;", const char *write = nullptr)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_handle, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_handle));
            return;
        }
        m_held = run(begin) && (!write || run(write));
    }
    ~HeldSqliteLock()
    {
        release();
        sqlite3_close(m_handle);
    }
    HeldSqliteLock(const HeldSqliteLock &) = delete;
    HeldSqliteLock &operator=(const HeldSqliteLock &) = delete;

    bool isHeld() const { return m_held; }
    QString error() const { return m_error; }

    // Rolls the transaction back: the file is as before it was taken.
    void release()
    {
        if (m_held)
            run("ROLLBACK;");
        m_held = false;
    }

private:
    bool run(const char *statement)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_handle, statement, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        m_error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_handle));
        sqlite3_free(message);
        return false;
    }

    sqlite3 *m_handle = nullptr;
    bool m_held = false;
    QString m_error;
};
