#include "dbmanager.h"
#include "designerjourneyanswers.h"
#include "devicepreset.h"
#include "isolatedenvironment.h"
#include "logchecker.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "sorvanerun.h"
#include "treeitemaddress.h"
#include "xvfbserver.h"
#include "zevapplication.h"

#include <QDirIterator>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace {

const QString received = QStringLiteral("Received application message: ");
// "ORV 500-1", the device type a new project comes with (one output).
constexpr int oneOutputType = 0x8C;

// The user's working project as the designer stores it (in the places the
// environment names): a project of the type a new one comes with, its
// working preset changed by `change`, and whatever `addToList` stores
// beside it. Empty when written, else what went wrong.
QString writeWorkingProject(const std::function<void(DevicePreset *)> &change,
                            const std::function<bool(ORVDeviceConfigRepo *, DbManager *)> &addToList = nullptr)
{
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    ORVDeviceConfigRepo registry(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                 QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                 QStringLiteral(":/vmconfig"));
    std::unique_ptr<DbManager> db = DbManager::openWorkingProject(&registry);
    if (db->fileState() != DbManager::Valid)
        return QStringLiteral("the working project cannot be made");
    {
        PresetManager manager(&registry, db.get(), 16);
        manager.setCurrentDeviceTypeId(oneOutputType);
        change(manager.workingPreset());
        bool written = false;
        manager.writeWorkingPresetChangesToDb([&written] { written = true; });
        if (!QTest::qWaitFor([&written] { return written; }, 20000))
            return QStringLiteral("the working preset was not written");
    }
    if (addToList && !addToList(&registry, db.get()))
        return QStringLiteral("the further preset was not stored");
    return QString();
}

// A display number whose X server is not there (a stale DISPLAY).
QString missingDisplay()
{
    int number = 917;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

} // namespace

class TestSorvaneProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartDeliversItsMessage_data();
    void secondStartDeliversItsMessage();
    void socatReachesTheInstance_data();
    void socatReachesTheInstance();
    void twoStartsAtOnceLeaveOneInstance();
    void commandLineIsAnsweredBeforeHandOver();
    void startWhoseDisplayPlatformFails_data();
    void startWhoseDisplayPlatformFails();
    void secondStartWritesNoLogAndNoSettings();
    void logModesOnDisk_data();
    void logModesOnDisk();
    void restartEmptiesSessionAndContinuesDailyFile_data();
    void restartEmptiesSessionAndContinuesDailyFile();
    void outdatedDailyFilesGoAtStart();
    void killedInstanceDoesNotBlockTheNextStart();
    void fileOnFirstStartIsAnsweredAfterStart();
    void screenshotRunEndsCleanly();
    void screenshotRunBesideRunningInstance_data();
    void screenshotRunBesideRunningInstance();
    void screenshotRunLeavesTheUsersFilesAlone_data();
    void screenshotRunLeavesTheUsersFilesAlone();
    void screenshotRunEndsOnSignal_data();
    void screenshotRunEndsOnSignal();
    void screenshotRunEndsAtABoxNobodyAnswers();
    void runScriptSaysDoneOnlyWithPictures_data();
    void runScriptSaysDoneOnlyWithPictures();
    void designerJourneyFromMeasurementsToDevice();

private:
    QString socketPath() const;
    QString logsFolder() const { return m_environment->appLocalData() + QStringLiteral("/logs"); }
    // The user's home as a row of the screenshot tests describes it.
    QString prepareHome(const QString &home);
    // Every file of the user's home but the logs.
    QMap<QString, QByteArray> usersFiles() const
    {
        return filesBelow(m_environment->home(), {QStringLiteral(".local/share/TELV/Sorvane/logs")});
    }
    // The homes of their own that screenshot runs left in the temporary folder.
    QStringList runHomesLeft() const
    {
        return QDir(m_environment->tmp()).entryList({QStringLiteral("sorvane-screenshot-home-*")},
                                                    QDir::AllEntries | QDir::Hidden);
    }
    // A screenshot run on the real program, its pictures below the test's
    // folder, outside the home.
    QProcessEnvironment screenshotEnvironment() const
    {
        QProcessEnvironment variables = offscreenEnvironment();
        variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), screenshotFolder());
        return variables;
    }
    QString screenshotFolder() const { return m_environment->root() + QStringLiteral("/screenshots"); }
    // Starts an instance and waits until it listens for later starts.
    bool startInstance(SorvaneRun &run);
    bool waitForText(SorvaneRun &run, const QString &text);

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestSorvaneProcess::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestSorvaneProcess::cleanup()
{
    m_environment.reset();
}

QString TestSorvaneProcess::socketPath() const
{
    return m_environment->runtime() + QLatin1Char('/')
           + ZevApplication::instanceKey(QStringLiteral("TELV"), QStringLiteral("Sorvane"));
}

bool TestSorvaneProcess::startInstance(SorvaneRun &run)
{
    return QTest::qWaitFor([&] { return QFileInfo::exists(socketPath()) || !run.isRunning(); }, 20000)
           && run.isRunning();
}

bool TestSorvaneProcess::waitForText(SorvaneRun &run, const QString &text)
{
    return QTest::qWaitFor([&] { return run.standardError().contains(text); }, 20000);
}

void TestSorvaneProcess::secondStartDeliversItsMessage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file: raise") << QStringList() << "\"raise\"";
    QTest::newRow("one file") << QStringList{"room.orvp"} << "\"open:room.orvp\"";
    QTest::newRow("two files: the first") << QStringList{"../a/first.ddd", "second.ddd"} << "\"open:../a/first.ddd\"";
}

void TestSorvaneProcess::secondStartDeliversItsMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY(startInstance(instance));
    SorvaneRun second(arguments);
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + message), qPrintable(instance.standardError()));
    QCOMPARE(instance.standardError().count(received), 1);
    // The instance keeps running, and a session end quits it cleanly.
    QVERIFY(instance.isRunning());
    QCOMPARE(instance.stop(), 0);
}

