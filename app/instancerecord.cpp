#include "instancerecord.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(int descriptor, const QByteArray &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(descriptor, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

bool writeWhole(int descriptor, const QByteArray &bytes)
{
    if (::ftruncate(descriptor, 0) != 0)
        return false;
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(descriptor, bytes.constData() + written, size_t(bytes.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A short write on a full disk sets no errno of its own.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

InstanceRecord::InstanceRecord(const QString &dataFolder)
    : m_path(QDir(dataFolder).filePath(fileName()))
{
}

InstanceRecord::~InstanceRecord()
{
    release();
}

QString InstanceRecord::fileName()
{
    return QStringLiteral("instance.lock");
}

InstanceRecord::Outcome InstanceRecord::take(const QString &serverName)
{
    release();
    const QString folder = QFileInfo(m_path).path();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("cannot make %1: %2").arg(folder, qt_error_string(errno));
        return Failed;
    }
    const QByteArray path = QFile::encodeName(m_path);
    // The holder before removes the record as it ends: one that was opened
    // just before may be locked after it was removed, and would lock nothing
    // that a later start sees.
    for (int round = 0; round < 3; ++round) {
        const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            m_error = QStringLiteral("cannot open %1: %2").arg(m_path, qt_error_string(errno));
            return Failed;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return HeldByAnother;
            m_error = QStringLiteral("cannot lock %1: %2").arg(m_path, qt_error_string(error));
            return Failed;
        }
        if (!sameFile(descriptor, path)) {
            ::close(descriptor);
            continue;
        }
        const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                                   + QFile::encodeName(serverName) + '\n';
        if (!writeWhole(descriptor, content)) {
            m_error = QStringLiteral("cannot write %1: %2").arg(m_path, qt_error_string(errno));
            // An empty record that stays locked would say nothing to a later
            // start about where this instance listens.
            ::unlink(path.constData());
            ::close(descriptor);
            return Failed;
        }
        m_descriptor = descriptor;
        return Taken;
    }
    m_error = QStringLiteral("%1 was removed again and again while it was being locked").arg(m_path);
    return Failed;
}

InstanceRecord::Holder InstanceRecord::holder(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QFile file(m_path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const int firstLineEnd = content.indexOf('\n');
        // Complete once both lines are there: the holder may have locked it
        // and not written it yet.
        if (firstLineEnd > 0 && content.endsWith('\n') && content.size() > firstLineEnd + 1) {
            Holder holder;
            holder.processId = content.left(firstLineEnd).toLongLong();
            holder.serverName = QFile::decodeName(content.mid(firstLineEnd + 1, content.size() - firstLineEnd - 2));
            return holder;
        }
        if (deadline.hasExpired())
            return Holder();
        QThread::msleep(qMin<qint64>(5, deadline.remainingTime()));
    }
}

bool InstanceRecord::isHeld() const
{
    const int descriptor = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

void InstanceRecord::release()
{
    if (m_descriptor < 0)
        return;
    const QByteArray path = QFile::encodeName(m_path);
    // Removed while still locked, so that no later start locks this file
    // after the instance that wrote it has gone.
    if (sameFile(m_descriptor, path))
        ::unlink(path.constData());
    ::close(m_descriptor);
    m_descriptor = -1;
}
