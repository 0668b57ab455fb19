/*
 * Checks how a command line becomes start options and a start message, how a later start passes
 * that message over a local socket to the instance that holds the lock, and what a first instance
 * prepares. main() takes the single-instance segment before the application object claims it, so
 * the whole process counts as a second start. The hand-over tests share one server name, so each
 * removes what may be left under it before it begins. The last test calls the first instance's
 * preparations directly, and these change the settings format and message handler of the whole
 * process.
 */
#include "isolatedenvironment.h"
#include "scriptedprompter.h"
#include "startoptions.h"
#include "startup.h"
#include "zevapplication.h"

#include <QCommandLineParser>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QSharedMemory>
#include <QtTest>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The test process is a later start: before its application object exists,
// it holds the single-instance segment the way a running instance does.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void optionsInOrderWithoutHelp();
    void readStartOptions_data();
    void readStartOptions();
    void handOverReachesListeningInstance();
    void handOverWaitsForInstanceThatIsNotListeningYet();
    void silentInstanceGetsNotRespondingBox();
    void firstInstancePreparations();

private:
    // The cast holds because main() makes a ZevApplication, the one application object here.
    ZevApplication *app() const { return static_cast<ZevApplication *>(QCoreApplication::instance()); }
};

void TestStartup::optionsInOrderWithoutHelp()
{
    QCommandLineParser parser;
    addStartOptions(parser);
    const QString help = parser.helpText();
    const int log = help.indexOf(QStringLiteral("--log <loggingMode>"));
    const int flash = help.indexOf(QStringLiteral("--flash_mbit <flashSize>"));
    const int itf = help.indexOf(QStringLiteral("--itf <itf>"));
    const int version = help.indexOf(QStringLiteral("--version"));
    // indexOf() gives -1 for a missing text, so log >= 0 and the rising chain together prove that
    // all four options are listed, in this order.
    QVERIFY2(log >= 0 && log < flash && flash < itf && itf < version, qPrintable(help));
    // The option is left out of the help but still accepted, as the last parse below shows.
    QVERIFY2(!help.contains(QStringLiteral("d3v")), qPrintable(help));
    QVERIFY2(!help.contains(QStringLiteral("--help")), qPrintable(help));
    // Long names only: no option but the parser's version option has a short alias.
    QVERIFY(!parser.parse({QStringLiteral("sorvane"), QStringLiteral("-l"), QStringLiteral("console")}));
    // parse() returns false for an unknown option, where process() would end the test program.
    QVERIFY(!parser.parse({QStringLiteral("sorvane"), QStringLiteral("--help")}));
    QVERIFY(parser.parse({QStringLiteral("sorvane"), QStringLiteral("--d3v")}));
}

void TestStartup::readStartOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("loggingMode");
    QTest::addColumn<int>("flashSizeMbit");
    QTest::addColumn<bool>("developerMode");
    QTest::addColumn<QString>("interfaceAddress"); // empty: the null address
    // A bare literal in a row becomes a QString, so values of this column must be spelled as
    // QByteArray to match its type.
    QTest::addColumn<QByteArray>("startMessage");

    QTest::newRow("defaults") << QStringList() << "circular" << 16 << false << QString() << QByteArray("raise");
    QTest::newRow("every option")
        << QStringList{"--log", "session", "--flash_mbit", "32", "--d3v", "--itf", "192.168.1.20"} << "session" << 32
        << true << "192.168.1.20" << QByteArray("raise");
    QTest::newRow("value after equals sign")
        << QStringList{"--log=console", "--flash_mbit=8"} << "console" << 8 << false << QString()
        << QByteArray("raise");
    // Text that does not convert gives 0, not the default of 16; "0x20" in the next row gives 0
    // too, not 32.
    QTest::newRow("flash size not a number") << QStringList{"--flash_mbit", "lots"} << "circular" << 0 << false
                                             << QString() << QByteArray("raise");
    QTest::newRow("flash size read as decimal only")
        << QStringList{"--flash_mbit", "0x20"} << "circular" << 0 << false << QString() << QByteArray("raise");
    // 300 does not fit in one byte of an IPv4 address, so the result is the null address, the same
    // as without the option.
    QTest::newRow("malformed interface address")
        << QStringList{"--itf", "192.168.300.1"} << "circular" << 16 << false << QString() << QByteArray("raise");
    QTest::newRow("IPv6 interface address")
        << QStringList{"--itf", "fe80::1"} << "circular" << 16 << false << "fe80::1" << QByteArray("raise");
    QTest::newRow("first of two files, relative path kept")
        << QStringList{"../projects/room.orvp", "second.ddd"} << "circular" << 16 << false << QString()
        << QByteArray("open:../projects/room.orvp");
    // The "ü" takes two bytes, so these 18 characters make a message of 19 bytes.
    QTest::newRow("non-ASCII file name as UTF-8")
        << QStringList{"Prüfstand.ddd"} << "circular" << 16 << false << QString()
        << QStringLiteral("open:Prüfstand.ddd").toUtf8();
    QTest::newRow("unknown logging mode kept as given")
        << QStringList{"--log", "Console"} << "Console" << 16 << false << QString() << QByteArray("raise");
}

