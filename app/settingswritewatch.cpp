#include "settingswritewatch.h"

#include "dbmanager.h"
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
    m_markOfEarlierRun = m_markStands = QFileInfo::exists(markFileName());
    if (m_markOfEarlierRun) {
        QFile mark(markFileName());
        const QString why = mark.open(QIODevice::ReadOnly)
                                ? QString::fromUtf8(mark.readAll()).trimmed().replace(QLatin1Char('\n'), QStringLiteral(": "))
                                : mark.errorString();
        qWarning().noquote() << "The last run could not store the settings (" + why
                                    + "): the project file they name and whether it is saved are not taken.";
    }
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
    if (!m_failing)
        return conclude(failure(probePlace), true);
    // Told already: the next syncs only try the pending changes again.
    QSettings settings;
    settings.sync();
    if (settings.status() == QSettings::AccessError)
        return false;
    settle();
    return true;
}

bool SettingsWriteWatch::checkAtEnd()
{
    m_timer.stop();
    return conclude(failure(false), false);
}

bool SettingsWriteWatch::conclude(const QString &reason, bool mayAsk)
{
    if (!reason.isEmpty()) {
        report(reason, mayAsk);
        return false;
    }
    settle();
    return true;
}

void SettingsWriteWatch::checkAfterStore()
{
    const QString reason = failure(false);
    if (reason.isEmpty()) {
        settle();
        return;
    }
    // Before the commit that may follow: a run that ends now leaves the
    // mark, and the next start does not take the settings' stale state.
    setMark(reason);
    QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
}

void SettingsWriteWatch::earlierStateReplaced()
{
    m_markOfEarlierRun = false;
    checkAfterStore();
}

QString SettingsWriteWatch::markFileName()
{
    return QFileInfo(DbManager::workingProjectPath()).dir().filePath(QStringLiteral("SETTINGSNOTSTORED"));
}

void SettingsWriteWatch::setMark(const QString &reason)
{
    if (m_markStands)
        return;
    // Beside the working project only: its folder is not made here.
    QFile mark(markFileName());
    const QByteArray content = (fileName() + QLatin1Char('\n') + reason + QLatin1Char('\n')).toUtf8();
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate) || mark.write(content) != content.size()
        || !mark.flush()) {
        qCritical().noquote() << "The mark that the settings are not stored cannot be written in" << mark.fileName()
                              << ":" << mark.errorString();
        return;
    }
    mark.close();
    m_markStands = true;
}

void SettingsWriteWatch::settle()
{
    if (m_failing) {
        m_failing = false;
        qInfo().noquote() << "Settings stored again in" << QDir::toNativeSeparators(fileName());
    }
    // The mark of an earlier run stays until its state was replaced.
    if (!m_markStands || m_markOfEarlierRun)
        return;
    QFile mark(markFileName());
    if (mark.remove() || !mark.exists())
        m_markStands = false;
    else
        qWarning().noquote() << "The mark that the settings were not stored cannot be removed:" << mark.fileName()
                             << ":" << mark.errorString();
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
    m_failing = true;
    setMark(reason);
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