void TestSorvaneProcess::socatReachesTheInstance_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("raise") << QByteArray("raise");
    QTest::newRow("open a file") << QByteArray("open:/home/user/Room.orvp");
}

void TestSorvaneProcess::socatReachesTheInstance()
{
    QFETCH(QByteArray, message);
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    QVERIFY2(!socat.isEmpty(), "socat is missing: run scripts/install-deps.sh");
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY(startInstance(instance));

    QProcess client;
    client.start(socat, {QStringLiteral("-u"), QStringLiteral("STDIN"),
                         QStringLiteral("UNIX-CONNECT:") + socketPath()});
    QVERIFY(client.waitForStarted(10000));
    client.write(message);
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(10000));
    QCOMPARE(client.exitCode(), 0);
    QVERIFY2(waitForText(instance, received + QLatin1Char('"') + QString::fromUtf8(message) + QLatin1Char('"')),
             qPrintable(instance.standardError()));
}

void TestSorvaneProcess::twoStartsAtOnceLeaveOneInstance()
{
    for (int round = 0; round < 3; ++round) {
        SorvaneRun a({QStringLiteral("--log"), QStringLiteral("console")});
        SorvaneRun b({QStringLiteral("--log"), QStringLiteral("console")});
        QVERIFY(QTest::qWaitFor([&] { return !a.isRunning() || !b.isRunning(); }, 20000));
        SorvaneRun &later = a.isRunning() ? b : a;
        SorvaneRun &instance = a.isRunning() ? a : b;
        QCOMPARE(runToEnd(later), 0);
        QVERIFY(instance.isRunning());
        QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")),
                 qPrintable(instance.standardError()));
        QVERIFY(!later.standardError().contains(QStringLiteral("Starting")));
        QCOMPARE(instance.stop(), 0);
    }
}

void TestSorvaneProcess::commandLineIsAnsweredBeforeHandOver()
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString standardOutput;
        QString standardError;
    };
    const Case cases[] = {
        {"version", {"--version"}, 0, "Sorvane 1.0.1\n", ""},
        {"version, short form, with a file", {"-v", "room.orvp"}, 0, "Sorvane 1.0.1\n", ""},
        {"unknown option", {"--bogus"}, 1, "", "Sorvane: Unknown option 'bogus'.\n"},
        {"no help option", {"--help"}, 1, "", "Sorvane: Unknown option 'help'.\n"},
        {"missing value", {"--log"}, 1, "", "Sorvane: Missing value after '--log'.\n"},
    };

    // One running instance for every case: none of them may reach it.
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY(startInstance(instance));
    for (const Case &c : cases) {
        SorvaneRun start(c.arguments);
        const QByteArray name(c.name);
        QVERIFY2(runToEnd(start) == c.exitCode, name.constData());
        QVERIFY2(start.standardOutput() == c.standardOutput, qPrintable(c.name + QStringLiteral(": ") + start.standardOutput()));
        QVERIFY2(start.standardError() == c.standardError, qPrintable(c.name + QStringLiteral(": ") + start.standardError()));
    }

    // Nothing was handed over: the next message is the instance's first.
    SorvaneRun probe({});
    QCOMPARE(runToEnd(probe), 0);
    QVERIFY(waitForText(instance, received));
    QCOMPARE(instance.standardError().count(received), 1);
}

void TestSorvaneProcess::startWhoseDisplayPlatformFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");        // "none", "gone" (no server there), "xvfb", "wayland only"
    QTest::addColumn<QString>("brokenLibrary");  // found before the system's, unloadable; empty: none
    QTest::addColumn<bool>("debugPlugins");      // QT_DEBUG_PLUGINS=1
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("firstLine");      // of standard error; empty: standard error stays empty
    QTest::addColumn<QStringList>("toolkitLines"); // what follows, in this order; %1 is the broken library's folder

    const QString noDisplay = QStringLiteral("Sorvane: no display to show the window on (DISPLAY is not set). Start "
                                             "Sorvane in a graphical session, or set DISPLAY to a running X server.");
    const QString unreachable = QStringLiteral("Sorvane: no display to show the window on (cannot connect to "
                                               "display \"%1\"). Start Sorvane in a graphical session, or set "
                                               "DISPLAY to a running X server.");
    const QString failed = QStringLiteral("Sorvane: could not start the display platform \"xcb\" (the toolkit's "
                                          "messages follow; QT_DEBUG_PLUGINS=1 makes it name the library that "
                                          "failed to load).");
    const QString version = QStringLiteral("Sorvane 1.0.1\n");
    const QString unknownOption = QStringLiteral("Sorvane: Unknown option 'bogus'.");
    // The toolkit's own words; the rows check that they reach the user
    // unchanged, not what they say.
    const QString xcbNotLoaded =
        QStringLiteral("qt.qpa.plugin: Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
    const QString offscreenNotLoaded = QStringLiteral(
        "qt.qpa.plugin: Could not load the Qt platform plugin \"offscreen\" in \"\" even though it was found.");
    const QString noPlatform = QStringLiteral("This application failed to start because no Qt platform plugin could "
                                              "be initialized. Reinstalling the application may fix this problem.");
    // The xcb plugin's own library: the most common way a start fails on a
    // fresh desktop. Both platforms need fontconfig, the program does not.
    const QString xcbLibrary = QStringLiteral("libQt5XcbQpa.so.5");
    const QString bothPlatformsLibrary = QStringLiteral("libfontconfig.so.1");
    const QStringList none;

    // No display to reach: what needs no window is answered, the rest ends
    // with the program's words only.
    QTest::newRow("version") << QStringList{"--version"} << "none" << "" << false << 0 << version << "" << none;
    QTest::newRow("version, display gone") << QStringList{"--version"} << "gone" << "" << false << 0 << version << ""
                                           << none;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "none" << "" << false << 1 << "" << unknownOption
                                    << none;
    QTest::newRow("plain start") << QStringList() << "none" << "" << false << 1 << "" << noDisplay << none;
    QTest::newRow("plain start, display gone") << QStringList() << "gone" << "" << false << 1 << "" << unreachable
                                               << none;
    QTest::newRow("file to open") << QStringList{"room.orvp"} << "none" << "" << false << 1 << "" << noDisplay
                                  << none;
    QTest::newRow("plain start, no display, no platform loads")
        << QStringList() << "none" << bothPlatformsLibrary << false << 1 << "" << noDisplay << none;

    // A display that works and a platform that does not: never "no
    // display", and the toolkit's messages follow unchanged.
    QTest::newRow("plain start, xcb library broken")
        << QStringList() << "xvfb" << xcbLibrary << false << 1 << "" << failed << QStringList{xcbNotLoaded};
    QTest::newRow("plain start, xcb library broken, plugin debugging")
        << QStringList() << "xvfb" << xcbLibrary << true << 1 << "" << failed
        << QStringList{QStringLiteral("%1/libQt5XcbQpa.so.5"), xcbNotLoaded};
    QTest::newRow("file to open, xcb library broken")
        << QStringList{"room.orvp"} << "xvfb" << xcbLibrary << false << 1 << "" << failed << QStringList{xcbNotLoaded};
    QTest::newRow("version, xcb library broken")
        << QStringList{"--version"} << "xvfb" << xcbLibrary << false << 0 << version << "" << none;
    QTest::newRow("unknown option, xcb library broken")
        << QStringList{"--bogus"} << "xvfb" << xcbLibrary << false << 1 << "" << unknownOption << none;
    QTest::newRow("plain start, Wayland display only")
        << QStringList() << "wayland only" << "" << false << 1 << "" << failed
        << QStringList{QStringLiteral("qt.qpa.xcb: could not connect to display"), xcbNotLoaded};

    // Not even the offscreen platform loads: the toolkit would abort.
    QTest::newRow("plain start, no platform loads")
        << QStringList() << "xvfb" << bothPlatformsLibrary << false << 1 << "" << failed
        << QStringList{xcbNotLoaded, offscreenNotLoaded, noPlatform};
    QTest::newRow("version, no platform loads")
        << QStringList{"--version"} << "xvfb" << bothPlatformsLibrary << false << 0 << version << "" << none;
    QTest::newRow("unknown option, no platform loads")
        << QStringList{"--bogus"} << "xvfb" << bothPlatformsLibrary << false << 1 << "" << unknownOption << none;
}

