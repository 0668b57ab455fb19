/*
 * Builds read-only URIs for outside databases and moves a finished file over its destination in
 * one rename. A writer takes its new file's name from saveCopyTemplate(), locks it with
 * lockSaveCopy() and ends with replaceFile(). removeInterruptedSaves() matches names built from
 * the same infix and tries the same lock to tell abandoned files from live ones, so name, pattern
 * and lock have to change together.
 */
#include "projectfiles.h"

#include "sqlnames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace ProjectFiles {

QString readOnlyUri(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
}

bool readsUris(const QSqlDatabase &database)
{
    return database.connectOptions().split(QLatin1Char(';')).contains(QStringLiteral("QSQLITE_OPEN_URI"));
}

QString destinationFile(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows the link, so a dangling link yields its own path and the rename then
    // replaces the link itself.
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return path;
}

bool replaceFile(const QString &finishedFile, const QString &destination)
{
    // The data must reach the disk before the rename; otherwise a power loss could leave the
    // destination's name on incomplete contents.
    QFile file(finishedFile);
    if (!file.open(QIODevice::ReadOnly) || ::fsync(file.handle()) != 0) {
        qCritical() << "Failed to flush" << finishedFile << ":" << file.errorString();
        return false;
    }
    file.close();
    // POSIX rename replaces the destination atomically: readers see the old
    // file or the new one, never a mix.
    if (std::rename(QFile::encodeName(finishedFile).constData(),
                    QFile::encodeName(destination).constData())
        != 0) {
        qCritical() << "Failed to replace" << destination << ":" << std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

const QString saveCopyInfix = QStringLiteral(".saving-");
const QString journalSuffix = QStringLiteral("-journal");

} // namespace

QString saveCopyTemplate(const QString &destination)
{
    // The copy has to share the destination's folder, because rename() cannot cross file systems.
    // "/home/u/a.db" gives "/home/u/.a.db.saving-XXXXXX".
    const QFileInfo target(destination);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + saveCopyInfix
        + QStringLiteral("XXXXXX");
}

bool lockSaveCopy(int fileDescriptor)
{
    return ::flock(fileDescriptor, LOCK_EX | LOCK_NB) == 0;
}

int removeInterruptedSaves(const QString &destination)
{
    const QFileInfo target(destination);
    const QDir folder = target.absoluteDir();
    // QTemporaryFile fills the six places with ASCII letters and digits.
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QLatin1Char('.') + target.fileName() + saveCopyInfix)
        + QStringLiteral("[A-Za-z0-9]{6}(%1)?").arg(QRegularExpression::escape(journalSuffix))));
    const auto isPlainFile = [](const QFileInfo &info) { return info.isFile() && !info.isSymLink(); };

    int removed = 0;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Copies first, so that their journals go with them.
    for (const QFileInfo &entry : entries) {
        if (!ours.match(entry.fileName()).hasMatch() || entry.fileName().endsWith(journalSuffix)
            || !isPlainFile(entry))
            continue;
        QFile copy(entry.absoluteFilePath());
        // A save or export that still runs holds its file locked; the lock
        // of one that was cut short went with its process.
        if (!copy.open(QIODevice::ReadOnly) || !lockSaveCopy(copy.handle()))
            continue;
        // Still locked by this descriptor, which closes at the end of the pass. A writer that had
        // just created the file finds the lock taken or the name gone, and picks another name.
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    for (const QFileInfo &entry : entries) {
        if (!ours.match(entry.fileName()).hasMatch() || !entry.fileName().endsWith(journalSuffix)
            || !isPlainFile(entry))
            continue;
        // Chopping the 8 characters of "-journal" gives the name of the copy. A journal whose copy
        // still exists stays, since a running save may need it; one whose copy went earlier is
        // removed too.
        const QString copyName = entry.absoluteFilePath().chopped(journalSuffix.size());
        if (!QFileInfo::exists(copyName) && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    if (removed > 0)
        qInfo().noquote() << "Removed" << removed << "files of interrupted saves or exports of" << destination;
    return removed;
}

sqlite3 *nativeHandle(const QSqlDatabase &database)
{
    sqlite3 *native = Sql::sqliteHandle(database);
    if (!native)
        qCritical() << "Failed to obtain the SQLite handle of the connection. Driver:" << database.driverName();
    return native;
}

} // namespace ProjectFiles
