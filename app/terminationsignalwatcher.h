#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop (exit code 0) when the process receives SIGTERM,
// SIGINT or SIGHUP, as closing the last window does: the end of the run then
// goes through the normal shutdown, and the single-instance lock is released
// instead of being left to the next start. The signal handler only writes a
// byte into a socket pair; the GUI thread reads it through a notifier. One
// watcher at a time; the previous handlers return when it is destroyed.
// A run that must end otherwise (the screenshot run, with an exit code of
// its own) hears of the signal first. Quitting also ends the event loop of a
// modal box that is up, without an answer: code that shows boxes before the
// program's own event loop runs (the start guard) asks receivedSignal()
// after each, since the toolkit forgets a quit made before that loop starts.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignalWatcher(QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;

    // The last signal taken since a watcher was made, 0 when none (or none
    // watches). Set by the signal handler itself, so it is known at once,
    // also while no event loop runs.
    static int receivedSignal();

signals:
    // Emitted before the event loop is told to end.
    void received(int signalNumber);

private:
    void onSignal();

    QSocketNotifier *m_notifier = nullptr;
};