// A start whose default platform does not come up (over ssh without X, a
// stale DISPLAY, a broken or missing library of the platform plugin) and no
// platform named. What needs no window is answered; a start that needs one
// ends with exit code 1 and a message that names the cause, neither aborting
// in the toolkit nor starting the first instance's work.
void TestSorvaneProcess::startWhoseDisplayPlatformFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(QString, brokenLibrary);
    QFETCH(bool, debugPlugins);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, toolkitLines);

    QProcessEnvironment variables = loggingEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_DEBUG_PLUGINS"})
        variables.remove(QString::fromLatin1(name));
    std::unique_ptr<XvfbServer> xvfb;
    if (display == QLatin1String("xvfb")) {
        xvfb = std::make_unique<XvfbServer>();
        QVERIFY2(xvfb->error().isEmpty(), qPrintable(xvfb->error()));
        variables.insert(QStringLiteral("DISPLAY"), xvfb->display());
    } else if (display == QLatin1String("gone")) {
        variables.insert(QStringLiteral("DISPLAY"), missingDisplay());
        firstLine.replace(QStringLiteral("%1"), variables.value(QStringLiteral("DISPLAY")));
    } else if (display == QLatin1String("wayland only")) {
        variables.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    }
    // An empty file where the dynamic linker looks first: the library is
    // there, and does not load.
    const QString libraries = m_environment->root() + QStringLiteral("/broken-libraries");
    if (!brokenLibrary.isEmpty()) {
        QVERIFY(QDir().mkpath(libraries));
        QFile library(libraries + QLatin1Char('/') + brokenLibrary);
        QVERIFY(library.open(QIODevice::WriteOnly));
        const QString searched = variables.value(QStringLiteral("LD_LIBRARY_PATH"));
        variables.insert(QStringLiteral("LD_LIBRARY_PATH"),
                         searched.isEmpty() ? libraries : libraries + QLatin1Char(':') + searched);
    }
    if (debugPlugins)
        variables.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));

    SorvaneRun start(arguments, variables);
    QCOMPARE(runToEnd(start), exitCode);
    QCOMPARE(start.standardOutput(), standardOutput);
    const QString standardError = start.standardError();
    if (firstLine.isEmpty()) {
        QCOMPARE(standardError, QString());
    } else {
        QCOMPARE(standardError.section(QLatin1Char('\n'), 0, 0), firstLine);
        const QString rest = standardError.section(QLatin1Char('\n'), 1);
        if (toolkitLines.isEmpty())
            QCOMPARE(rest, QString());
        int from = 0;
        for (QString line : toolkitLines) {
            line.replace(QStringLiteral("%1"), libraries);
            const int at = rest.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("missing, or out of order: %1\nin:\n%2").arg(line, rest)));
            from = at + line.size();
        }
    }
    // A display that works is never reported missing, not even by a second
    // message.
    if (display == QLatin1String("xvfb"))
        QVERIFY2(!standardError.contains(QLatin1String("no display")), qPrintable(standardError));
    QVERIFY2(!QFileInfo::exists(logsFolder()), "a log was written");
    QVERIFY2(QDir(m_environment->configHome()).isEmpty(), "settings were written");
}

void TestSorvaneProcess::secondStartWritesNoLogAndNoSettings()
{
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY(startInstance(instance));
    SorvaneRun second({QStringLiteral("--log"), QStringLiteral("session")});
    QCOMPARE(runToEnd(second), 0);
    QVERIFY(waitForText(instance, received));
    QCOMPARE(instance.stop(), 0);

    // The running instance keeps its working project there, but no log.
    QVERIFY2(!QFileInfo::exists(logsFolder()), "a log was written");
    QVERIFY2(QDir(m_environment->configHome()).isEmpty(), "settings were written");
}

