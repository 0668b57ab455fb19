#include "settingswritewatch.h"

#include "prompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

namespace {

SettingsWriteWatch *runningWatch = nullptr;

} // namespace

SettingsWriteWatch::SettingsWriteWatch(bool userWatches, int checkIntervalMs, QObject *parent)
    : QObject(parent)
    , m_userWatches(userWatches)
{
    runningWatch = this;
    m_timer.setInterval(checkIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer.start();
    // The first look, once the window is up: a place that cannot be written
    // is told before the user starts working.
    QTimer::singleShot(0, this, [this] { check(true); });
}

SettingsWriteWatch::~SettingsWriteWatch()
{
    if (runningWatch == this)
        runningWatch = nullptr;
}

SettingsWriteWatch *SettingsWriteWatch::current()
{
    return runningWatch;
}

bool SettingsWriteWatch::check(bool probePlace)
{
    if (m_reported) {
        // Told once: the next syncs only try the pending changes again.
        QSettings settings;
        settings.sync();
        return settings.status() != QSettings::AccessError;
    }
    const QString reason = failure(probePlace);
    if (!reason.isEmpty())
        report(reason, true);
    return reason.isEmpty();
}

bool SettingsWriteWatch::checkAtEnd()
{
    m_timer.stop();
    const QString reason = failure(false);
    if (!reason.isEmpty())
        report(reason, false);
    return reason.isEmpty();
}

QString SettingsWriteWatch::failure(bool probePlace) const
{
    // A fresh instance: QSettings keeps an error status for good, and the
    // question is whether what is pending now can be stored.
    QSettings settings;
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        const QString reason = writeProblem(settings.fileName());
        return reason.isEmpty() ? tr("the file could not be written") : reason;
    }
    return probePlace ? writeProblem(settings.fileName()) : QString();
}

void SettingsWriteWatch::report(const QString &reason, bool mayAsk)
{
    m_reported = true;
    const QString file = QDir::toNativeSeparators(fileName());
    const QString name = QCoreApplication::applicationName();
    qCritical().noquote() << "Settings cannot be stored in" << file << ":" << reason;
    const QString line = tr("%1: the settings cannot be stored in \"%2\": %3. What %1 keeps for the next start is "
                            "lost: the project file and whether it has unsaved changes, the recent projects and "
                            "the folders last used.")
                             .arg(name, file, reason);
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
    emit notStored();
    if (!mayAsk || !m_userWatches)
        return;
    Prompter::current().critical(
        nullptr, tr("Settings Not Stored"),
        tr("%1 cannot store its settings in \"%2\": %3.\n\nWhat it keeps for the next start is lost when it ends: "
           "the project file and whether it has unsaved changes, the recent projects and the folders last used. "
           "Save your project before you quit.")
            .arg(name, file, reason));
}

QString SettingsWriteWatch::writeProblem(const QString &fileName)
{
    // Tried without making anything that stays: the folders a first write
    // makes are not made here, and the file that is tried goes again.
    const QFileInfo file(fileName);
    QFileInfo folder(file.absolutePath());
    while (!folder.exists() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
        folder.setFile(folder.absolutePath());
    if (!folder.isDir())
        return tr("its folder cannot be made: %1").arg(qt_error_string(ENOTDIR));
    // QSettings writes a lock file and a new file in the folder and renames
    // the new one over the settings.
    QTemporaryFile probe(QDir(folder.absoluteFilePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(file.fileName())));
    if (!probe.open())
        return probe.errorString();
    if (probe.write("\n", 1) != 1 || !probe.flush())
        return probe.errorString();
    if (file.exists()) {
        QFile existing(fileName);
        if (!existing.open(QIODevice::ReadWrite))
            return existing.errorString();
    }
    return QString();
}
