#pragma once

#include <QString>
#include <QStringList>

// The data folder and those of its ancestors that a start found missing
// ("TELV" and "TELV/Sorvane" below the data home on a first start). A start
// that ends (StartupAborted) removes every file it made, and its box says
// that nothing was left behind; the folders it made go too, but only once
// the last file in them is gone: the instance record goes with the
// application object, the log file only when the log sink, a static, is
// destroyed after main() returned. So this record is a static as well, made
// before the log sink and therefore destroyed after it.
class StartFolders
{
public:
    // The process's record, made on the first call. That call comes before
    // the first LogFile::instance(), so that the folders go after the log.
    static StartFolders &instance();

    // Notes which of folder and its ancestors do not exist now; called
    // before anything of the start makes them.
    void noteMissing(const QString &folder);
    // The start ended: at the end of the process the noted folders go,
    // deepest first, each only when it is empty then.
    void leaveNothing();

    ~StartFolders();
    StartFolders(const StartFolders &) = delete;
    StartFolders &operator=(const StartFolders &) = delete;

private:
    StartFolders() = default;

    QStringList m_missing; // deepest first
    bool m_leaveNothing = false;
};
