#include "platformfallback.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const char platformVariable[] = "QT_QPA_PLATFORM";
const QString offscreenPlatform = QStringLiteral("offscreen");

// One message held back while the toolkit looks for a display, with copies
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

QList<HeldMessage> heldMessages;
QtMessageHandler passOnHandler = nullptr;

void pass(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (passOnHandler)
        passOnHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

void holdBack(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The process ends right after a fatal message: it must be seen.
    if (type == QtFatalMsg) {
        pass(type, context, text);
        return;
    }
    heldMessages.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                         QByteArray(context.category), text});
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

PlatformFallback::PlatformFallback(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty(platformVariable) || namesPlatform(argc, argv))
        return;
    m_offered = true;
    m_platformWasSet = qEnvironmentVariableIsSet(platformVariable);
    m_previousPlatform = qgetenv(platformVariable);
    // The toolkit tries the platforms of the list in turn.
    qputenv(platformVariable, QByteArrayLiteral(QT_QPA_DEFAULT_PLATFORM_NAME ";offscreen"));
    heldMessages.clear();
    m_previousHandler = qInstallMessageHandler(&holdBack);
    passOnHandler = m_previousHandler;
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
    passOnHandler = nullptr;
    // Child processes (the flashing tools, a browser) see what the user set.
    if (m_platformWasSet)
        qputenv(platformVariable, m_previousPlatform);
    else
        qunsetenv(platformVariable);
    m_noDisplay = QCoreApplication::instance() && QGuiApplication::platformName() == offscreenPlatform;
    const QList<HeldMessage> held = std::exchange(heldMessages, {});
    if (m_noDisplay)
        return;
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                                         message.function.isNull() ? nullptr : message.function.constData(),
                                         message.category.isNull() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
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
        .arg(QCoreApplication::applicationName(), reason);
}
