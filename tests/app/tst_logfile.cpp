/*
 * Tests a Qt log sink on four points: the layout of a line, when a log file is emptied or appended
 * to, which daily files are deleted, and how writers on several threads share one file. The
 * executable plays two roles. Started normally it runs the test class; started with the child
 * variable set it logs one message per level and aborts, and the parent test then examines its
 * standard error and files. Tests inside the parent share one LogFile instance and one isolated
 * data folder, so what an earlier test wrote is still there for a later one.
 */
#include "isolatedenvironment.h"
#include "logchecker.h"
#include "logfile.h"

#include <QApplication>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Carries the mode from parent to child. Its mere presence, whatever the value, makes main() take
// the child role.
const char childVariable[] = "SORVANE_LOG_CHILD";

// The child process: installs the handler of the mode it is given, writes one
// message of every level and ends with a fatal one, which must abort it.
int runLogChild(int argc, char *argv[])
{
    // Both names are set before the handler is installed and match those in main(), because Qt
    // builds the application data locations from them; with other names the child would log where
    // the parent does not look.
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    installLogHandler(qEnvironmentVariable(childVariable));
    qDebug("first line");
    qInfo("information");
    qWarning("warning");
    qCritical("critical");
    qFatal("last words");
    return 0; // never reached
}

// QMessageLogContext keeps the bare pointer and copies nothing, so the text behind file must
// outlive the returned context. A null pointer stands for a message without a source file.
QMessageLogContext contextOf(const char *file)
{
    return QMessageLogContext(file, 12, "function", "default");
}

// A file that cannot be opened gives an empty string, the same as an empty file; callers notice it
// through their line counts or contains() checks.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

} // namespace

// QtTest runs the private slots in the order declared, and each slot ending in _data fills the
// rows for the test of the same name. The order matters: the daily file must hold nothing when
// sessionEmptiesCircularAppends() starts, since that test expects exactly two lines in it.
class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void levelTags_data();
    void levelTags();
    void lineLayout_data();
    void lineLayout();
    void sessionEmptiesCircularAppends();
    void removeOldDailyLogs_data();
    void removeOldDailyLogs();
    void openCircularRemovesOutdatedFilesFirst();
    void writersOnManyThreadsKeepLinesWhole();
    void modesInAChildProcess_data();
    void modesInAChildProcess();

public:
    explicit TestLogFile(const IsolatedEnvironment &environment)
        : m_environment(environment)
    {
    }

private:
    // Held by reference, so the environment must outlive the test object.
    const IsolatedEnvironment &m_environment;
};

// Levels travel as int and are cast back in the test, which spares the enum a metatype
// declaration. QtMsgType values do not follow the order of these rows: QtInfoMsg is numerically
// the last.
void TestLogFile::levelTags_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tag");
    QTest::newRow("debug") << int(QtDebugMsg) << "[Debug]";
    QTest::newRow("info") << int(QtInfoMsg) << "[Info]";
    QTest::newRow("warning") << int(QtWarningMsg) << "[Warning]";
    QTest::newRow("critical") << int(QtCriticalMsg) << "[Critical]";
    QTest::newRow("fatal") << int(QtFatalMsg) << "[Fatal]";
}

void TestLogFile::levelTags()
{
    QFETCH(int, type);
    QFETCH(QString, tag);
    QCOMPARE(levelTag(QtMsgType(type)), tag);
}