void TestSorvaneProcess::logModesOnDisk_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("logFile"); // below the logs folder; empty: standard error

    const QString today = QStringLiteral("day_%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
    QTest::newRow("console") << "console" << "";
    QTest::newRow("session") << "session" << "session.log";
    QTest::newRow("circular") << "circular" << today;
    QTest::newRow("letter case differs: circular") << "Session" << today;
    QTest::newRow("empty value: circular") << "" << today;
}

void TestSorvaneProcess::logModesOnDisk()
{
    QFETCH(QString, mode);
    QFETCH(QString, logFile);

    SorvaneRun instance({QStringLiteral("--log=") + mode});
    QVERIFY(startInstance(instance));
    SorvaneRun second({});
    QCOMPARE(runToEnd(second), 0);

    const QString starting = QStringLiteral("Starting TELV Sorvane , version 1.0.1");
    if (logFile.isEmpty()) {
        QVERIFY(waitForText(instance, received));
        QCOMPARE(instance.stop(), 0);
        QVERIFY2(!QFileInfo::exists(logsFolder()), "console mode made log files");
        QVERIFY(instance.standardError().contains(starting));
        QTemporaryFile captured;
        QVERIFY(captured.open());
        captured.write(instance.standardError().toLocal8Bit());
        captured.close();
        const QString complaint = checkLogLayout(QStringLiteral("console"), captured.fileName());
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        return;
    }

    const QString path = logsFolder() + QLatin1Char('/') + logFile;
    QVERIFY(QTest::qWaitFor([&] { return readAll(path).contains(received); }, 20000));
    QCOMPARE(instance.stop(), 0);
    QCOMPARE(QDir(logsFolder()).entryList(QDir::Files), QStringList{logFile});
    QVERIFY(readAll(path).contains(starting));
    QVERIFY2(instance.standardError().isEmpty(), qPrintable(instance.standardError()));
    const QString complaint = checkLogLayout(QStringLiteral("file"), path);
    QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
}

void TestSorvaneProcess::restartEmptiesSessionAndContinuesDailyFile_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("logFile");

    QTest::newRow("session") << "session" << "session.log";
    QTest::newRow("circular") << "circular"
                              << QStringLiteral("day_%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
}

void TestSorvaneProcess::restartEmptiesSessionAndContinuesDailyFile()
{
    QFETCH(QString, mode);
    QFETCH(QString, logFile);

    const bool session = mode == QLatin1String("session");
    const QString path = logsFolder() + QLatin1Char('/') + logFile;
    const QString starting = QStringLiteral("Starting TELV Sorvane");
    const QString earlier = QStringLiteral("a line of an earlier run\n");
    QVERIFY(QDir().mkpath(logsFolder()));
    for (int run = 1; run <= 2; ++run) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(earlier.toUtf8());
        file.close();

        SorvaneRun instance({QStringLiteral("--log"), mode});
        // This run has started once its own "Starting" line is in the file.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString text = readAll(path);
                return session ? !text.contains(earlier) && text.contains(starting) : text.count(starting) == run;
            },
            20000));
        QCOMPARE(instance.stop(), 0);
    }
    const QString text = readAll(path);
    QCOMPARE(text.count(earlier), session ? 0 : 2);
    QCOMPARE(text.count(starting), session ? 1 : 2);
}

