#include "heldsqlitelock.h"
#include "isolatedenvironment.h"
#include "otheruser.h"
#include "sorvanerun.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

// Starts that cannot go as they should, on the real program: a working
// project that another program holds locked, one that is unreadable, a
// start that did not finish last time, a data folder that cannot be made or
// written, a write that the system refuses. The boxes these starts show wait
// for the user; a termination signal at any of them ends the program
// without acting on it.
//
// Where a box must be answered, this test program runs itself as the
// program (ProgramRun in sorvanerun.h), with the boxes answered from
// SORVANE_TEST_ANSWERS and reported on standard error. That child can run
// under another user id, for the cases where file permissions must hold
// (for root they do not).

using ProgramRun::boxesOf;

namespace {

QString boxUp(const QString &title)
{
    return QStringLiteral("Start-up box up: \"%1\"").arg(title);
}

// Set in a child's environment: the child ends its run as soon as its
// window is up.
const char quitWhenUpVariable[] = "SORVANE_TEST_QUIT_WHEN_UP";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
           && file.write(bytes) == bytes.size();
}

// Every folder below the folder, by its path relative to it, sorted.
QStringList foldersBelow(const QString &folder)
{
    QStringList folders;
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(folder).relativeFilePath(it.next());
    folders.sort();
    return folders;
}

} // namespace

class TestStartupFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void signalAtAStartBox_data();
    void signalAtAStartBox();
    void firstStartThatCannotMakeTheState_data();
    void firstStartThatCannotMakeTheState();
    void resetThatCannotMove_data();
    void resetThatCannotMove();
    void firstStartOnANearlyFullDisk_data();
    void firstStartOnANearlyFullDisk();

private:
    QString projectPath() const { return m_environment->appLocalData() + QStringLiteral("/project"); }
    QString markerPath() const { return m_environment->appLocalData() + QStringLiteral("/STARTUPdev"); }
    QString desktop() const { return m_environment->home() + QStringLiteral("/Desktop"); }
    // Everything below the home but the log, with its bytes.
    QMap<QString, QByteArray> homeFiles() const
    {
        return filesBelow(m_environment->home(), {QStringLiteral(".local/share/TELV/Sorvane/logs")});
    }
    // Starts this test program as the program (runAsProgram()) with the
    // answers, under `uid` unless 0, through the wrapper's command when
    // one is given (its last argument is followed by the program).
    SorvaneRun *startAsProgram(const QString &answers, uint uid, const QStringList &wrapper = {});
    // The user id a case whose file permissions must hold runs its child
    // as (0: they hold for this process already), with the test's folders
    // given to it; false with the reason when there is none. The case makes
    // its environment where other users reach it first
    // (makeReachableByOtherUsers()).
    bool userWhosePermissionsHold(uint *uid, QString *skipReason);

    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<SorvaneRun> m_run;
};

void TestStartupFailures::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestStartupFailures::cleanup()
{
    m_run.reset();
    m_environment.reset();
}

SorvaneRun *TestStartupFailures::startAsProgram(const QString &answers, uint uid, const QStringList &wrapper)
{
    m_run = ProgramRun::start({}, answers, uid, wrapper);
    return m_run.get();
}

bool TestStartupFailures::userWhosePermissionsHold(uint *uid, QString *skipReason)
{
    *uid = 0;
    if (::geteuid() != 0)
        return true;
    const QString cannot = OtherUser::handOver(m_environment->root(), QCoreApplication::applicationFilePath(), uid);
    if (!cannot.isEmpty()) {
        *skipReason = QStringLiteral("file permissions do not hold for root, and %1").arg(cannot);
        return false;
    }
    return true;
}

