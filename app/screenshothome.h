#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// The screenshot run's own home: HOME and its settings, data and cache
// folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME) in a fresh
// temporary folder. The run starts from what a new user sees, whatever the
// user's own project holds, and never opens, changes or adds to the user's
// settings and data: a run nobody watches is a demonstration, not a session
// on the user's work. Make it before anything reads those places (the
// program reads them at each use, except QSettings, which keeps its folders
// once read and is pointed there as well). The log stays where the log
// handler, installed before, writes it.
//
// On destruction, after the windows and the working project are gone, the
// variables and QSettings' folders are put back and the folder is removed.
class ScreenshotHome
{
public:
    ScreenshotHome();
    ~ScreenshotHome();
    ScreenshotHome(const ScreenshotHome &) = delete;
    ScreenshotHome &operator=(const ScreenshotHome &) = delete;

    // False when the folder could not be made; nothing was changed then.
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }
    QString path() const { return m_root.path(); }

private:
    void set(const char *name, const QString &value);

    QTemporaryDir m_root;
    bool m_valid = false;
    QString m_error;
    QList<QPair<QByteArray, QByteArray>> m_saved; // name, value (null: was not set)
};
