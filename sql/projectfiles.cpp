#include "projectfiles.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return path;
}

QString firstFreeTildeName(const QString &path)
{
    const auto taken = [](const QString &name) {
        const QFileInfo info(name);
        return info.exists() || info.isSymLink();
    };
    QString name = path + QLatin1Char('~');
    for (int n = 1; taken(name); ++n)
        name = path + QStringLiteral("~%1").arg(n);
    return name;
}

bool replaceFile(const QString &finishedFile, const QString &destination)
{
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

sqlite3 *nativeHandle(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        qCritical() << "Failed to obtain database driver. Type:" << handle.typeName();
        return nullptr;
    }
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.constData());
    if (!native)
        qCritical("Failed to create sqlite3 handle.");
    return native;
}

} // namespace ProjectFiles