void TestStartup::readStartOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, loggingMode);
    QFETCH(int, flashSizeMbit);
    QFETCH(bool, developerMode);
    QFETCH(QString, interfaceAddress);
    QFETCH(QByteArray, startMessage);

    QCommandLineParser parser;
    addStartOptions(parser);
    // The parser takes the first entry as the program's name and skips it, so without "sorvane"
    // the first argument would be lost.
    QVERIFY2(parser.parse(QStringList{QStringLiteral("sorvane")} + arguments), qPrintable(parser.errorText()));
    // The "::" is needed: inside the class, the test method of the same name hides the function
    // under test.
    const StartOptions options = ::readStartOptions(parser);
    QCOMPARE(options.loggingMode, loggingMode);
    QCOMPARE(options.flashSizeMbit, flashSizeMbit);
    QCOMPARE(options.developerMode, developerMode);
    if (interfaceAddress.isEmpty())
        QVERIFY(options.interfaceAddress.isNull());
    else
        QCOMPARE(options.interfaceAddress, QHostAddress(interfaceAddress));
    QCOMPARE(options.startMessage, startMessage);
}

void TestStartup::handOverReachesListeningInstance()
{
    QVERIFY(app()->isRunning());
    ScriptedPrompter prompts;
    QLocalServer instance;
    QLocalServer::removeServer(app()->serverName());
    QVERIFY(instance.listen(app()->serverName()));

    // Nothing here answers the message, so the hand-over has to return 0 without waiting for a
    // reply.
    QCOMPARE(handOverToRunningInstance(*app(), "open:room.orvp"), 0);
    QVERIFY(instance.waitForNewConnection(1000));
    QLocalSocket *connection = instance.nextPendingConnection();
    // waitForReadyRead() waits for new data only; if the message is in already, it could time out,
    // hence the look at bytesAvailable() first.
    QVERIFY(connection->bytesAvailable() > 0 || connection->waitForReadyRead(1000));
    QCOMPARE(connection->readAll(), QByteArrayLiteral("open:room.orvp"));
    QVERIFY(prompts.messages().isEmpty());
}

