#include "platformfallback.h"

#include "startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char platformVariable[] = "QT_QPA_PLATFORM";
const QString offscreenPlatform = QStringLiteral("offscreen");

// One message held back while the toolkit looks for a platform, with copies
// of what its context points to.
struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

// The platform search, process-wide as the message handler is: what the
// handler holds back and what it needs when no platform comes up at all.
struct PlatformSearch
{
    bool active = false;
    QList<HeldMessage> held;
    QtMessageHandler passOn = nullptr;
    int *argc = nullptr;
    char **argv = nullptr;
    PlatformFallback::CommandLineAnswer answer = nullptr;
};

PlatformSearch search;

QMessageLogContext contextOf(const HeldMessage &message)
{
    return QMessageLogContext(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                              message.function.isNull() ? nullptr : message.function.constData(),
                              message.category.isNull() ? nullptr : message.category.constData());
}

// Straight to the handler the toolkit would have used, so that a fatal
// message is written without ending the process.
void pass(QtMessageHandler handler, const HeldMessage &message)
{
    const QMessageLogContext context = contextOf(message);
    if (handler)
        handler(message.type, context, message.text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(message.type, context, message.text)));
}

HeldMessage copy(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    return {type, QByteArray(context.file), context.line, QByteArray(context.function), QByteArray(context.category),
            text};
}

enum class Cause { NoDisplay, PlatformFailed };

// Whether the default platform failed for want of a display. The xcb
// plugin says so in its own words when the X server is not there or refuses
// the connection; should those words ever change, the user reads the
// toolkit's messages instead of a cause that may be wrong.
Cause causeOfFailure(const QList<HeldMessage> &held)
{
    const bool displaySet = !qEnvironmentVariableIsEmpty("DISPLAY");
    if (!displaySet && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return Cause::NoDisplay;
    if (displaySet) {
        for (const HeldMessage &message : held) {
            if (message.category == "qt.qpa.xcb"
                && message.text.startsWith(QLatin1String("could not connect to display")))
                return Cause::NoDisplay;
        }
    }
    return Cause::PlatformFailed;
}

void writeExplanation(Cause cause, const QList<HeldMessage> &held, QtMessageHandler handler)
{
    if (cause == Cause::NoDisplay) {
        std::fprintf(stderr, "%s\n", qPrintable(PlatformFallback::noDisplayMessage()));
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(PlatformFallback::failedPlatformMessage()));
    std::fflush(stderr);
    for (const HeldMessage &message : held)
        pass(handler, message);
}

// Not even the offscreen platform came up, and the toolkit's fatal message
// would abort the process inside the application object's constructor. The
// start answers what it can from there and ends without running anything
// more: nothing that needs releasing exists yet.
[[noreturn]] void endWithoutPlatform(const QMessageLogContext &context, const QString &text)
{
    search.active = false;
    qInstallMessageHandler(search.passOn);
    QStringList arguments;
    for (int i = 0; i < *search.argc; ++i)
        arguments << QString::fromLocal8Bit(search.argv[i]);
    int exitCode = 1;
    if (!search.answer || !search.answer(arguments, &exitCode)) {
        search.held.append(copy(QtFatalMsg, context, text));
        writeExplanation(causeOfFailure(search.held), search.held, search.passOn);
        exitCode = 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

void holdBack(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        if (search.active && QGuiApplication::platformName().isEmpty())
            endWithoutPlatform(context, text);
        // The process ends right after any other fatal message: it must be
        // seen.
        pass(search.passOn, copy(type, context, text));
        return;
    }
    search.held.append(copy(type, context, text));
}

// "-platform name" or "--platform name", as the toolkit reads its arguments.
bool namesPlatform(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return true;
    }
    return false;
}

} // namespace

PlatformFallback::PlatformFallback(int &argc, char **argv, CommandLineAnswer answer)
{
    if (!qEnvironmentVariableIsEmpty(platformVariable) || namesPlatform(argc, argv))
        return;
    m_offered = true;
    m_platformWasSet = qEnvironmentVariableIsSet(platformVariable);
    m_previousPlatform = qgetenv(platformVariable);
    // The toolkit tries the platforms of the list in turn.
    qputenv(platformVariable, QByteArrayLiteral(QT_QPA_DEFAULT_PLATFORM_NAME ";offscreen"));
    search.active = true;
    search.held.clear();
    search.argc = &argc;
    search.argv = argv;
    search.answer = answer;
    m_previousHandler = qInstallMessageHandler(&holdBack);
    search.passOn = m_previousHandler;
}

PlatformFallback::~PlatformFallback()
{
    finish();
}

void PlatformFallback::finish()
{
    if (m_finished || !m_offered)
        return;
    m_finished = true;
    qInstallMessageHandler(m_previousHandler);
    search.active = false;
    // Child processes (the flashing tools, a browser) see what the user set.
    if (m_platformWasSet)
        qputenv(platformVariable, m_previousPlatform);
    else
        qunsetenv(platformVariable);
    const bool standsIn = QCoreApplication::instance() && QGuiApplication::platformName() == offscreenPlatform;
    if (standsIn) {
        m_failure = causeOfFailure(search.held) == Cause::NoDisplay ? Failure::NoDisplay : Failure::PlatformFailed;
        return;
    }
    const QList<HeldMessage> held = std::exchange(search.held, {});
    for (const HeldMessage &message : held)
        qt_message_output(message.type, contextOf(message), message.text);
}

void PlatformFallback::explain()
{
    if (!failed())
        return;
    const QList<HeldMessage> held = std::exchange(search.held, {});
    writeExplanation(noDisplay() ? Cause::NoDisplay : Cause::PlatformFailed, held, m_previousHandler);
}

QString PlatformFallback::noDisplayMessage()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString reason = display.isEmpty()
                               ? QStringLiteral("DISPLAY is not set")
                               : QStringLiteral("cannot connect to display \"%1\"").arg(display);
    return QCoreApplication::translate("Startup",
                                       "%1: no display to show the window on (%2). Start %1 in a graphical "
                                       "session, or set DISPLAY to a running X server.")
        .arg(QString::fromLatin1(Sorvane::applicationName), reason);
}

QString PlatformFallback::failedPlatformMessage()
{
    return QCoreApplication::translate("Startup",
                                       "%1: could not start the display platform \"%2\" (the toolkit's messages "
                                       "follow; QT_DEBUG_PLUGINS=1 makes it name the library that failed to load).")
        .arg(QString::fromLatin1(Sorvane::applicationName), QStringLiteral(QT_QPA_DEFAULT_PLATFORM_NAME));
}
