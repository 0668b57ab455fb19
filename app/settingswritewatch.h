#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QTimer>

// Notices, for every writer at once, that the settings cannot be stored (a
// read-only file or folder, a full disk, a file where their folder should
// be). QSettings fails without a word, and what the program keeps there
// between runs would be lost unseen: above all whether the working project
// has unsaved changes, without which the next start's "New Project" discards
// that work without asking.
//
// The watch holds the settings file for the run. QSettings keeps one file
// object per path while any instance uses it, so the changes of a write that
// failed stay pending there and every later sync tries them again; a sync
// of a fresh instance then tells whether everything written so far is
// stored. It checks once the event loop runs (then also whether a file can
// be made in the settings folder at all), every checkIntervalMs after that,
// after each store of the project state (checkAfterStore), and once more at
// the end of the run, after the designer wrote its project state. A failure
// is logged at critical level and written to standard error with the file
// and the reason; while the event loop runs, the user is also told, in a
// box, unless nobody watches the run. It is told once for as long as the
// settings fail, and again when they fail after they were stored in
// between.
//
// While the settings may not hold what this run keeps there, a mark lies
// beside the working project (markFileName()), made at once when a failure
// is found and removed once what waits is stored. A start that finds it
// takes the project state in the settings as unknown (markedByEarlierRun()):
// the mark stays until the designer has shown the working project without
// that state and stored what it shows (earlierStateReplaced()). Only one
// watch lives at a time. GUI thread only.
class SettingsWriteWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultCheckIntervalMs = 5000;

    // userWatches: whether a box may tell the user (not in the screenshot
    // run, which ends at any box). Make it after the settings' folders are
    // chosen (QSettings::setPath) and before anything writes settings.
    explicit SettingsWriteWatch(bool userWatches, int checkIntervalMs = defaultCheckIntervalMs,
                                QObject *parent = nullptr);
    ~SettingsWriteWatch() override;

    QString fileName() const { return m_held.fileName(); }

    // Stores what is pending; false when the settings cannot be stored,
    // which the first time in the run is reported (with a box when the user
    // watches and the event loop runs). probePlace also tries whether a
    // file can be made beside the settings file, for a place that no write
    // has met yet.
    bool check(bool probePlace = false);
    // The last check, after the event loop ended: a failure goes to the log
    // and to standard error, also when it was reported before, but into no
    // box, which would hold up the end of a session.
    bool checkAtEnd();
    // After a store of state that the next start relies on, also from
    // inside a commit of the working project: a failure is marked at once,
    // and told from the event loop (no box, no event loop here).
    void checkAfterStore();
    // Whether a failure was reported in this run.
    bool hasReported() const { return m_reported; }

    // The mark that the settings may not hold the last project state: a
    // file "SETTINGSNOTSTORED" beside the working project, which holds the
    // settings file and the reason.
    static QString markFileName();
    // Whether the start found the mark of an earlier run that no run has
    // answered since.
    bool markedByEarlierRun() const { return m_markOfEarlierRun; }
    // The project state that the earlier run could not store was replaced
    // (the designer shows the working project untitled and unsaved) and
    // stored: the mark goes once the settings hold it.
    void earlierStateReplaced();

    // The watch of this run, null when none lives: whoever keeps state in
    // the settings asks it, or follows notStored, rather than take what it
    // reads there as current.
    static SettingsWriteWatch *current();

    // Why no settings file can be written at fileName, found by trying
    // without leaving anything behind: a folder on its way that is a file,
    // a file made and removed again in its folder (or the nearest one that
    // exists), the file itself opened for writing. Empty when all of that
    // works.
    static QString writeProblem(const QString &fileName);

signals:
    // A failure, once it is reported: the first of the run, and each one
    // after the settings were stored again.
    void notStored();

private:
    // Why what is pending cannot be stored; empty when it was.
    QString failure(bool probePlace) const;
    void report(const QString &reason, bool mayAsk);
    // Reports the failure, or settles when there is none; false on a
    // failure.
    bool conclude(const QString &reason, bool mayAsk);
    // Everything written so far is stored.
    void settle();
    void setMark(const QString &reason);

    QSettings m_held;
    QTimer m_timer;
    bool m_userWatches;
    bool m_reported = false;
    // A failure was told and nothing was stored since.
    bool m_failing = false;
    bool m_markStands = false;
    bool m_markOfEarlierRun = false;
};
