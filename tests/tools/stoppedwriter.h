#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

// A child process that writes one file over and over, caught in the middle
// of a write: the test executable starts itself with an environment variable
// naming the destination (its main then writes it in a loop, after printing
// one line once it is ready, and one line "failed" for every write that
// failed). stopWhileWriting() stops the child (SIGSTOP)
// at a moment when the destination's folder holds more than it held before
// the child started, so that a write is under way and its files exist; the
// child can then be resumed, or killed (SIGKILL) as a crash or kill -9 ends a
// program. The destination itself does not count as made by a write.
class StoppedWriter
{
public:
    StoppedWriter(const QString &variable, const QString &destination)
        : m_folder(QFileInfo(destination).absolutePath())
        , m_destination(QFileInfo(destination).fileName())
        , m_before(entries())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(variable, destination);
        m_child.setProcessEnvironment(environment);
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start(QCoreApplication::applicationFilePath(), {});
        m_ready = m_child.waitForReadyRead(60000) && !m_child.readLine().trimmed().isEmpty();
    }

    ~StoppedWriter()
    {
        if (m_child.state() != QProcess::NotRunning)
            kill();
    }

    // Whether the child started and is ready to write.
    bool isReady() const { return m_ready; }

    enum Moment {
        AnyMoment,
        // Every file the write made is locked (flock) by the writer: the
        // write is past making its files.
        WhileLocked,
    };

    // The entries of the folder that the child's write under way made (the
    // destination aside), while the child stands stopped at such a moment;
    // empty when none was caught in time.
    QStringList stopWhileWriting(Moment moment = AnyMoment, int timeoutMs = 60000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && m_child.state() == QProcess::Running) {
            if (added().isEmpty()) {
                QThread::usleep(20);
                continue;
            }
            const pid_t pid = pid_t(m_child.processId());
            ::kill(pid, SIGSTOP);
            while (!deadline.hasExpired() && !isStopped(pid))
                QThread::usleep(20);
            const QStringList found = added();
            if (!found.isEmpty() && (moment == AnyMoment || allLocked(found)))
                return found;
            ::kill(pid, SIGCONT);
            // Past the moment just seen.
            QThread::usleep(200);
        }
        return {};
    }

    void resume() { ::kill(pid_t(m_child.processId()), SIGCONT); }

    // What the child printed after its first line.
    QByteArray output()
    {
        m_output += m_child.readAllStandardOutput();
        return m_output;
    }

    // Ends the child as kill -9 does; true when it ended so.
    bool kill()
    {
        ::kill(pid_t(m_child.processId()), SIGKILL);
        return m_child.waitForFinished(60000) && m_child.exitStatus() == QProcess::CrashExit;
    }

    QStringList entries() const
    {
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

private:
    QStringList added() const
    {
        QStringList found = entries();
        for (const QString &entry : m_before)
            found.removeOne(entry);
        found.removeOne(m_destination);
        return found;
    }

    bool allLocked(const QStringList &names) const
    {
        for (const QString &name : names) {
            const int fd = ::open(QFile::encodeName(m_folder + QLatin1Char('/') + name).constData(),
                                  O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return false;
            const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (free)
                return false;
        }
        return true;
    }

    // The state letter of /proc/<pid>/stat: "T" for a stopped process.
    static bool isStopped(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const int end = line.lastIndexOf(')');
        return end >= 0 && line.mid(end + 2, 1) == "T";
    }

    QString m_folder;
    QString m_destination;
    QStringList m_before;
    QProcess m_child;
    QByteArray m_output;
    bool m_ready = false;
};
