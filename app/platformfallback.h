#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Without a display (a start over ssh without X, a stale DISPLAY) the
// toolkit's default platform aborts the process inside the application
// object's constructor, before the command line is read: "--version" would
// end in a core dump. Made before the application object, this object offers
// the offscreen platform behind the default one, so that the toolkit comes up
// either way; the start then answers what needs no window (the version, a
// faulty option) and ends a start that needs one with noDisplayMessage(). A
// platform the user named (QT_QPA_PLATFORM, "-platform") stays the user's
// choice and is not touched.
//
// The toolkit's complaints while it looks for a display are held back until
// finish(): dropped when the offscreen platform stood in (noDisplayMessage()
// says it in the program's words), passed on otherwise. Fatal messages pass
// at once.
class PlatformFallback
{
public:
    // Before the application object, with the arguments it will see.
    PlatformFallback(int argc, char **argv);
    // Runs finish() when it has not run.
    ~PlatformFallback();
    PlatformFallback(const PlatformFallback &) = delete;
    PlatformFallback &operator=(const PlatformFallback &) = delete;

    // Once the application object exists: restores the environment and the
    // message handler and settles the held-back messages.
    void finish();
    // The default platform found no display and the offscreen one stands in.
    bool noDisplay() const { return m_noDisplay; }

    // "Sorvane: no display to show the window on (...)", with the reason
    // taken from DISPLAY.
    static QString noDisplayMessage();

private:
    bool m_offered = false;
    bool m_finished = false;
    bool m_noDisplay = false;
    bool m_platformWasSet = false;
    QByteArray m_previousPlatform;
    QtMessageHandler m_previousHandler = nullptr;
};
