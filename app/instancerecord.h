#pragma once

#include <QString>

// The record of the instance that works on one data folder: a file beside
// the data, locked (flock) while the instance runs and holding its process
// id and the path of its socket. The single-instance segment and socket lie
// where the start's environment puts them (runtime or temporary folder), so
// two starts of one user in different environments (a desktop session and
// su, ssh or a scheduled job) do not meet there; the settings and the working
// project do not depend on those folders, and here they meet. The lock goes
// with the process, however it ends, so a killed instance leaves no lock.
class InstanceRecord
{
public:
    // Who holds a record that another process locked.
    struct Holder
    {
        qint64 processId = 0; // 0: not known (it has not written the record yet)
        QString serverName;   // empty: it has no socket to hand a message to
    };

    explicit InstanceRecord(const QString &dataFolder);
    ~InstanceRecord();
    InstanceRecord(const InstanceRecord &) = delete;
    InstanceRecord &operator=(const InstanceRecord &) = delete;

    static QString fileName();
    QString path() const { return m_path; }

    enum Outcome { Taken, HeldByAnother, Failed };
    // Makes the data folder where needed, locks the record and writes this
    // process's id and serverName into it. HeldByAnother: another process
    // holds it (see holder()); Failed: see errorString().
    Outcome take(const QString &serverName);
    // What the holder wrote, waiting up to timeoutMs for a holder that has
    // locked the record but not written it yet.
    Holder holder(int timeoutMs) const;
    QString errorString() const { return m_error; }

    // Whether another process holds the record now; makes nothing.
    bool isHeld() const;

    // Removes the record and unlocks it; also done on destruction.
    void release();

private:
    QString m_path;
    QString m_error;
    int m_descriptor = -1;
};
