/*
 * Writes a new file beside its destination and swaps it in when complete. The order is open(),
 * then the contents through write() or by way of fileName(), then commit(); an object destroyed
 * without a successful commit() removes its file. The descriptor m_fd carries the lock that keeps
 * other writers' cleanup away, so it stays open until the rename or the removal is done.
 */
#include "replacementfile.h"

#include "projectfiles.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As QTemporaryFile fills its places: ASCII letters and digits.
QString randomLetters(int count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    // sizeof counts the terminating zero, so 63 - 1 = 62 characters are available and bounded()
    // yields an index from 0 to 61.
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return text;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

ReplacementFile::ReplacementFile(const QString &destination)
    : m_destination(ProjectFiles::destinationFile(destination))
{
}

ReplacementFile::~ReplacementFile()
{
    // No descriptor means that open() did not succeed or commit() has already closed it, so there
    // is nothing to remove.
    if (m_fd < 0)
        return;
    // Removed while still locked, so that no one else takes it meanwhile.
    if (!m_committed)
        ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
}

void ReplacementFile::fail(int error, const QString &what)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

bool ReplacementFile::open(mode_t newFileMode)
{
    if (m_fd >= 0)
        return true;
    ProjectFiles::removeInterruptedSaves(m_destination);

    struct stat target;
    const bool replacesFile = ::stat(QFile::encodeName(m_destination).constData(), &target) == 0
        && S_ISREG(target.st_mode);
    const QString pattern = ProjectFiles::saveCopyTemplate(m_destination);
    const QString prefix = pattern.left(pattern.size() - 6);
    // A new name is tried when the last one was taken, or when another writer's cleanup got hold
    // of the file between its creation and the lock.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = prefix + randomLetters(6);
        const QByteArray nativeName = QFile::encodeName(name);
        // O_EXCL refuses a name that already exists instead of opening that file. O_CLOEXEC keeps
        // programs started meanwhile from inheriting the descriptor, and with it the lock.
        const int fd = ::open(nativeName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0) {
            const int error = errno;
            if (error == EEXIST)
                continue;
            fail(error, QStringLiteral("cannot create %1").arg(name));
            return false;
        }
        if (!ProjectFiles::lockSaveCopy(fd)) {
            // Another write removing leftovers took it before the lock: it
            // goes with that write.
            if (errno == EWOULDBLOCK) {
                ::close(fd);
                continue;
            }
            // Other lock errors, as on a file system without locks, do not stop the write; it goes
            // on without that protection.
            qWarning() << "Failed to lock" << name << "; another write may take it for a leftover";
        }
        // Or it was taken and removed before the lock.
        struct stat opened;
        struct stat named;
        // Equal device and inode numbers prove that the name still leads to the locked file.
        if (::fstat(fd, &opened) != 0 || ::stat(nativeName.constData(), &named) != 0 || !sameFile(opened, named)) {
            ::close(fd);
            continue;
        }
        // fchmod() is not subject to the umask. The mask drops the file type bits: 0100644 becomes
        // 0644.
        if (replacesFile)
            ::fchmod(fd, target.st_mode & 07777);
        m_fd = fd;
        m_fileName = name;
        return true;
    }
    m_error = QStringLiteral("no free name for %1").arg(pattern);
    return false;
}

bool ReplacementFile::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return false;
    // write() may take fewer bytes than offered: of 10000 bytes it may store 4096, and the next
    // round offers the other 5904 from offset 4096.
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            fail(written == 0 ? ENOSPC : errno, QStringLiteral("cannot write %1").arg(m_fileName));
            return false;
        }
        done += written;
    }
    return true;
}

bool ReplacementFile::commit()
{
    if (m_fd < 0 || m_committed)
        return m_committed;
    // replaceFile() opens the file again by name. Its fsync() covers the file's data whichever
    // descriptor wrote it, and closing that second descriptor does not release the flock() held
    // through m_fd. After a failure m_fd stays open, so the destructor still removes the file.
    if (!ProjectFiles::replaceFile(m_fileName, m_destination)) {
        m_error = QStringLiteral("cannot replace %1").arg(m_destination);
        return false;
    }
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    return true;
}