void TestSorvaneProcess::outdatedDailyFilesGoAtStart()
{
    QVERIFY(QDir().mkpath(logsFolder()));
    const QDate today = QDate::currentDate();
    const auto dayFile = [this](const QDate &date) -> QString {
        return logsFolder() + QStringLiteral("/day_%1.log").arg(date.toString(Qt::ISODate));
    };
    for (const QString &path : {dayFile(today.addDays(-7)), dayFile(today.addDays(-8)),
                                QString(logsFolder() + QStringLiteral("/day_notadate.log"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    SorvaneRun instance({});
    QVERIFY(startInstance(instance));
    QVERIFY(QTest::qWaitFor([&] { return readAll(dayFile(today)).contains(QStringLiteral("Starting")); }, 20000));
    QCOMPARE(instance.stop(), 0);

    QVERIFY(QFileInfo::exists(dayFile(today.addDays(-7))));
    QVERIFY(!QFileInfo::exists(dayFile(today.addDays(-8))));
    QVERIFY(QFileInfo::exists(logsFolder() + QStringLiteral("/day_notadate.log")));
}

void TestSorvaneProcess::killedInstanceDoesNotBlockTheNextStart()
{
    {
        SorvaneRun crashed({QStringLiteral("--log"), QStringLiteral("console")});
        QVERIFY(startInstance(crashed));
        QVERIFY(waitForText(crashed, QStringLiteral("Starting")));
        crashed.process().kill();
        QVERIFY(crashed.waitForEnd());
    }
    // Killed while its window may still be built: the start marker it may
    // leave would ask the next start about a reset, which is not what this
    // test is about.
    QFile::remove(m_environment->appLocalData() + QStringLiteral("/STARTUPdev"));
    // Its segment and socket file are left behind; the next start must still
    // become the instance instead of finding it "Not Responding".
    QVERIFY(QFileInfo::exists(socketPath()));
    SorvaneRun next({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY2(waitForText(next, QStringLiteral("Starting")), qPrintable(next.standardError()));
    SorvaneRun later({});
    QCOMPARE(runToEnd(later), 0);
    QVERIFY2(waitForText(next, received + QStringLiteral("\"raise\"")), qPrintable(next.standardError()));
    QCOMPARE(next.stop(), 0);
}

void TestSorvaneProcess::fileOnFirstStartIsAnsweredAfterStart()
{
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console"), QStringLiteral("notes.txt")});
    const QString answer = received + QStringLiteral("\"open:notes.txt\"");
    QVERIFY2(waitForText(instance, answer), qPrintable(instance.standardError()));
    const QString output = instance.standardError();
    QVERIFY(output.indexOf(QStringLiteral("Starting")) < output.indexOf(answer));
}

void TestSorvaneProcess::screenshotRunEndsCleanly()
{
    // Pictures go to the build folder, where a developer looks at them.
    const QString folder = QStringLiteral(SORVANE_SCREENSHOT_FOLDER "/sorvane-run");
    QVERIFY(QDir(folder).removeRecursively());
    qputenv("SORVANE_SCREENSHOT_DIR", QFile::encodeName(folder));
    SorvaneRun run({});
    qunsetenv("SORVANE_SCREENSHOT_DIR");
    QCOMPARE(runToEnd(run, 90000), 0);

    // The device the demo project defines, with its first preset shown.
    const QStringList table = readAll(folder + QStringLiteral("/device-table.txt")).split(QLatin1Char('\n'));
    QVERIFY2(table.size() >= 2, qPrintable(table.join(QLatin1Char('\n'))));
    QVERIFY(table.first().startsWith(QStringLiteral("Name\t")));
    const QStringList demoRows = table.filter(QRegularExpression(QStringLiteral("^R506 LOW Demo\t")));
    QCOMPARE(demoRows.size(), 1);
    QVERIFY2(demoRows.first().split(QLatin1Char('\t')).contains(QStringLiteral("Speech")), qPrintable(demoRows.first()));

    QStringList pictures;
    for (const char *name : {"manager-window", "device-table", "about", "mock-device-manager", "demo-device-editor",
                             "firmware-update", "usb-firmware-update",
                             "device-info", "vendor-data", "vendor-id", "configuration-inputs",
                             "configuration-limiter", "configuration-eq-gain", "configuration-speakers",
                             "configuration-crossover"})
        pictures << folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    // The designer's flashing box, flashing and after its end.
    for (const char *name : {"flash-log-flashing", "flash-log-finished"})
        pictures << folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    // The designer window on its pages and its signal-flow window.
    for (const char *name : {"designer-page-inputs", "designer-signal-flow"})
        pictures << folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
    QProcess check;
    check.start(QStringLiteral(SORVANE_PYTHON3),
                QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/check_png.py")} + pictures);
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());

    // The controller window on the first demo row: its pictures, and live
    // control end to end. Output 1's gain was dragged down by 8 steps of
    // 1.5 dB from the preset's 0 dB and the master gain set to -6.5 dB,
    // unmuted; the simulated device holds what the window shows last.
    {
        QStringList controllerPictures;
        for (const char *name : {"controller-synchronizing", "controller-main", "controller-preset-menu",
                                 "controller-naming", "controller-lost"})
            controllerPictures << folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        QProcess checkController;
        checkController.start(QStringLiteral(SORVANE_PYTHON3),
                              QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/check_png.py")} + controllerPictures);
        QVERIFY(checkController.waitForFinished(60000));
        QVERIFY2(checkController.exitCode() == 0, checkController.readAllStandardOutput().constData());

        const QString windowValues = readAll(folder + QStringLiteral("/controller-window.txt"));
        const QString deviceValues = readAll(folder + QStringLiteral("/controller-device.txt"));
        const QStringList lines = windowValues.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(windowValues));
        QCOMPARE(lines.first(), QStringLiteral("output 1 gain -12.0 mute 0"));
        QCOMPARE(lines.last(), QStringLiteral("master gain -6.5 mute 0"));
        QCOMPARE(deviceValues, windowValues);
    }

    // The run worked in a home of its own, which is gone: of the user's
    // home it wrote its log only, where the user's logs lie.
    QCOMPARE(usersFiles().keys(), QStringList());
    QCOMPARE(runHomesLeft(), QStringList());
    const QStringList logs = QDir(logsFolder()).entryList({QStringLiteral("*.log")}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    QVERIFY(readAll(logsFolder() + QLatin1Char('/') + logs.first()).contains(QStringLiteral("Starting")));
}

void TestSorvaneProcess::screenshotRunBesideRunningInstance_data()
{
    QTest::addColumn<bool>("ownHome");
    // The instance is the user's, whatever home folder a start is given.
    QTest::newRow("same home") << false;
    QTest::newRow("another home folder") << true;
}

// A screenshot run shows no window to a user: beside a running instance it
// must neither hand "raise" over (which would bring that instance to the
// front and end as if the pictures were made) nor touch its files.
void TestSorvaneProcess::screenshotRunBesideRunningInstance()
{
    QFETCH(bool, ownHome);

    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY(startInstance(instance));
    QVERIFY(waitForText(instance, QStringLiteral("Starting")));

    const QString folder = m_environment->root() + QStringLiteral("/screenshots");
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), folder);
    const QString otherHome = m_environment->root() + QStringLiteral("/other-home");
    if (ownHome) {
        variables.insert(QStringLiteral("HOME"), otherHome);
        variables.insert(QStringLiteral("XDG_DATA_HOME"), otherHome + QStringLiteral("/.local/share"));
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHome + QStringLiteral("/.config"));
        variables.insert(QStringLiteral("XDG_CACHE_HOME"), otherHome + QStringLiteral("/.cache"));
    }
    SorvaneRun rendering({}, variables);
    QCOMPARE(runToEnd(rendering), 1);
    QCOMPARE(rendering.standardOutput(), QString());
    QCOMPARE(rendering.standardError(),
             QStringLiteral("Sorvane: another Sorvane is running for this user, and the screenshot run "
                            "(SORVANE_SCREENSHOT_DIR) does not render beside it: nothing was rendered. Quit the "
                            "running Sorvane first.\n"));
    QVERIFY2(QDir(folder).entryList({QStringLiteral("*")}, QDir::Files).isEmpty(), "something was rendered");
    QVERIFY2(!QFileInfo::exists(otherHome), "the rendering run made its home folder");
    QVERIFY2(!QFileInfo::exists(logsFolder()), "a log was written");
    QVERIFY2(QDir(m_environment->configHome()).isEmpty(), "settings were written");

    // Nothing was handed over: the next message is the instance's first.
    QVERIFY(instance.isRunning());
    SorvaneRun probe({});
    QCOMPARE(runToEnd(probe), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    QCOMPARE(instance.standardError().count(received), 1);
    QCOMPARE(instance.stop(), 0);
}

QString TestSorvaneProcess::prepareHome(const QString &home)
{
    QString error;
    if (home == QLatin1String("normal starts")) {
        // As a new user starts and quits the program (twice: the second
        // start finds what the first left).
        for (int start = 0; start < 2 && error.isEmpty(); ++start) {
            // Stopped once it watches for the signal (it says "Starting"
            // after that), as a session's end finds a running program.
            SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
            const bool started = startInstance(instance);
            const bool watching = started && waitForText(instance, QStringLiteral("Starting"));
            const int exitCode = watching ? instance.stop() : -3;
            if (exitCode != 0)
                error = QStringLiteral("a normal start failed (started %1, exit code %2): %3")
                            .arg(started)
                            .arg(exitCode)
                            .arg(instance.standardError());
        }
    } else if (home == QLatin1String("IIR crossover, locks off")) {
        // The user's crossover of IIR filters, with the locks, the impulse
        // response windowing and the measurement's equalisation off, which
        // a FIR crossover would switch on.
        error = writeWorkingProject([](DevicePreset *preset) {
            preset->setValue(TreeItemAddress{"device", "xover-type"}, 3);
            for (const char *tag : {"spl-locked", "delay-locked"})
                preset->setValue(TreeItemAddress{"device", QLatin1String(tag)}, false);
            for (const char *tag : {"ir-windowing", "equalize-measurement"})
                preset->setValue(TreeItemAddress{"device", "output", 0, "crossover-fir", QLatin1String(tag)}, false);
        });
    } else if (home == QLatin1String("needs a repair")) {
        // Beside the working preset one written elsewhere, which names a
        // measurement the project does not hold: the designer repairs it
        // when it opens, and says so in a box.
        error = writeWorkingProject([](DevicePreset *) {}, [](ORVDeviceConfigRepo *registry, DbManager *db) {
            std::unique_ptr<DevicePreset> preset(
                registry->createPreset(registry->presetTypeForDeviceType(oneOutputType)));
            preset->setContext(db->presetContext());
            Orv::fixPresetIssues(preset.get(), preset->findIssues());
            preset->setValue(TreeItemAddress{"device", "output", 0, "measurement-id"}, 40);
            return db->presetList()->appendEmptyRow()
                   && db->presetList()->savePresetToNewRow(QStringLiteral("Written Elsewhere"), preset.get());
        });
    }
    if (!error.isEmpty())
        return error;
    // The user's own settings and the toolkit's file-dialog history.
    const QString documents = m_environment->home() + QStringLiteral("/Documents");
    const QList<QPair<QString, QByteArray>> settings = {
        {QStringLiteral("/TELV/Sorvane.ini"),
         "[General]\nisProjectDirty=false\nprojectFnam=" + QFile::encodeName(documents) + "/Venue.orvp\n"},
        {QStringLiteral("/QtProject.conf"),
         "[FileDialog]\nhistory=file://" + QFile::encodeName(documents) + "\nlastVisited=file://"
             + QFile::encodeName(documents) + "\n"}};
    for (const auto &file : settings) {
        QFile out(m_environment->configHome() + file.first);
        if (!QDir().mkpath(QFileInfo(out).absolutePath()) || !out.open(QIODevice::WriteOnly)
            || out.write(file.second) != file.second.size())
            return QStringLiteral("cannot write ") + out.fileName();
    }
    return QString();
}

void TestSorvaneProcess::screenshotRunLeavesTheUsersFilesAlone_data()
{
    QTest::addColumn<QString>("home");
    QTest::newRow("a home of normal starts") << "normal starts";
    QTest::newRow("an IIR crossover with its locks off") << "IIR crossover, locks off";
    QTest::newRow("a project that needs a repair") << "needs a repair";
}

// The screenshot run is a demonstration that nobody watches: whatever the
// user's home holds, it renders what a new user sees, ends on its own and
// leaves every file of the user's settings and data as it was (its log
// aside), and no home of its own behind.
void TestSorvaneProcess::screenshotRunLeavesTheUsersFilesAlone()
{
    QFETCH(QString, home);
    const QString error = prepareHome(home);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QMap<QString, QByteArray> before = usersFiles();
    QVERIFY2(before.contains(QStringLiteral(".local/share/TELV/Sorvane/project")), qPrintable(before.keys().join(' ')));

    SorvaneRun run({}, screenshotEnvironment());
    QVERIFY2(runToEnd(run, 180000) == 0, qPrintable(run.standardError().right(3000)));
    for (const char *name : {"manager-window", "designer-page-crossover", "designer-crossover-fir-one-output",
                             "flash-log-finished", "controller-main"})
        QVERIFY2(QFileInfo::exists(screenshotFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")),
                 name);
    QCOMPARE(differences(before, usersFiles()), QString());
    QCOMPARE(runHomesLeft(), QStringList());
}

void TestSorvaneProcess::screenshotRunEndsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("when"); // a text of the run's log; empty: 3 s into the run

    QTest::newRow("SIGTERM 3 s into the run") << int(SIGTERM) << "normal starts" << "";
    QTest::newRow("SIGINT 3 s into the run") << int(SIGINT) << "normal starts" << "";
    // Once the designer opened, where on the user's project its repair box
    // would wait.
    QTest::newRow("SIGTERM where the repair box waited")
        << int(SIGTERM) << "needs a repair" << "Screenshot mode: wrote demo-device-editor.png";
    QTest::newRow("SIGINT where the repair box waited")
        << int(SIGINT) << "needs a repair" << "Screenshot mode: wrote demo-device-editor.png";
}

// A CI time-out or a user's Ctrl+C ends the run promptly, with the signal's
// exit code and nothing of the user's written: the run's waits honour the
// quit under way instead of spinning.
void TestSorvaneProcess::screenshotRunEndsOnSignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, home);
    QFETCH(QString, when);
    const QString error = prepareHome(home);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QMap<QString, QByteArray> before = usersFiles();

    SorvaneRun run({QStringLiteral("--log"), QStringLiteral("console")}, screenshotEnvironment());
    if (when.isEmpty()) {
        QTest::qWait(3000);
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return run.standardError().contains(when) || !run.isRunning(); }, 60000),
                 qPrintable(run.standardError().right(3000)));
    }
    QVERIFY2(run.isRunning(), qPrintable(run.standardError().right(3000)));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(run.process().processId()), signalNumber), 0);
    QVERIFY2(run.waitForEnd(5000), "the run went on after the signal");
    qInfo() << "Ended" << clock.elapsed() << "ms after the signal";
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 128 + signalNumber);
    const QString name = signalNumber == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
    QVERIFY2(run.standardError().contains(QStringLiteral("\nSorvane: the screenshot run ends: stopped by %1 before its "
                                                         "last picture\n")
                                              .arg(name)),
             qPrintable(run.standardError().right(3000)));
    QCOMPARE(differences(before, usersFiles()), QString());
    QCOMPARE(runHomesLeft(), QStringList());
}