// Expected lines have the tag padded to 11 characters, then the file name padded to 25 and one
// space. "[Debug]" therefore gets 4 spaces and "logfile.cpp", 11 characters long, is followed by
// 14 + 1. A name of exactly 25 still has its separating space, and a longer one pushes the message
// to the right instead of being cut.
void TestLogFile::lineLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("line");

    QTest::newRow("debug, path cut to the file name")
        << int(QtDebugMsg) << QByteArray("/src/sorvane/app/logfile.cpp")
        << "[Debug]    logfile.cpp               the message";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("dbmanager.cpp")
                              << "[Critical] dbmanager.cpp             the message";
    QTest::newRow("windows separators") << int(QtWarningMsg) << QByteArray("C:\\src\\app\\main.cpp")
                                        << "[Warning]  main.cpp                  the message";
    QTest::newRow("name of 25 characters") << int(QtInfoMsg) << QByteArray("src/abcdefghijklmnopqrstu.cpp")
                                           << "[Info]     abcdefghijklmnopqrstu.cpp the message";
    QTest::newRow("longer name written whole")
        << int(QtDebugMsg) << QByteArray("presetdescriptionxmlreader.cpp")
        << "[Debug]    presetdescriptionxmlreader.cpp the message";
    QTest::newRow("no source file") << int(QtFatalMsg) << QByteArray()
                                    << "[Fatal]    .                         the message";
}

void TestLogFile::lineLayout()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QString, line);

    // constData() of a null QByteArray points to an empty string, not to null, so the row without
    // a source file needs this explicit nullptr.
    const QMessageLogContext context = contextOf(file.isNull() ? nullptr : file.constData());
    const QString message = QStringLiteral("the message");
    QCOMPARE(formatLogLine(QtMsgType(type), context, message, false), line);

    const QString timed = formatLogLine(QtMsgType(type), context, message, true);
    // The time prefix is 12 characters such as 09:05:07.123 plus two spaces, 14 in all. What
    // follows from position 14 must equal the line formatted without time.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3}  $)")).match(timed.left(14)).hasMatch(),
             qPrintable(timed));
    QCOMPARE(timed.mid(14), line);
}

void TestLogFile::sessionEmptiesCircularAppends()
{
    LogFile &sink = LogFile::instance();
    QCOMPARE(sink.directory(), m_environment.appLocalData() + QStringLiteral("/logs"));

    // Opening the session twice in one process stands in for two program runs: the second opening
    // must drop the first text.
    sink.openSession();
    sink.write(QtDebugMsg, contextOf("a.cpp"), QStringLiteral("first run"));
    sink.openSession();
    sink.write(QtDebugMsg, contextOf("a.cpp"), QStringLiteral("second run"));
    // Nothing closes or flushes the sink before the file is read, so write() must have put its
    // line in the file by the time it returns.
    const QString session = readAll(sink.directory() + QStringLiteral("/session.log"));
    QVERIFY2(!session.contains(QStringLiteral("first run")) && session.contains(QStringLiteral("second run")),
             qPrintable(session));

    const QString day = sink.directory() + QStringLiteral("/day_%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
    sink.openCircular();
    QCOMPARE(sink.fileName(), day);
    sink.write(QtDebugMsg, contextOf("a.cpp"), QStringLiteral("first run"));
    sink.openCircular();
    sink.write(QtDebugMsg, contextOf("a.cpp"), QStringLiteral("second run"));
    const QString daily = readAll(day);
    QVERIFY2(daily.contains(QStringLiteral("first run")) && daily.contains(QStringLiteral("second run")),
             qPrintable(daily));
    // Two line ends for two writes: the second opening adds no line of its own, and the file was
    // empty before this test.
    QCOMPARE(daily.count(QLatin1Char('\n')), 2);
    QVERIFY2(checkLogLayout(QStringLiteral("file"), day).isEmpty(), qPrintable(checkLogLayout(QStringLiteral("file"), day)));
}

void TestLogFile::removeOldDailyLogs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("kept");

    // Today is 2018-07-19.
    QTest::newRow("today") << "day_2018-07-19.log" << false << true;
    // The limit is inclusive: 19 minus 7 is the 12th, which stays, while the 11th is the first day
    // to go.
    QTest::newRow("seven days back") << "day_2018-07-12.log" << false << true;
    QTest::newRow("eight days back") << "day_2018-07-11.log" << false << false;
    QTest::newRow("last year") << "day_2017-12-31.log" << false << false;
    QTest::newRow("in the future") << "day_2019-01-01.log" << false << true;
    // This name and the next match the daily pattern but yield no valid date. An invalid QDate
    // sorts before every valid one, so a plain comparison with the limit would delete them.
    QTest::newRow("no date") << "day_notadate.log" << false << true;
    QTest::newRow("empty date") << "day_.log" << false << true;
    // The date is read only up to the first dot, so "2018-07-01" is found here despite the extra
    // ".old".
    QTest::newRow("date before the first dot") << "day_2018-07-01.old.log" << false << false;
    QTest::newRow("other suffix") << "day_2018-07-01.log.bak" << false << true;
    QTest::newRow("session file") << "session.log" << false << true;
    QTest::newRow("folder matching the filter") << "day_2000-01-01.log" << true << true;
}

