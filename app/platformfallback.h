#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The toolkit aborts the process inside the application object's
// constructor when its default platform does not come up, before the
// command line is read: "--version" would end in a core dump. Made before
// the application object, this object offers the offscreen platform behind
// the default one, so that the toolkit comes up either way; the start then
// answers what needs no window (the version, a faulty option) and ends a
// start that needs one with explain() and exit code 1. A platform the user
// named (QT_QPA_PLATFORM, "-platform") stays the user's choice and is not
// touched.
//
// Why the default platform failed decides what the user reads. With no
// display to reach (DISPLAY and WAYLAND_DISPLAY unset, or the X server
// refusing the connection) it is noDisplayMessage(), and the toolkit's
// complaints about the display are dropped. Any other failure (the xcb
// plugin or a library it needs missing or broken, a plugin of another
// build) is failedPlatformMessage() followed by the toolkit's own messages
// unchanged: they name the plugin and, with QT_DEBUG_PLUGINS=1, the library,
// which is what leads to the fix.
//
// The toolkit's messages while it looks for a platform are held back until
// finish(). When not even the offscreen platform loads (a library both
// plugins need is broken), the toolkit's fatal message would abort the
// process: instead the command line is still answered and otherwise the
// explanation follows, both from inside the application object's
// constructor, and the process ends at once (the single-instance lock is
// not claimed yet). Other fatal messages pass at once.
class PlatformFallback
{
public:
    // The answers a start gives without a window: true when the command
    // line asked for one (the version, a faulty option), which was written,
    // with the exit code.
    using CommandLineAnswer = bool (*)(const QStringList &arguments, int *exitCode);

    // Before the application object, with the argument count and vector it
    // will see (the toolkit takes its own options out of them) and the
    // start's answer without a window.
    PlatformFallback(int &argc, char **argv, CommandLineAnswer answer);
    // Runs finish() when it has not run.
    ~PlatformFallback();
    PlatformFallback(const PlatformFallback &) = delete;
    PlatformFallback &operator=(const PlatformFallback &) = delete;

    // Once the application object exists: restores the environment and the
    // message handler and settles the held-back messages (passed on when the
    // default platform came up, kept for explain() otherwise).
    void finish();
    // The default platform did not come up and the offscreen one stands in:
    // no window can be shown.
    bool failed() const { return m_failure != Failure::None; }
    // Of those: there is no display to reach.
    bool noDisplay() const { return m_failure == Failure::NoDisplay; }
    // Writes to standard error why no window can be shown, as the class
    // comment describes; nothing when the default platform came up.
    void explain();

    // "Sorvane: no display to show the window on (...)", with the reason
    // taken from DISPLAY.
    static QString noDisplayMessage();
    // "Sorvane: could not start the display platform "xcb" (...)".
    static QString failedPlatformMessage();

private:
    enum class Failure { None, NoDisplay, PlatformFailed };

    bool m_offered = false;
    bool m_finished = false;
    Failure m_failure = Failure::None;
    bool m_platformWasSet = false;
    QByteArray m_previousPlatform;
    QtMessageHandler m_previousHandler = nullptr;
};