void TestStartup::handOverWaitsForInstanceThatIsNotListeningYet()
{
    // An instance that won the lock a moment ago may not listen yet; the
    // hand-over keeps trying within its 100 ms instead of failing at once.
    const QByteArray path = QFile::encodeName(app()->serverName());
    // With no socket file there, the first tries to connect must fail, and the bind() below does
    // not find its address in use.
    QLocalServer::removeServer(app()->serverName());
    QByteArray received;
    std::thread instance([&path, &received] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // bind() takes the path as it stands, so this relies on serverName() being a full path;
        // QLocalServer would put a bare name into the temporary folder.
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        if (::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(server, 1) != 0)
            return;
        // A hand-over that gave up never connects: do not wait for it forever.
        pollfd pending = {server, POLLIN, 0};
        if (::poll(&pending, 1, 2000) != 1) {
            ::close(server);
            // Nothing was received then, so the test fails at its comparisons instead of hanging
            // in join().
            return;
        }
        const int connection = ::accept(server, nullptr, nullptr);
        char buffer[64];
        ssize_t n = 0;
        // Reads up to 64 bytes at a time until read() gives 0, which happens once the sender has
        // closed its end.
        while ((n = ::read(connection, buffer, sizeof(buffer))) > 0)
            received.append(buffer, int(n));
        ::close(connection);
        ::close(server);
    });
    ScriptedPrompter prompts;
    const int exitCode = handOverToRunningInstance(*app(), "raise");
    // Join before any check: a failing QCOMPARE returns from the method, and destroying a thread
    // not yet joined ends the process. The join also makes it valid to read `received` without a
    // lock.
    instance.join();
    ::unlink(path.constData());
    QCOMPARE(exitCode, 0);
    QCOMPARE(received, QByteArrayLiteral("raise"));
    QVERIFY(prompts.messages().isEmpty());
}

void TestStartup::silentInstanceGetsNotRespondingBox()
{
    QLocalServer::removeServer(app()->serverName());
    ScriptedPrompter prompts;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(handOverToRunningInstance(*app(), "raise"), -1);
    // The lower bound shows that the hand-over used its 100 ms, with 10 ms of tolerance; the upper
    // one that it then gave up.
    QVERIFY2(clock.elapsed() >= 90 && clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("TELV Sorvane Not Responding"));
    QCOMPARE(box.text,
             QStringLiteral("There seems to be antoher open instance of TELV Sorvane, but it is not responding."));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(!box.hasParent);
}

void TestStartup::firstInstancePreparations()
{
    StartOptions options;
    options.loggingMode = QStringLiteral("session");
    prepareFirstInstance(options);
    // Puts Qt's own handler back, so that later messages of the test run no longer go to the
    // handler installed by the preparations.
    qInstallMessageHandler(nullptr);

    // Built without arguments, so it shows the process-wide default format and the organization
    // and application names.
    QSettings settings;
    QCOMPARE(settings.format(), QSettings::IniFormat);
    QCOMPARE(settings.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/TELV/Sorvane.ini"));

    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/TELV/Sorvane/logs/session.log"));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString text = QString::fromLocal8Bit(log.readAll());
    // "startup.cpp" and the 15 spaces after it (14 counted, one written out) fill 26 characters.
    // The version is written out too, so it has to change together with
    // Sorvane::applicationVersion.
    const QRegularExpression starting(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3}  \[Debug\]    startup\.cpp {14} Starting TELV Sorvane , version 1\.0\.1$)"),
                                      QRegularExpression::MultilineOption);
    QVERIFY2(starting.match(text).hasMatch(), qPrintable(text));
}

int main(int argc, char *argv[])
{
    // CTest turns debug lines off, and the "Starting" line is one.
    qunsetenv("QT_LOGGING_RULES");
    // Declared first and so destroyed last: the segment and the application object end while the
    // environment still exists.
    IsolatedEnvironment environment;
    // Both names must equal those given to the application object below, or the segment made here
    // would not be the one it looks for.
    const QString key = ZevApplication::instanceKey(QStringLiteral("TELV"), QStringLiteral("Sorvane"));
    const QString folder = ZevApplication::instanceFolder(key, QStringLiteral("Sorvane"));
    const QString folderProblem = ZevApplication::makePrivateFolder(folder);
    if (!folderProblem.isEmpty())
        qFatal("cannot play the running instance: %s", qPrintable(folderProblem));
    QSharedMemory runningInstance;
    runningInstance.setNativeKey(ZevApplication::segmentKeyFile(folder, key));
    if (!runningInstance.create(1))
        qFatal("cannot play the running instance: %s", qPrintable(runningInstance.errorString()));
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    // Has to follow create() above, so that the claim finds the segment taken;
    // handOverReachesListeningInstance() checks this through isRunning().
    application.claimSingleInstance();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Sorvane::applicationVersion));
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