// A box the run does not answer on purpose would wait for ever: here the
// box a file on the command line gets. The run ends at once with its text.
void TestSorvaneProcess::screenshotRunEndsAtABoxNobodyAnswers()
{
    QVERIFY(prepareHome(QStringLiteral("normal starts")).isEmpty());
    const QMap<QString, QByteArray> before = usersFiles();
    SorvaneRun run({m_environment->root() + QStringLiteral("/Venue.txt")}, screenshotEnvironment());
    QCOMPARE(runToEnd(run, 30000), 1);
    QVERIFY2(run.standardError().contains(
                 QStringLiteral("Sorvane: the screenshot run ends: a box waits for an answer, which nobody gives in "
                                "this run: \"Unknown Filetype\": Sorry, I don't know what to do with TXT-files.\n")),
             qPrintable(run.standardError()));
    QCOMPARE(differences(before, usersFiles()), QString());
    QCOMPARE(runHomesLeft(), QStringList());
}

void TestSorvaneProcess::runScriptSaysDoneOnlyWithPictures_data()
{
    QTest::addColumn<QString>("program");         // the stand-in's shell commands; empty: the built program
    QTest::addColumn<bool>("instanceRuns");
    QTest::addColumn<bool>("earlierPicture");     // a picture of an earlier run lies in the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("programSaid");     // on standard error; empty: nothing asked
    QTest::addColumn<QString>("done");            // the last line; empty: no "Done"

    QTest::newRow("another instance runs")
        << QString() << true << false << 1 << "Sorvane: another Sorvane is running for this user" << "";
    QTest::newRow("program fails") << "echo 'the program failed' >&2; exit 3" << false << false << 3
                                   << "the program failed" << "";
    QTest::newRow("program ends well without a picture") << "exit 0" << false << false << 1 << "" << "";
    QTest::newRow("only an earlier run's picture") << "exit 0" << false << true << 1 << "" << "";
    QTest::newRow("program writes pictures")
        << "printf x > \"$SORVANE_SCREENSHOT_DIR/manager-window.png\"; printf x > \"$SORVANE_SCREENSHOT_DIR/about.png\""
        << false << true << 0 << ""
        << "Done: about.png manager-window.png (device table as text: device-table.txt)";
}