void TestLogFile::removeOldDailyLogs()
{
    QFETCH(QString, name);
    QFETCH(bool, isFolder);
    QFETCH(bool, kept);

    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    if (isFolder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // The inner scope closes the file before the removal; an open file cannot be deleted on
        // every platform.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Passing a fixed date keeps the rows independent of the clock.
    LogFile::removeOldDailyLogs(QDir(folder.path()), QDate(2018, 7, 19));
    QCOMPARE(QFileInfo::exists(path), kept);
}

void TestLogFile::openCircularRemovesOutdatedFilesFirst()
{
    LogFile &sink = LogFile::instance();
    const QDate today = QDate::currentDate();
    const auto dayFile = [&sink](const QDate &date) -> QString {
        return sink.directory() + QStringLiteral("/day_%1.log").arg(date.toString(Qt::ISODate));
    };
    // Seven and eight days are the two sides of the limit. QFile::open() creates no missing
    // folders, so the logs folder has to exist by now.
    for (int daysBack : {7, 8}) {
        QFile file(dayFile(today.addDays(-daysBack)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    sink.openCircular();
    QVERIFY(QFileInfo::exists(dayFile(today.addDays(-7))));
    QVERIFY(!QFileInfo::exists(dayFile(today.addDays(-8))));
    QVERIFY(QFileInfo::exists(dayFile(today)));
}

void TestLogFile::writersOnManyThreadsKeepLinesWhole()
{
    LogFile &sink = LogFile::instance();
    sink.openSession();
    constexpr int writers = 8;
    constexpr int linesEach = 400;
    const QString padding(120, QLatin1Char('x'));
    qInstallMessageHandler(fileMessageHandler);
    {
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            // The writer number is captured by value because the loop changes w; padding can be a
            // reference since all threads are joined before it goes out of scope.
            threads.emplace_back([w, &padding] {
                for (int i = 0; i < linesEach; ++i)
                    QMessageLogger("worker.cpp", i, "run").info("writer %d line %d %s", w, i, qPrintable(padding));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    }
    // Removed only after every thread has joined; a message logged later would bypass the file and
    // the count of 8 * 400 = 3200 lines would fall short.
    qInstallMessageHandler(nullptr);

    const QString path = sink.directory() + QStringLiteral("/session.log");
    const QStringList lines = readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), writers * linesEach);
    // The writer number is matched as a single digit, so more than 10 writers would need a wider
    // pattern.
    const QRegularExpression layout(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3}  \[Info\]     worker\.cpp {15} writer (\d) line (\d+) x{120}$)"));
    int next[writers] = {};
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = layout.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int writer = match.captured(1).toInt();
        QCOMPARE(match.captured(2).toInt(), next[writer]);
        ++next[writer];
    }
    const QString complaint = checkLogLayout(QStringLiteral("file"), path);
    QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
}

void TestLogFile::modesInAChildProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("obstacle"); // what the data folder holds before the start
    QTest::addColumn<QString>("logFile");  // relative to the local data location; empty: standard error

    const QString today = QStringLiteral("logs/day_%1.log").arg(QDate::currentDate().toString(Qt::ISODate));
    QTest::newRow("console") << "console" << "" << "";
    QTest::newRow("session") << "session" << "" << "logs/session.log";
    QTest::newRow("circular") << "circular" << "" << today;
    // Mode names are case-sensitive, and a value that is not recognised selects the circular mode.
    QTest::newRow("letter case differs: circular") << "Console" << "" << today;
    QTest::newRow("unknown value: circular") << "verbose" << "" << today;
    // The session file is then expected directly in the data folder, one level up.
    QTest::newRow("logs folder cannot be made") << "session" << "logs is a file" << "session.log";
    QTest::newRow("log file cannot be opened") << "session" << "data folder is a file" << "";
}

void TestLogFile::modesInAChildProcess()
{
    QFETCH(QString, mode);
    QFETCH(QString, obstacle);
    QFETCH(QString, logFile);

    // A fresh environment for each row, so that files from other rows or from the shared sink
    // cannot satisfy the checks. It is created before the process environment is copied for the
    // child.
    IsolatedEnvironment environment;
    const QString data = environment.appLocalData();
    // The obstacle texts are compared literally with those in the data rows; a text matching
    // neither branch sets up nothing.
    if (obstacle == QLatin1String("logs is a file")) {
        QVERIFY(QDir().mkpath(data));
        QFile file(data + QStringLiteral("/logs"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (obstacle == QLatin1String("data folder is a file")) {
        // Only the parent folder is made, so that a plain file can take the place of the data
        // folder itself.
        QVERIFY(QDir().mkpath(environment.dataHome() + QStringLiteral("/TELV")));
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QString::fromLatin1(childVariable), mode);
    // Inherited rules could switch off debug or info messages, and the child would then write
    // fewer than the five expected lines.
    variables.remove(QStringLiteral("QT_LOGGING_RULES"));
    child.setProcessEnvironment(variables);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(20000));
    // The fatal message ends the process with abort() once its line is written.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QString stderrText = QString::fromLocal8Bit(child.readAllStandardError());
    const QStringList levels{QStringLiteral("[Debug]"), QStringLiteral("[Info]"), QStringLiteral("[Warning]"),
                             QStringLiteral("[Critical]"), QStringLiteral("[Fatal]")};
    if (mode == QLatin1String("console")) {
        QVERIFY2(!QFileInfo::exists(environment.dataHome() + QStringLiteral("/TELV")), "console mode made files");
        const QStringList lines = stderrText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), levels.size());
        // Console lines carry no time, so the tag starts at column 0. The file name comes from the
        // logging macros, which supply it only when the build records message contexts.
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines.at(i).startsWith(levels.at(i).leftJustified(11) + QStringLiteral("tst_logfile.cpp")),
                     qPrintable(lines.at(i)));
        QVERIFY(lines.last().endsWith(QStringLiteral(" last words")));
        // The layout checker takes a path, so the captured text goes to a temporary file. close()
        // flushes it, and the file stays on disk until the object is destroyed.
        QTemporaryFile captured;
        QVERIFY(captured.open());
        captured.write(stderrText.toLocal8Bit());
        captured.close();
        const QString complaint = checkLogLayout(QStringLiteral("console"), captured.fileName());
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        return;
    }

    QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    const QDir logs(data + QStringLiteral("/logs"));
    // Console mode has already returned, so only the row whose data folder is a file gets here.
    // Standard error must be empty for it too, and the file must not have been replaced by a
    // folder.
    if (logFile.isEmpty()) {
        QVERIFY(!QFileInfo(data).isDir());
        return;
    }
    const QString path = data + QLatin1Char('/') + logFile;
    const QStringList lines = readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), levels.size());
    // Skips the 14 characters of time before comparing the padded tag.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(lines.at(i).mid(14).startsWith(levels.at(i).leftJustified(11)), qPrintable(lines.at(i)));
    QVERIFY(lines.last().endsWith(QStringLiteral(" last words")));
    const QString complaint = checkLogLayout(QStringLiteral("file"), path);
    QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
}

int main(int argc, char *argv[])
{
    // Tested before anything else: a child that went on would run the whole suite and start
    // children of its own. It also must not create another isolated environment, because the
    // parent looks for the files in the one it made.
    if (qEnvironmentVariableIsSet(childVariable))
        return runLogChild(argc, argv);
    IsolatedEnvironment environment;
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    TestLogFile test(environment);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logfile.moc"
