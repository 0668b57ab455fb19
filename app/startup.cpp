#include "startup.h"

#include "logfile.h"
#include "orvdeviceconfigrepo.h"
#include "orvmanagerwindow.h"
#include "platformfallback.h"
#include "plotstyle.h"
#include "presetmanager.h"
#include "prompter.h"
#include "screenshotmode.h"
#include "settingswritewatch.h"
#include "startfolders.h"
#include "startoptions.h"
#include "terminationsignalwatcher.h"
#include "zevapplication.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The parser's own answers to the version option and to faulty arguments,
// with its texts and exit codes. QCommandLineParser::process() would call
// exit() and so leave the single-instance segment behind; returning lets the
// application object release it. The names are the program's own, not the
// application object's: a start whose display platform did not come up
// answers before the application object has its names.
bool parseArguments(QCommandLineParser &parser, const QStringList &arguments, int *exitCode)
{
    const QString name = QString::fromLatin1(Sorvane::applicationName);
    if (!parser.parse(arguments)) {
        const QString text = name + QStringLiteral(": ") + parser.errorText();
        std::fprintf(stderr, "%s\n", qPrintable(text));
        *exitCode = 1;
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        const QString text = name + QLatin1Char(' ') + QString::fromLatin1(Sorvane::applicationVersion);
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
        *exitCode = 0;
        return false;
    }
    return true;
}

// What a start answers without a window, for a start whose toolkit found no
// platform at all.
bool answerWithoutWindow(const QStringList &arguments, int *exitCode)
{
    QCommandLineParser parser;
    addStartOptions(parser);
    return !parseArguments(parser, arguments, exitCode);
}

// The screenshot mode shows no window to a user, so handing "raise" over
// would bring the running instance to the front and end as if the pictures
// were made. The run keeps to one instance per user, as every start does.
int refuseScreenshotsBesideRunningInstance()
{
    const QString name = QString::fromLatin1(Sorvane::applicationName);
    const QString text =
        QCoreApplication::translate("Startup",
                                    "%1: another %1 is running for this user, and the screenshot run (%2) does not "
                                    "render beside it: nothing was rendered. Quit the running %1 first.")
            .arg(name, QLatin1String(ScreenshotMode::environmentVariable));
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

// A hand-over that failed is also told where a shell started it: the box may
// be on a screen nobody looks at, and the start ends with -1 either way.
void tellFailedHandOver(const QString &title, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));
    std::fflush(stderr);
    Prompter::current().critical(nullptr, title, text);
}

} // namespace

int handOverToRunningInstance(ZevApplication &application, const QByteArray &message)
{
    if (application.sendMessage(message, Sorvane::handOverTimeoutMs))
        return 0;
    const QString organisation = QCoreApplication::organizationName();
    const QString name = QCoreApplication::applicationName();
    if (application.foundThroughDataRecord()) {
        // Nothing of the data was opened: the instance there keeps it.
        const QString process = application.dataHolderProcessId() > 0
                                    ? QCoreApplication::translate("Startup", "process %1")
                                          .arg(application.dataHolderProcessId())
                                    : QCoreApplication::translate("Startup", "a process that did not say which");
        const QString text =
            QCoreApplication::translate("Startup",
                                        "%1 already runs for this data (%2) in another session, as %3, and cannot "
                                        "be reached from here. This start ends without opening the working project; "
                                        "use the running %1, or quit it first.")
                .arg(name, QDir::toNativeSeparators(ZevApplication::dataFolder()), process);
        tellFailedHandOver(QCoreApplication::translate("Startup", "%1 %2 Already Running").arg(organisation, name),
                           text);
        return -1;
    }
    tellFailedHandOver(
        QCoreApplication::translate("Startup", "%1 %2 Not Responding").arg(organisation, name),
        QCoreApplication::translate("Startup",
                                    "There seems to be antoher open instance of %1 %2, but it is not responding.")
            .arg(organisation, name));
    return -1;
}

void prepareFirstInstance(const StartOptions &options)
{
    installLogHandler(options.loggingMode);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    qDebug().noquote() << "Starting" << QCoreApplication::organizationName()
                       << QGuiApplication::applicationDisplayName() << ", version"
                       << QCoreApplication::applicationVersion();
}