// scripts/run.sh without a display, on a build folder of its own whose
// program is a stand-in (or hands over to the built one): newer than every
// source, so that the script builds nothing.
void TestSorvaneProcess::runScriptSaysDoneOnlyWithPictures()
{
    QFETCH(QString, program);
    QFETCH(bool, instanceRuns);
    QFETCH(bool, earlierPicture);
    QFETCH(int, exitCode);
    QFETCH(QString, programSaid);
    QFETCH(QString, done);

    const QString build = m_environment->root() + QStringLiteral("/build");
    QVERIFY(QDir().mkpath(build + QStringLiteral("/app")));
    QFile cache(build + QStringLiteral("/CMakeCache.txt"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();
    QFile standIn(build + QStringLiteral("/app/sorvane"));
    QVERIFY(standIn.open(QIODevice::WriteOnly));
    standIn.write("#!/bin/sh\n");
    standIn.write(program.isEmpty() ? QByteArray("exec \"" SORVANE_EXECUTABLE "\" \"$@\"\n") : program.toUtf8() + '\n');
    QVERIFY(standIn.setPermissions(standIn.permissions() | QFileDevice::ExeOwner));
    // Written out first: a write at close() would date it now, and a file
    // that a test running beside this one writes below the sources would be
    // newer and start a build.
    QVERIFY(standIn.flush());
    QVERIFY(standIn.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    standIn.close();
    const QString pictures = build + QStringLiteral("/screenshots/sorvane-run");
    QVERIFY(QDir().mkpath(pictures));
    if (earlierPicture) {
        QFile picture(pictures + QStringLiteral("/device-table.png"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<SorvaneRun> instance;
    if (instanceRuns) {
        instance = std::make_unique<SorvaneRun>(QStringList{QStringLiteral("--log"), QStringLiteral("console")});
        QVERIFY(startInstance(*instance));
    }
    QProcessEnvironment variables = loggingEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SORVANE_CMAKE_ARGS"})
        variables.remove(QString::fromLatin1(name));
    variables.insert(QStringLiteral("SORVANE_BUILD_DIR"), build);
    QProcess script;
    script.setProcessEnvironment(variables);
    script.start(QStringLiteral("bash"), {QStringLiteral(SORVANE_SOURCE_DIR "/scripts/run.sh")});
    QVERIFY(script.waitForFinished(60000));
    const QString standardError = QString::fromLocal8Bit(script.readAllStandardError());
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == exitCode, qPrintable(standardError));
    QVERIFY2(standardError.contains(programSaid), qPrintable(standardError));
    const QString lastLine = standardError.trimmed().section(QLatin1Char('\n'), -1);
    if (done.isEmpty())
        QVERIFY2(!standardError.contains(QLatin1String("Done")), qPrintable(standardError));
    else
        QCOMPARE(lastLine, done);
    QVERIFY2(!QFileInfo::exists(pictures + QStringLiteral("/device-table.png")), "an earlier run's picture is left");
    if (instance) {
        QVERIFY(instance->isRunning());
        QVERIFY2(!instance->standardError().contains(received), qPrintable(instance->standardError()));
        QCOMPARE(instance->stop(), 0);
    }
}

// A new user's way on the real program: three drivers measured (written by
// numpy), imported through the Speakers page, crossed over as FIRs, the
// curves shown and the project uploaded to the demo device, which then holds
// exactly the presets and FIR taps of the working project. The user works
// under a German locale, with the decimal comma (the screenshot run goes the
// same way under the suite's own locale). Qt takes the numbers' locale from
// LC_ALL itself, whether or not the C library has its data.
void TestSorvaneProcess::designerJourneyFromMeasurementsToDevice()
{
    const QString folder = QStringLiteral(SORVANE_SCREENSHOT_FOLDER "/designer-journey");
    QVERIFY(QDir(folder).removeRecursively());
    const DesignerJourneyAnswers answers;
    QVERIFY2(answers.error().isEmpty(), qPrintable(answers.error()));
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), folder);
    variables.insert(QStringLiteral("SORVANE_DESIGNER_JOURNEY"), QString::fromUtf8(answers.variable()));
    variables.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    SorvaneRun run({QStringLiteral("--log"), QStringLiteral("console")}, variables);
    const int exitCode = runToEnd(run, 300000);
    // The journey's own lines (what was typed, where it failed), which the
    // curves' debug lines would bury.
    QStringList journeyLines;
    for (const QString &line : run.standardError().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("Designer journey")))
            journeyLines << line;
    }
    QVERIFY2(exitCode == 0, qPrintable(journeyLines.join(QLatin1Char('\n'))));
    // The user typed as one does under that locale.
    QVERIFY2(run.standardError().contains(QStringLiteral("Designer journey: typed 0,9 into metresBox")),
             qPrintable(journeyLines.join(QLatin1Char('\n'))));

    // Each measurement went in through the file dialog, the project was made
    // anew for the demo device's type, and the upload asked what it asks a
    // project without vendor.
    const QStringList prompts = readAll(folder + QStringLiteral("/designer-journey-prompts.txt"))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList opened;
    for (const QString &line : prompts) {
        if (line.startsWith(QStringLiteral("open\t")))
            opened << line;
    }
    QCOMPARE(opened.size(), 3);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(opened.at(n), QStringLiteral("open\tImport Measurement\t") + answers.measurement(n));
    QVERIFY(prompts.contains(QStringLiteral("box\tChanging Device Type\tStart a new Project")));
    QVERIFY(prompts.contains(QStringLiteral("box\tProject Vendor Id NOT_SET\tUpdate Presets Only")));

    // The device holds what the project holds: the one preset the user
    // named, its four outputs (the amplifier's channels; the fourth muted)
    // with their designed FIRs of 512 taps each.
    const QString project = readAll(folder + QStringLiteral("/designer-journey-project.txt"));
    const QString device = readAll(folder + QStringLiteral("/designer-journey-device.txt"));
    const QStringList lines = project.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(), QStringLiteral("preset Three Way"));
    QSet<QString> checksums;
    for (int n = 1; n <= 4; ++n) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^output %1 taps (\\d+) checksum ([0-9a-f]{16})$").arg(n))
                .match(lines.at(n));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(n)));
        QCOMPARE(match.captured(1).toInt(), 512);
        checksums.insert(match.captured(2));
    }
    QCOMPARE(checksums.size(), 4);
    QCOMPARE(device, project);

    // Every plot shows the ticked curves: the input's total and sum and each
    // designed output's total and FIR, over the measurements' 8193 bins or
    // the simulation's 1000-point grid (one fewer as group delay); the FIR
    // plot shows each designed output's 512 taps.
    const QStringList curves = readAll(folder + QStringLiteral("/designer-journey-curves.txt"))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QMap<QString, QStringList> byPlot;
    QString plot;
    for (const QString &line : curves) {
        if (line.startsWith(QStringLiteral("plot ")))
            plot = line.section(QLatin1Char(' '), 1, 1);
        else
            byPlot[plot] << line.trimmed();
    }
    QCOMPARE(byPlot.keys(), (QStringList{"amplitude", "fir-coefficients", "group-delay", "phase"}));
    QStringList responses{"FullCurveId(Sum, Input, 0)", "FullCurveId(Net, Input, 0)"};
    QStringList taps;
    for (int n = 0; n < 3; ++n) {
        responses << QStringLiteral("FullCurveId(Fir, Output, %1)").arg(n)
                  << QStringLiteral("FullCurveId(Net, Output, %1)").arg(n);
        taps << QStringLiteral("FullCurveId(Fir, Output, %1) 512").arg(n);
    }
    QCOMPARE(byPlot.value("fir-coefficients"), taps);
    for (const char *name : {"amplitude", "phase", "group-delay"}) {
        QStringList ids;
        for (const QString &curve : byPlot.value(name)) {
            ids << curve.section(QLatin1Char(' '), 0, -2);
            const int points = curve.section(QLatin1Char(' '), -1).toInt();
            const int expected = curve.contains(QStringLiteral("(Fir,")) ? 1000 : 8193;
            const int fewer = QLatin1String(name) == QLatin1String("group-delay") ? 1 : 0;
            QVERIFY2(points == expected - fewer, qPrintable(QLatin1String(name) + QStringLiteral(": ") + curve));
        }
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()), QSet<QString>(responses.cbegin(), responses.cend()));
        QCOMPARE(ids.size(), responses.size());
    }
    QStringList pictures;
    for (const QString &name : byPlot.keys())
        pictures << folder + QStringLiteral("/designer-journey-plot-") + name + QStringLiteral(".png");
    for (const char *name : {"inputs", "speakers", "crossover", "eq-gain", "limiter"})
        pictures << folder + QStringLiteral("/designer-journey-") + QLatin1String(name) + QStringLiteral(".png");
    QProcess check;
    check.start(QStringLiteral(SORVANE_PYTHON3),
                QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/check_png.py")} + pictures);
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
}

QTEST_GUILESS_MAIN(TestSorvaneProcess)

#include "tst_sorvaneprocess.moc"
