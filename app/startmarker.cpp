#include "startmarker.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

std::unique_ptr<QFile> startMarkerFile(const QString &phase)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return std::make_unique<QFile>(QDir(folder).filePath(QStringLiteral("STARTUP") + phase));
}

namespace StartMarker {

bool exists(const QString &phase)
{
    return startMarkerFile(phase)->exists();
}

bool create(const QString &phase)
{
    const std::unique_ptr<QFile> marker = startMarkerFile(phase);
    // On the very first start the folder does not exist yet, and a marker
    // that cannot be written would not guard anything.
    const QString folder = QFileInfo(*marker).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning() << "Could not make the data folder" << folder;
        return false;
    }
    if (!marker->open(QIODevice::WriteOnly)) {
        qWarning() << "Could not write the start marker" << marker->fileName() << ":" << marker->errorString();
        return false;
    }
    marker->close();
    return true;
}

void remove(const QString &phase)
{
    startMarkerFile(phase)->remove();
}

} // namespace StartMarker