void TestStartupFailures::signalAtAStartBox_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("sign");     // what the program logs once it waits
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("Startup Problem, SIGTERM") << "marker" << boxUp("Sorvane Startup Problem") << int(SIGTERM);
    QTest::newRow("Startup Problem, SIGHUP") << "marker" << boxUp("Sorvane Startup Problem") << int(SIGHUP);
    QTest::newRow("Application State Unreadable, SIGTERM")
        << "unreadable" << boxUp("Sorvane Application State Unreadable") << int(SIGTERM);
    QTest::newRow("Application State Unreadable, SIGINT")
        << "unreadable" << boxUp("Sorvane Application State Unreadable") << int(SIGINT);
    QTest::newRow("Application State Locked, SIGTERM")
        << "locked" << boxUp("Sorvane Application State Locked") << int(SIGTERM);
    // Before the box: the start ends at once, not after the wait.
    QTest::newRow("waiting for the lock, SIGTERM")
        << "locked" << QStringLiteral("The working project is locked by another connection; waiting up to")
        << int(SIGTERM);
    QTest::newRow("Cannot Start, SIGTERM") << "no data folder" << boxUp("Sorvane Cannot Start") << int(SIGTERM);
}

// A session's end while a box of the start waits: the program ends, with
// the signal's code, and nothing of the user's is dumped, reset, made or
// changed; a start that did not finish last time still asks next time.
void TestStartupFailures::signalAtAStartBox()
{
    QFETCH(QString, setUp);
    QFETCH(QString, sign);
    QFETCH(int, signalNumber);

    QMap<QString, QByteArray> before;
    std::unique_ptr<HeldSqliteLock> lock;
    if (setUp == QLatin1String("marker")) {
        QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
        QVERIFY(writeFile(markerPath(), QByteArray()));
        QVERIFY(writeFile(m_environment->configHome() + QStringLiteral("/TELV/Sorvane.ini"),
                          "[General]\nisProjectDirty=true\nprojectFnam=/somewhere/Venue.orvp\n"));
    } else if (setUp == QLatin1String("unreadable")) {
        QVERIFY(writeFile(projectPath(), QByteArray("This is a letter, not a project.\n").repeated(100)));
    } else if (setUp == QLatin1String("locked")) {
        QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
        // Read before the lock is taken: closing any descriptor of the file
        // would drop the locks of this process.
        before = homeFiles();
        lock = std::make_unique<HeldSqliteLock>(projectPath());
        QVERIFY2(lock->isHeld(), qPrintable(lock->error()));
    } else {
        // A file where the data folder's parent should be.
        QVERIFY(writeFile(m_environment->dataHome() + QStringLiteral("/TELV"), "not a folder"));
    }
    if (!lock)
        before = homeFiles();

    SorvaneRun run({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY2(QTest::qWaitFor([&] { return run.standardError().contains(sign) || !run.isRunning(); }, 20000),
             qPrintable(run.standardError()));
    QVERIFY2(run.isRunning(), qPrintable(run.standardError()));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(::kill(pid_t(run.process().processId()), signalNumber), 0);
    QVERIFY2(run.waitForEnd(1500), "the start went on after the signal");
    qInfo() << "Ended" << clock.elapsed() << "ms after the signal";
    QCOMPARE(run.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.process().exitCode(), 128 + signalNumber);
    const QString output = run.standardError();
    QVERIFY2(output.contains(QStringLiteral("Start aborted: ended by signal %1").arg(signalNumber)), qPrintable(output));
    // A box that the signal closed was not answered by it: nothing followed.
    const bool boxWasUp = sign.startsWith(QStringLiteral("Start-up"));
    QCOMPARE(output.count(QStringLiteral("Start-up box up:")), boxWasUp ? 1 : 0);
    QVERIFY2(!output.contains(QStringLiteral("Moving")), qPrintable(output));
    if (setUp == QLatin1String("locked") && boxWasUp) {
        // The box names the lock's holder: this test.
        QVERIFY2(output.contains(QStringLiteral("is locked by another program (%1, process %2): database is locked")
                                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                                     .arg(QCoreApplication::applicationPid())),
                 qPrintable(output));
    }
    lock.reset();
    QCOMPARE(differences(before, homeFiles()), QString());
    // Nor any folder: the desktop for a dump the box announced.
    QVERIFY(!QFileInfo::exists(desktop()));
}

void TestStartupFailures::firstStartThatCannotMakeTheState_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("freeKiB"); // of a full disk
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("logMode");      // empty: the default
    QTest::addColumn<QString>("folderBefore"); // below the data home, made by the test

    QTest::newRow("a file where a folder should be") << "file" << 0 << "Not a directory" << QString() << QString();
    QTest::newRow("a folder closed to writing") << "closed" << 0 << "Permission denied" << QString() << QString();
    // What the system answers a write beyond its limit stands in for a full
    // disk here, which the suite cannot make without mounting one.
    QTest::newRow("a write refused part way (file size limit)")
        << "limit" << 0 << "disk I/O error (File too large)" << QString() << QString();
    // A file system of its own, with no room left; the log goes there too
    // and takes its first page. Then the project's first table does not
    // fit, then a later one, then the settings row (firstStartOnANearlyFullDisk
    // goes on to where the project is made).
    QTest::newRow("a full disk") << "full" << 0 << "database or disk is full" << QString() << QString();
    QTest::newRow("a disk with 12 KiB free") << "full" << 12 << "database or disk is full" << QString() << QString();
    QTest::newRow("a disk with 24 KiB free") << "full" << 24 << "database or disk is full" << QString() << QString();
    QTest::newRow("a disk with 40 KiB free") << "full" << 40 << "database or disk is full" << QString() << QString();
    // "TELV", there for another program of the maker's, stays; only the
    // folder that this start made below it goes.
    QTest::newRow("a full disk, TELV there before")
        << "full" << 0 << "database or disk is full" << QString() << "TELV";
    // No log file, whose end the folders would wait for.
    QTest::newRow("a full disk, the log on the console")
        << "full" << 0 << "database or disk is full" << "console" << QString();
    QTest::newRow("a disk with 24 KiB free, the log on the console")
        << "full" << 24 << "database or disk is full" << "console" << QString();
}

// A first start that cannot make the application state says where and why,
// and leaves nothing behind: no half-made project, no dump, no empty
// desktop, no folder that it made; it ends with code 2, the reason also on
// standard error, where the log (in the same folder) may have gone nowhere.
void TestStartupFailures::firstStartThatCannotMakeTheState()
{
    QFETCH(QString, cause);
    QFETCH(int, freeKiB);
    QFETCH(QString, reason);
    QFETCH(QString, logMode);
    QFETCH(QString, folderBefore);

    uint uid = 0;
    QStringList wrapper;
    if (cause == QLatin1String("closed"))
        makeReachableByOtherUsers(m_environment);
    QString folder = m_environment->appLocalData();
    if (!folderBefore.isEmpty())
        QVERIFY(QDir(m_environment->dataHome()).mkpath(folderBefore));
    if (cause == QLatin1String("file")) {
        QVERIFY(writeFile(m_environment->dataHome() + QStringLiteral("/TELV"), "not a folder"));
    } else if (cause == QLatin1String("closed")) {
        QString skipReason;
        if (!userWhosePermissionsHold(&uid, &skipReason))
            QSKIP(qPrintable(skipReason));
        QVERIFY(QFile::setPermissions(m_environment->dataHome(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (cause == QLatin1String("full")) {
        const QString unavailable = SmallDisk::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        // What was there before is carried onto the disk.
        const QString result = m_environment->root() + QStringLiteral("/disk");
        wrapper = folderBefore.isEmpty()
                      ? SmallDisk::wrapper(m_environment->dataHome(), freeKiB)
                      : SmallDisk::wrapperWithContent(m_environment->dataHome(), freeKiB, 64, result);
    } else {
        wrapper = QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                              QStringLiteral("trap '' XFSZ; exec prlimit --fsize=8192 -- \"$0\" \"$@\"")};
    }
    const QMap<QString, QByteArray> before = homeFiles();
    const QStringList foldersBefore = foldersBelow(m_environment->dataHome());

    const QStringList arguments =
        logMode.isEmpty() ? QStringList() : QStringList{QStringLiteral("--log"), logMode};
    m_run = ProgramRun::start(arguments, QString(), uid, wrapper);
    SorvaneRun *run = m_run.get();
    QVERIFY2(run->waitForEnd(), qPrintable(run->standardError()));
    QCOMPARE(run->process().exitCode(), 2);
    const QString box = QStringLiteral("Sorvane Cannot Start\tA new application state could not be made in \"%1\": "
                                       "%2.\\n\\nNothing was left behind. Free some space on the disk, or make the "
                                       "folder writable for you, then start Sorvane again.\tOk")
                            .arg(folder, reason);
    QCOMPARE(boxesOf(*run), QStringList{box});
    // On the console the log's own line says it.
    const QString ended = logMode == QLatin1String("console") ? QStringLiteral("Start aborted: ")
                                                              : QStringLiteral("Sorvane: the start ended: ");
    QVERIFY2(run->standardError().contains(ended + QStringLiteral("no application state can be made in \"%1\": %2\n")
                                                       .arg(folder, reason)),
             qPrintable(run->standardError()));

    QCOMPARE(differences(before, homeFiles()), QString());
    QVERIFY(!QFileInfo::exists(desktop()));
    QVERIFY(!QFileInfo::exists(projectPath()));
    // Not even the log, which the default log mode made there.
    if (cause == QLatin1String("full"))
        QCOMPARE(SmallDisk::leftOn(run->standardOutput()), QStringList());
    // Nor a folder that it made; those that were there before stay.
    const QStringList foldersAfter = cause == QLatin1String("full") ? SmallDisk::foldersLeftOn(run->standardOutput())
                                                                    : foldersBelow(m_environment->dataHome());
    QCOMPARE(foldersAfter.join(QStringLiteral(", ")), foldersBefore.join(QStringLiteral(", ")));
}

void TestStartupFailures::resetThatCannotMove_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("failure"); // %1 the project, %2 the desktop, %3 this test's process

    QTest::newRow("a data folder closed to writing")
        << "closed" << "\"%1\" could not be moved to \"%2/ORV RESCUE DUMP\": Permission denied";
    // The system would move it; the program that holds it would write on.
    QTest::newRow("a project locked by another program")
        << "locked" << "\"%1\" is locked by another program (%3)";
}

// The user asks for a reset after a start that did not finish, and the
// project cannot be moved: the box says that the reset failed and why, the
// project and the last project's settings stay, and the next start asks
// again.
void TestStartupFailures::resetThatCannotMove()
{
    QFETCH(QString, cause);
    QFETCH(QString, failure);

    if (cause == QLatin1String("closed"))
        makeReachableByOtherUsers(m_environment);
    QVERIFY2(makeWorkingProject().isEmpty(), "no working project");
    QVERIFY(writeFile(markerPath(), QByteArray()));
    const QByteArray settings = "[General]\nisProjectDirty=true\nprojectFnam=/somewhere/Venue.orvp\n";
    QVERIFY(writeFile(m_environment->configHome() + QStringLiteral("/TELV/Sorvane.ini"), settings));
    uint uid = 0;
    std::unique_ptr<HeldSqliteLock> lock;
    QMap<QString, QByteArray> before;
    if (cause == QLatin1String("closed")) {
        QString skipReason;
        if (!userWhosePermissionsHold(&uid, &skipReason))
            QSKIP(qPrintable(skipReason));
        QVERIFY(QFile::setPermissions(m_environment->appLocalData(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        before = homeFiles();
    } else {
        before = homeFiles();
        lock = std::make_unique<HeldSqliteLock>(projectPath());
        QVERIFY2(lock->isHeld(), qPrintable(lock->error()));
    }

    SorvaneRun *run = startAsProgram(QStringLiteral("Reset Application State"), uid);
    QVERIFY2(run->waitForEnd(), qPrintable(run->standardError()));
    lock.reset();
    QCOMPARE(run->process().exitCode(), 2);
    const QStringList boxes = boxesOf(*run);
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.at(0).startsWith(QStringLiteral("Sorvane Startup Problem\tIt seems that Sorvane software")),
             qPrintable(boxes.at(0)));
    QVERIFY(boxes.at(0).endsWith(QStringLiteral("\tReset Application State")));
    const QString holder = QStringLiteral("%1, process %2")
                               .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                               .arg(QCoreApplication::applicationPid());
    const QString reason = QString(failure)
                               .replace(QStringLiteral("%1"), projectPath())
                               .replace(QStringLiteral("%2"), desktop())
                               .replace(QStringLiteral("%3"), holder);
    QCOMPARE(boxes.at(1), QStringLiteral("Sorvane Startup Problem\tThe application state could not be reset: %1.\\n\\n"
                                         "Nothing was changed. Sorvane cannot start; the next start asks again.\tOk")
                              .arg(reason));
    QVERIFY2(run->standardError().contains(
                 QStringLiteral("Sorvane: the start ended: the application state could not be reset: %1\n").arg(reason)),
             qPrintable(run->standardError()));
    QCOMPARE(differences(before, homeFiles()), QString());
    QVERIFY(!QFileInfo::exists(desktop()));
    QVERIFY(QFileInfo::exists(markerPath()));
}

void TestStartupFailures::firstStartOnANearlyFullDisk_data()
{
    QTest::addColumn<int>("freeKiB");
    for (int free = 0; free <= 96; free += 4)
        QTest::addRow("%d KiB free", free) << free;
}

// A first start holds no change of the user's: the new project's first
// preset belongs to it. Whatever room a new disk leaves, the start either
// ends as a start that cannot make the application state (the box, code 2,
// nothing left) or starts on a whole new project; never does it tell of a
// lost change. With no room it cannot start, with 96 KiB it starts.
void TestStartupFailures::firstStartOnANearlyFullDisk()
{
    QFETCH(int, freeKiB);
    const QString unavailable = SmallDisk::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    const QString result = m_environment->root() + QStringLiteral("/disk");
    const QStringList wrapper =
        SmallDisk::wrapperWithContent(m_environment->dataHome(), freeKiB, 1024, result);
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QString::fromLatin1(quitWhenUpVariable), QStringLiteral("1"));
    m_run = ProgramRun::start({}, QString(), 0, wrapper, variables);
    QVERIFY2(m_run->waitForEnd(), qPrintable(m_run->standardError()));
    const int code = m_run->process().exitCode();
    const QStringList boxes = boxesOf(*m_run);
    const QStringList left = SmallDisk::leftOn(m_run->standardOutput());
    const QString report = QStringLiteral("exit code %1, boxes %2, left %3\n%4")
                               .arg(code)
                               .arg(boxes.join(QStringLiteral(" / ")), left.join(QStringLiteral(", ")),
                                    m_run->standardError().right(3000));
    QVERIFY2(code == 0 || code == 2, qPrintable(report));
    if (freeKiB == 0)
        QVERIFY2(code == 2, qPrintable(report));
    if (freeKiB == 96)
        QVERIFY2(code == 0, qPrintable(report));

    if (code == 2) {
        const QString folder = m_environment->appLocalData();
        QCOMPARE(boxes, QStringList{QStringLiteral("Sorvane Cannot Start\tA new application state could not be made "
                                                   "in \"%1\": database or disk is full.\\n\\nNothing was left "
                                                   "behind. Free some space on the disk, or make the folder writable "
                                                   "for you, then start Sorvane again.\tOk")
                                        .arg(folder)});
        QVERIFY2(m_run->standardError().contains(QStringLiteral("Sorvane: the start ended: no application state can "
                                                                "be made in \"%1\": database or disk is full\n")
                                                     .arg(folder)),
                 qPrintable(report));
        QCOMPARE(left, QStringList());
        QCOMPARE(SmallDisk::foldersLeftOn(m_run->standardOutput()).join(QStringLiteral(", ")), QString());
        return;
    }
    QVERIFY2(boxes.isEmpty(), qPrintable(report));
    QVERIFY2(left.contains(QStringLiteral("TELV/Sorvane/project")), qPrintable(report));
    // The new project, whole: its settings and its first preset.
    {
        QSqlDatabase project = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("left"));
        project.setDatabaseName(result + QStringLiteral("/TELV/Sorvane/project"));
        project.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(project.open());
        QSqlQuery query(project);
        QVERIFY(query.exec(QStringLiteral("PRAGMA integrity_check;")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("ok"));
        QVERIFY(query.exec(QStringLiteral("SELECT (SELECT count(*) FROM presets), (SELECT count(*) FROM "
                                          "project_settings);"))
                && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QCOMPARE(query.value(1).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("left"));
}

int main(int argc, char **argv)
{
    if (ProgramRun::isProgramRun()) {
        ProgramRun::Script quitWhenUp;
        if (qEnvironmentVariableIsSet(quitWhenUpVariable))
            quitWhenUp = [](OrvManagerWindow *, ScriptedPrompter &) { QCoreApplication::quit(); };
        return ProgramRun::runAsProgram(argc, argv, quitWhenUp);
    }
    QCoreApplication application(argc, argv);
    TestStartupFailures test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupfailures.moc"