int runSorvane(int &argc, char **argv)
{
    QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setStyle(QString::fromLatin1(Sorvane::widgetStyle));
    PlatformFallback platform(argc, argv, &answerWithoutWindow);
    ZevApplication application(QString::fromLatin1(Sorvane::organisationName),
                               QString::fromLatin1(Sorvane::applicationName), argc, argv);
    // Before the guard makes the data folder, and before the log sink
    // exists, which must end before these folders go.
    StartFolders::instance().noteMissing(ZevApplication::dataFolder());
    platform.finish();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Sorvane::applicationVersion));

    QCommandLineParser parser;
    addStartOptions(parser);
    int exitCode = 0;
    if (!parseArguments(parser, QCoreApplication::arguments(), &exitCode))
        return exitCode;
    // Everything from here on needs a window, the hand-over included: its
    // failure is a message box.
    if (platform.failed()) {
        platform.explain();
        return 1;
    }
    const StartOptions options = readStartOptions(parser);

    // The screenshot run works on data of its own and shows no window: it
    // never takes the guard, so that a start of the user's meanwhile becomes
    // the user's instance instead of handing over to it.
    if (!ScreenshotMode::folderFromEnvironment().isEmpty()) {
        if (application.userInstanceRuns())
            return refuseScreenshotsBesideRunningInstance();
    } else {
        application.claimSingleInstance();
        if (application.isRunning())
            return handOverToRunningInstance(application, options.startMessage);
    }

    // SIGTERM, SIGINT and SIGHUP end the event loop as closing the window
    // does, so that the run's end is not lost and the lock is released.
    TerminationSignalWatcher terminationWatcher;

    prepareFirstInstance(options);
    // Said once the log handler is there, so that it reaches the log file.
    if (!application.runtimeFolderNote().isEmpty())
        qWarning().noquote() << application.runtimeFolderNote();
    for (const QString &problem : application.guardProblems())
        qWarning().noquote() << problem;
    // The screenshot run's own home comes before anything reads settings or
    // data, and outlives the window and its working project; the run's log
    // goes where the user's logs go.
    std::unique_ptr<ScreenshotMode> screenshots;
    const QString screenshotFolder = ScreenshotMode::folderFromEnvironment();
    if (!screenshotFolder.isEmpty()) {
        screenshots = std::make_unique<ScreenshotMode>(screenshotFolder);
        if (!screenshots->isReady()) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(QCoreApplication::translate(
                                        "Startup", "%1: the screenshot run cannot make its own settings and data "
                                                   "folders (%2): nothing was rendered.")
                                        .arg(QCoreApplication::applicationName(), screenshots->errorString())));
            return 1;
        }
        QObject::connect(&terminationWatcher, &TerminationSignalWatcher::received, screenshots.get(),
                         &ScreenshotMode::stopOnSignal);
    }
    // Whatever writes settings, a failure is noticed here; a run that
    // nobody watches tells no box.
    SettingsWriteWatch settingsWatch(!screenshots);
    ORVDeviceConfigRepo registry(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                 QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                 QStringLiteral(":/vmconfig"));
    // Every window built from here on relies on the plot style.
    setUpPlotStyle();

    std::unique_ptr<OrvManagerWindow> window;
    try {
        window = std::make_unique<OrvManagerWindow>(&registry, options.flashSizeMbit, options.interfaceAddress,
                                                    options.developerMode);
    } catch (const StartupAborted &reason) {
        qCritical() << "Start aborted:" << reason.what();
        // The log may lie in the very folder that failed; a start that ends
        // says why where a terminal or a session log sees it too. Nothing
        // that it made stays, the log file it made neither, nor the folders
        // it made for them.
        if (options.loggingMode != QLatin1String("console")) {
            std::fprintf(stderr, "%s: the start ended: %s\n", Sorvane::applicationName, reason.what());
            LogFile::instance().leaveNothing();
        }
        StartFolders::instance().leaveNothing();
        // As the screenshot run and the shell tell an end by a signal.
        return reason.signalNumber() != 0 ? 128 + reason.signalNumber() : 2;
    }
    window->show();

    if (screenshots)
        screenshots->start(window.get());

    // A file on the first instance's own command line is answered like one
    // sent by a later start, once the window is up.
    if (!options.files.isEmpty()) {
        const QByteArray message = options.startMessage;
        OrvManagerWindow *target = window.get();
        QTimer::singleShot(0, target, [target, message] { target->processApplicationMessage(message); });
    }

    const int loopExitCode = application.exec();
    settingsWatch.checkAtEnd();
    const int runExitCode = screenshots ? screenshots->finish() : loopExitCode;
    // A change of the working project that was not written ends the run as
    // a failed write, also when its write failed while quitting, after the
    // event loop had its code.
    return window->presetManager()->hasFailedWrite() ? PresetManager::WriteFailureExitCode : runExitCode;
}
