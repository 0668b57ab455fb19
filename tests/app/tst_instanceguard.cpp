#include "instancerecord.h"
#include "isolatedenvironment.h"
#include "otheruser.h"
#include "sorvanerun.h"
#include "zevapplication.h"

#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

// The single-instance guard of the built program, where its users meet it:
// which folder its socket and key file go to, what a start does where that
// folder cannot be used, segments that are not this user's instance, two
// users side by side, starts of one user from different environments on the
// same data, and starts that must never answer for the user's instance.
// Where a start's box must be answered, this test program runs itself as
// the program (ProgramRun in sorvanerun.h).
namespace {

const QString received = QStringLiteral("Received application message: ");
const QString notListening = QStringLiteral("The single-instance server cannot listen at ");
const QString noGuard = QStringLiteral("The single-instance guard cannot be made: ");

QString key()
{
    return ZevApplication::instanceKey(QStringLiteral("TELV"), QStringLiteral("Sorvane"));
}

QString userFolderName(uint uid)
{
    return QStringLiteral("sorvane-%1").arg(uid);
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The tag a running instance writes into its segment, computed by Python
// from the key file's device and inode.
int tagOf(const QString &keyFile)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib, os, struct, sys; s = os.stat(sys.argv[1]); "
                                 "d = hashlib.sha256(struct.pack('<QQ', s.st_dev, s.st_ino)).digest(); "
                                 "print(d[0] or 1)"),
                  keyFile});
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toInt();
}

} // namespace

class TestInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void startWhoseFolderCannotBeUsedGoesOn_data();
    void startWhoseFolderCannotBeUsedGoesOn();
    void serverThatCannotListenIsLogged();
    void strangersSegmentIsNoInstance_data();
    void strangersSegmentIsNoInstance();
    void abandonedSegmentIsFreed_data();
    void abandonedSegmentIsFreed();
    void twoUsersEachGetTheirOwnInstance_data();
    void twoUsersEachGetTheirOwnInstance();
    void startsFromTwoEnvironmentsMeetAtTheData_data();
    void startsFromTwoEnvironmentsMeetAtTheData();
    void unreachableInstanceIsNamed_data();
    void unreachableInstanceIsNamed();
    void killedInstancesRecordIsTakenOver();
    void commandLineAnswerNeverTakesTheGuard_data();
    void commandLineAnswerNeverTakesTheGuard();
    void normalStartDuringScreenshotRunIsTheInstance();
    void refusedRuntimeFolderIsNamed_data();
    void refusedRuntimeFolderIsNamed();

private:
    // The environment of a start with the runtime folder and the temporary
    // folder a row names (a null string: unset).
    QProcessEnvironment environmentWith(const QString &runtime, const QString &temporary) const;
    // A home of its own for uid below the test's short folder, given to it;
    // the environment of its starts without runtime and temporary folder.
    QProcessEnvironment homeFor(uint uid, QString *error) const;
    // For a start whose file permissions must hold, which root does not
    // feel: another user's id and the environment of a home of its own with
    // the temporary folder given. Empty when given, else why the row is
    // skipped; *error when the home cannot be made.
    QString anotherUser(const QString &temporaryFolder, uint *uid, QProcessEnvironment *variables,
                        QString *error) const;
    // The program with its arguments as uid, through setpriv where that is
    // not this process's.
    std::unique_ptr<SorvaneRun> startAs(uint uid, const QStringList &arguments,
                                        const QProcessEnvironment &variables) const;
    bool waitForText(SorvaneRun &run, const QString &text);
    // Waits until the instance listens at socket.
    bool waitForSocket(SorvaneRun &run, const QString &socket);
    // The record beside the test's data, which names the instance that works
    // on it.
    QString recordPath() const { return m_environment->appLocalData() + QLatin1Char('/') + InstanceRecord::fileName(); }
    // Waits until the instance has written its record.
    bool waitForRecord(SorvaneRun &run);
    // A start with no runtime folder and a temporary folder of the test's
    // own, and where its guard meets.
    QProcessEnvironment inTemporaryFolder(const QString &name) const;
    QString socketInTemporaryFolder(const QString &name) const;

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestInstanceGuard::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestInstanceGuard::cleanup()
{
    m_environment.reset();
}

QProcessEnvironment TestInstanceGuard::environmentWith(const QString &runtime, const QString &temporary) const
{
    QProcessEnvironment variables = offscreenEnvironment();
    variables.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    variables.remove(QStringLiteral("TMPDIR"));
    if (!runtime.isNull())
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    if (!temporary.isNull())
        variables.insert(QStringLiteral("TMPDIR"), temporary);
    return variables;
}

QProcessEnvironment TestInstanceGuard::homeFor(uint uid, QString *error) const
{
    // Others may pass through the test's folder to what is theirs below it.
    const QString home = m_environment->shortFolder() + QStringLiteral("/u%1").arg(uid);
    if (!setMode(m_environment->shortFolder(), 0711)
        || !QDir().mkpath(home + QStringLiteral("/.config")) || !QDir().mkpath(home + QStringLiteral("/.local/share"))
        || !QDir().mkpath(home + QStringLiteral("/.cache")) || !OtherUser::giveTo(home, uid)) {
        *error = QStringLiteral("cannot make a home for user id %1 in %2").arg(uid).arg(home);
        return QProcessEnvironment();
    }
    QProcessEnvironment variables = environmentWith(QString(), QString());
    variables.insert(QStringLiteral("HOME"), home);
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    variables.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    variables.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    return variables;
}

QString TestInstanceGuard::anotherUser(const QString &temporaryFolder, uint *uid, QProcessEnvironment *variables,
                                      QString *error) const
{
    const QString cannot = OtherUser::choose(QStringLiteral(SORVANE_EXECUTABLE), uid);
    if (!cannot.isEmpty())
        return cannot;
    *variables = homeFor(*uid, error);
    variables->insert(QStringLiteral("TMPDIR"), temporaryFolder);
    return QString();
}

std::unique_ptr<SorvaneRun> TestInstanceGuard::startAs(uint uid, const QStringList &arguments,
                                                       const QProcessEnvironment &variables) const
{
    if (uid == ::geteuid())
        return std::make_unique<SorvaneRun>(arguments, variables);
    return std::make_unique<SorvaneRun>(
        OtherUser::setprivPath(), OtherUser::commandAs(uid, QStringLiteral(SORVANE_EXECUTABLE), arguments), variables);
}

bool TestInstanceGuard::waitForText(SorvaneRun &run, const QString &text)
{
    return QTest::qWaitFor([&] { return run.standardError().contains(text) || !run.isRunning(); }, 20000)
           && run.standardError().contains(text);
}

bool TestInstanceGuard::waitForSocket(SorvaneRun &run, const QString &socket)
{
    return QTest::qWaitFor([&] { return QFileInfo(socket).exists() || !run.isRunning(); }, 20000) && run.isRunning();
}

bool TestInstanceGuard::waitForRecord(SorvaneRun &run)
{
    return QTest::qWaitFor([&] { return readAll(recordPath()).endsWith(QLatin1Char('\n')) || !run.isRunning(); },
                           20000)
           && run.isRunning();
}

QProcessEnvironment TestInstanceGuard::inTemporaryFolder(const QString &name) const
{
    const QString folder = m_environment->shortFolder() + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    return environmentWith(QString(), folder);
}

QString TestInstanceGuard::socketInTemporaryFolder(const QString &name) const
{
    return m_environment->shortFolder() + QLatin1Char('/') + name + QLatin1Char('/') + userFolderName(::geteuid())
           + QLatin1Char('/') + key();
}

void TestInstanceGuard::secondStartHandsOver_data()
{
    QTest::addColumn<QString>("runtime");   // "isolated": the test's own; "unset"; "too long"
    QTest::addColumn<QString>("temporary"); // "short", "100 characters"
    QTest::addColumn<QString>("folder");    // where the socket lies: "runtime", "temporary", "system"

    QTest::newRow("runtime folder") << "isolated" << "short" << "runtime";
    QTest::newRow("runtime folder unset") << "unset" << "short" << "temporary";
    QTest::newRow("runtime folder too long") << "too long" << "short" << "temporary";
    // The runtime folder unset as over ssh: the user's folder goes to the
    // system's temporary folder, which a suite running beside this one as
    // the same user would share for the moment this row runs.
    QTest::newRow("temporary folder of 100 characters") << "unset" << "100 characters" << "system";
}

// A later start of the same user finds the instance and hands "raise" over
// (exit code 0), wherever the environment puts their meeting place; a long
// temporary folder no longer leaves the instance unreachable.
void TestInstanceGuard::secondStartHandsOver()
{
    QFETCH(QString, runtime);
    QFETCH(QString, temporary);
    QFETCH(QString, folder);

    QString temporaryFolder = m_environment->shortFolder() + QStringLiteral("/t");
    if (temporary == QLatin1String("100 characters")) {
        temporaryFolder = m_environment->shortFolder() + QLatin1Char('/');
        temporaryFolder += QString(100 - temporaryFolder.size(), QLatin1Char('t'));
        QCOMPARE(temporaryFolder.size(), 100);
    }
    QVERIFY(QDir().mkpath(temporaryFolder));
    QString runtimeFolder = m_environment->runtime();
    if (runtime == QLatin1String("too long")) {
        runtimeFolder = m_environment->root() + QStringLiteral("/runtime-") + QString(70, QLatin1Char('r'));
        QVERIFY(QDir().mkpath(runtimeFolder));
        QVERIFY(setMode(runtimeFolder, 0700));
    } else if (runtime == QLatin1String("unset")) {
        runtimeFolder = QString();
    }
    const QProcessEnvironment variables = environmentWith(runtimeFolder, temporaryFolder);
    QString socket;
    if (folder == QLatin1String("runtime"))
        socket = runtimeFolder;
    else if (folder == QLatin1String("temporary"))
        socket = temporaryFolder + QLatin1Char('/') + userFolderName(::geteuid());
    else
        socket = QStringLiteral("/tmp/") + userFolderName(::geteuid());
    socket += QLatin1Char('/') + key();

    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")}, variables);
    QVERIFY2(waitForSocket(instance, socket), qPrintable(socket + QLatin1Char('\n') + instance.standardError()));
    SorvaneRun second({}, variables);
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    QVERIFY2(!instance.standardError().contains(QLatin1String("single-instance")),
             qPrintable(instance.standardError()));
    QCOMPARE(instance.stop(), 0);
    // A clean end takes socket and key file along.
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(!QFileInfo::exists(ZevApplication::segmentKeyFile(QFileInfo(socket).path(), key())));
}

void TestInstanceGuard::startWhoseFolderCannotBeUsedGoesOn_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("problem"); // <folder>: the user's folder, <user>: its user id, <stranger>: another

    QTest::newRow("temporary folder missing") << "missing" << "cannot make <folder>: No such file or directory";
    QTest::newRow("temporary folder not writable") << "not writable" << "cannot make <folder>: Permission denied";
    QTest::newRow("user's folder open to others") << "open" << "<folder> is open to other users (mode 0777)";
    QTest::newRow("user's folder of another user")
        << "another user's" << "<folder> belongs to user id <stranger>, not to <user>";
}

// A start whose meeting place cannot be made (no runtime folder, and a
// temporary folder it cannot use) is no later start: it goes on without the
// guard and says where and why, instead of a box about an instance that does
// not exist.
void TestInstanceGuard::startWhoseFolderCannotBeUsedGoesOn()
{
    QFETCH(QString, state);
    QFETCH(QString, problem);

    const QString temporaryFolder = m_environment->shortFolder() + QStringLiteral("/t");
    uint uid = ::geteuid();
    QProcessEnvironment variables = environmentWith(QString(), temporaryFolder);
    if (state == QLatin1String("not writable") && uid == 0) {
        // Root writes into any folder: the start runs as another user.
        QString error;
        const QString skip = anotherUser(temporaryFolder, &uid, &variables, &error);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    const QString userFolder = temporaryFolder + (state == QLatin1String("missing") ? QStringLiteral("/gone/")
                                                                                     : QStringLiteral("/"))
                               + userFolderName(uid);
    if (state == QLatin1String("missing"))
        variables.insert(QStringLiteral("TMPDIR"), temporaryFolder + QStringLiteral("/gone"));
    QVERIFY(QDir().mkpath(temporaryFolder));
    const uint stranger = OtherUser::unusedIds(2).value(1);
    if (state == QLatin1String("not writable")) {
        QVERIFY(setMode(temporaryFolder, 0555));
    } else if (state == QLatin1String("open")) {
        QVERIFY(QDir().mkdir(userFolder));
        QVERIFY(setMode(userFolder, 0777));
    } else if (state == QLatin1String("another user's")) {
        if (uid != 0)
            QSKIP("only root can give the folder to another user");
        QVERIFY(QDir().mkdir(userFolder));
        QVERIFY(setMode(userFolder, 0700));
        QVERIFY(OtherUser::giveTo(userFolder, stranger));
    }

    const std::unique_ptr<SorvaneRun> run =
        startAs(uid, {QStringLiteral("--log"), QStringLiteral("console")}, variables);
    problem.replace(QStringLiteral("<folder>"), userFolder)
        .replace(QStringLiteral("<user>"), QString::number(uid))
        .replace(QStringLiteral("<stranger>"), QString::number(stranger));
    const QString said = noGuard + problem
                         + QStringLiteral(". This run goes on without it, so a later start cannot hand over to it.");
    QVERIFY2(waitForText(*run, said), qPrintable(said + QStringLiteral("\n---\n") + run->standardError()));
    // Said once the log is there, after the start's first line.
    const QString output = run->standardError();
    QVERIFY2(output.indexOf(QLatin1String("Starting")) < output.indexOf(said), qPrintable(output));
    QTest::qWait(200);
    QVERIFY(run->isRunning());
    QCOMPARE(run->stop(), 0);
}

// The instance keeps running when its server cannot listen (here a folder
// stands where the socket goes), and its log says where and why.
void TestInstanceGuard::serverThatCannotListenIsLogged()
{
    const QString socket = m_environment->runtime() + QLatin1Char('/') + key();
    QVERIFY(QDir().mkdir(socket));
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY2(waitForText(instance, notListening + socket + QStringLiteral(": ")), qPrintable(instance.standardError()));
    const QString line = instance.standardError().section(notListening, 1).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(line, socket + QStringLiteral(": a folder stands in its place. A later start will find this instance not "
                                           "responding."));
    QVERIFY(instance.isRunning());
    QCOMPARE(instance.stop(), 0);
}

void TestInstanceGuard::strangersSegmentIsNoInstance_data()
{
    QTest::addColumn<QString>("stranger");
    QTest::newRow("another user's segment") << "another user";
    QTest::newRow("this user's segment of another folder") << "another folder";
}

// System V keys are machine-wide, and ftok() keeps only the low bits of the
// key file's inode and device: the key file can name a segment that another
// user's instance, or this user's in another folder, holds. Such a segment
// is no instance to hand over to; the start becomes the instance and leaves
// the stranger's segment alone.
void TestInstanceGuard::strangersSegmentIsNoInstance()
{
    QFETCH(QString, stranger);

    const QString keyFile = ZevApplication::segmentKeyFile(m_environment->runtime(), key());
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const int expectedTag = tagOf(keyFile);
    QVERIFY(expectedTag > 0 && expectedTag < 256);
    const int id = ::shmget(::ftok(QFile::encodeName(keyFile).constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
    QVERIFY2(id != -1, "the key file's System V key is taken already");
    const auto removeSegment = qScopeGuard([id] { ::shmctl(id, IPC_RMID, nullptr); });
    // Held, as a running instance holds its segment: the start's clean-up of
    // a segment nobody holds does not remove it.
    void *data = ::shmat(id, nullptr, 0);
    QVERIFY(data != reinterpret_cast<void *>(-1));
    const auto release = qScopeGuard([data] { ::shmdt(data); });
    if (stranger == QLatin1String("another user")) {
        struct shmid_ds status = {};
        QCOMPARE(::shmctl(id, IPC_STAT, &status), 0);
        status.shm_perm.uid = OtherUser::unusedIds(1).value(0);
        QCOMPARE(::shmctl(id, IPC_SET, &status), 0);
    } else {
        *static_cast<quint8 *>(data) = quint8(expectedTag == 1 ? 2 : 1);
    }
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &before), 0);

    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    const QString socket = m_environment->runtime() + QLatin1Char('/') + key();
    QVERIFY2(waitForSocket(instance, socket), qPrintable(instance.standardError()));
    SorvaneRun second({});
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    QVERIFY2(!instance.standardError().contains(QLatin1String("single-instance")),
             qPrintable(instance.standardError()));
    // The instance met its later start through a new key file; the
    // stranger's segment is still there.
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(keyFile).constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino);
    struct shmid_ds status = {};
    QCOMPARE(::shmctl(id, IPC_STAT, &status), 0);
    QCOMPARE(instance.stop(), 0);
}

void TestInstanceGuard::abandonedSegmentIsFreed_data()
{
    QTest::addColumn<bool>("tagged");
    QTest::newRow("an instance's, killed") << true;
    QTest::newRow("one killed before it wrote its tag") << false;
}

// A killed instance leaves its segment behind, with its content; nobody is
// attached to it any more. It is no instance: the start frees it and
// becomes the instance.
void TestInstanceGuard::abandonedSegmentIsFreed()
{
    QFETCH(bool, tagged);

    const QString keyFile = ZevApplication::segmentKeyFile(m_environment->runtime(), key());
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const int id = ::shmget(::ftok(QFile::encodeName(keyFile).constData(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
    QVERIFY2(id != -1, "the key file's System V key is taken already");
    const auto removeSegment = qScopeGuard([id] { ::shmctl(id, IPC_RMID, nullptr); });
    void *data = ::shmat(id, nullptr, 0);
    QVERIFY(data != reinterpret_cast<void *>(-1));
    *static_cast<quint8 *>(data) = quint8(tagged ? tagOf(keyFile) : 0);
    QCOMPARE(::shmdt(data), 0);

    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    const QString socket = m_environment->runtime() + QLatin1Char('/') + key();
    QVERIFY2(waitForSocket(instance, socket), qPrintable(instance.standardError()));
    SorvaneRun second({});
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    struct shmid_ds status = {};
    QCOMPARE(::shmctl(id, IPC_STAT, &status), -1);
    QCOMPARE(instance.stop(), 0);
}

void TestInstanceGuard::twoUsersEachGetTheirOwnInstance_data()
{
    QTest::addColumn<bool>("runtimeFolders");
    QTest::newRow("shared temporary folder") << false;
    QTest::newRow("a runtime folder each") << true;
}

// Two users on one machine, each with an instance: each start of a user
// reaches that user's instance alone, and the second user is not kept out
// by the first.
void TestInstanceGuard::twoUsersEachGetTheirOwnInstance()
{
    QFETCH(bool, runtimeFolders);
    if (!OtherUser::unavailableReason().isEmpty())
        QSKIP(qPrintable(OtherUser::unavailableReason()));
    const QList<uint> ids = OtherUser::unusedIds(2);
    QCOMPARE(ids.size(), 2);
    const QString cannot = OtherUser::cannotRun(ids.first(), QStringLiteral(SORVANE_EXECUTABLE));
    if (!cannot.isEmpty())
        QSKIP(qPrintable(cannot));

    // A temporary folder for everyone, as /tmp is.
    const QString shared = m_environment->shortFolder() + QStringLiteral("/t");
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(setMode(shared, 01777));
    QList<QProcessEnvironment> environments;
    QStringList sockets;
    for (uint uid : ids) {
        QString error;
        QProcessEnvironment variables = homeFor(uid, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        variables.insert(QStringLiteral("TMPDIR"), shared);
        QString folder = shared + QLatin1Char('/') + userFolderName(uid);
        if (runtimeFolders) {
            folder = m_environment->shortFolder() + QStringLiteral("/r%1").arg(uid);
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(setMode(folder, 0700));
            QVERIFY(OtherUser::giveTo(folder, uid));
            variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        }
        environments << variables;
        sockets << folder + QLatin1Char('/') + key();
    }
    const auto startAs = [&](int user, const QStringList &arguments) {
        return std::make_unique<SorvaneRun>(
            OtherUser::setprivPath(),
            OtherUser::commandAs(ids.at(user), QStringLiteral(SORVANE_EXECUTABLE), arguments), environments.at(user));
    };
    const QStringList logToConsole{QStringLiteral("--log"), QStringLiteral("console")};

    std::unique_ptr<SorvaneRun> instances[2];
    for (int user = 0; user < 2; ++user) {
        instances[user] = startAs(user, logToConsole);
        QVERIFY2(waitForSocket(*instances[user], sockets.at(user)),
                 qPrintable(sockets.at(user) + QLatin1Char('\n') + instances[user]->standardError()));
    }
    for (int user = 0; user < 2; ++user) {
        const std::unique_ptr<SorvaneRun> second = startAs(user, {});
        QCOMPARE(runToEnd(*second), 0);
        QVERIFY2(waitForText(*instances[user], received + QStringLiteral("\"raise\"")),
                 qPrintable(instances[user]->standardError()));
    }
    for (int user = 0; user < 2; ++user) {
        const QString output = instances[user]->standardError();
        QVERIFY2(output.count(received) == 1, qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("single-instance")), qPrintable(output));
        QCOMPARE(instances[user]->stop(), 0);
    }
}

void TestInstanceGuard::startsFromTwoEnvironmentsMeetAtTheData_data()
{
    // "runtime": the test's runtime folder; else a temporary folder of that
    // name, without a runtime folder.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("later");
    QTest::addColumn<bool>("withFile");

    QTest::newRow("with the runtime folder, then without") << "runtime" << "t1" << false;
    QTest::newRow("without the runtime folder, then with") << "t1" << "runtime" << false;
    QTest::newRow("two temporary folders") << "t1" << "t2" << false;
    QTest::newRow("two temporary folders, a file to open") << "t1" << "t2" << true;
}

// The same user in a desktop session and from a shell without the session's
// environment (su, ssh, a scheduled job): the guards meet in different
// folders, but the settings and the working project are the same. The later
// start finds the instance through the record beside the data and hands its
// message over there; it opens nothing itself.
void TestInstanceGuard::startsFromTwoEnvironmentsMeetAtTheData()
{
    QFETCH(QString, first);
    QFETCH(QString, later);
    QFETCH(bool, withFile);

    const auto environment = [this](const QString &place) {
        return place == QLatin1String("runtime") ? environmentWith(m_environment->runtime(), QString())
                                                 : inTemporaryFolder(place);
    };
    const auto socket = [this](const QString &place) {
        return place == QLatin1String("runtime") ? m_environment->runtime() + QLatin1Char('/') + key()
                                                 : socketInTemporaryFolder(place);
    };
    const QStringList logToConsole{QStringLiteral("--log"), QStringLiteral("console")};
    SorvaneRun instance(logToConsole, environment(first));
    QVERIFY2(waitForSocket(instance, socket(first)), qPrintable(instance.standardError()));
    QVERIFY2(waitForRecord(instance), qPrintable(instance.standardError()));
    QCOMPARE(readAll(recordPath()),
             QStringLiteral("%1\n%2\n").arg(instance.process().processId()).arg(socket(first)));

    const QString file = m_environment->root() + QStringLiteral("/Venue.orvp");
    SorvaneRun second(withFile ? logToConsole + QStringList{file} : logToConsole, environment(later));
    QCOMPARE(runToEnd(second), 0);
    const QString message = withFile ? QStringLiteral("open:") + file : QStringLiteral("raise");
    QVERIFY2(waitForText(instance, received + QLatin1Char('"') + message + QLatin1Char('"')),
             qPrintable(instance.standardError()));
    // The later start opened nothing: no log, no working project, and
    // nothing of its own guard is left where it would meet.
    QVERIFY2(!second.standardError().contains(QLatin1String("Starting")), qPrintable(second.standardError()));
    QVERIFY(!QFileInfo::exists(socket(later)));
    QVERIFY(!QFileInfo::exists(ZevApplication::segmentKeyFile(QFileInfo(socket(later)).path(), key())));
    QCOMPARE(instance.standardError().count(received), 1);
    QCOMPARE(instance.stop(), 0);
    QVERIFY(!QFileInfo::exists(recordPath()));
}

void TestInstanceGuard::unreachableInstanceIsNamed_data()
{
    QTest::addColumn<QString>("later"); // the later start's environment: "same", "another"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // <data>: the data folder, <process>: the instance's process id

    QTest::newRow("same environment")
        << "same" << "TELV Sorvane Not Responding"
        << "There seems to be antoher open instance of TELV Sorvane, but it is not responding.";
    QTest::newRow("another environment on the same data")
        << "another" << "TELV Sorvane Already Running"
        << "Sorvane already runs for this data (<data>) in another session, as process <process>, and cannot be "
           "reached from here. This start ends without opening the working project; use the running Sorvane, or "
           "quit it first.";
}

// An instance that a later start cannot reach (here its server cannot
// listen), met in the start's own environment or through the record beside
// the data, is named in a box and on standard error, so that a start from a
// shell says why it ends with 255; the later start opens nothing.
void TestInstanceGuard::unreachableInstanceIsNamed()
{
    QFETCH(QString, later);
    QFETCH(QString, title);
    QFETCH(QString, text);

    const QProcessEnvironment instanceEnvironment = environmentWith(m_environment->runtime(), QString());
    QVERIFY(QDir().mkdir(m_environment->runtime() + QLatin1Char('/') + key()));
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")}, instanceEnvironment);
    QVERIFY2(waitForText(instance, notListening), qPrintable(instance.standardError()));
    QVERIFY2(waitForRecord(instance), qPrintable(instance.standardError()));

    const bool another = later == QLatin1String("another");
    const std::unique_ptr<SorvaneRun> run =
        ProgramRun::start({QStringLiteral("--log"), QStringLiteral("console")}, QString(), 0, {},
                          another ? inTemporaryFolder(QStringLiteral("t1")) : instanceEnvironment);
    QCOMPARE(runToEnd(*run), 255);
    text.replace(QStringLiteral("<data>"), m_environment->appLocalData())
        .replace(QStringLiteral("<process>"), QString::number(instance.process().processId()));
    QCOMPARE(ProgramRun::boxesOf(*run), QStringList{title + QLatin1Char('\t') + text + QStringLiteral("\tOk")});
    QVERIFY2(run->standardError().split(QLatin1Char('\n')).contains(QStringLiteral("Sorvane: ") + text),
             qPrintable(run->standardError()));
    QVERIFY2(!run->standardError().contains(QLatin1String("Starting")), qPrintable(run->standardError()));
    if (another)
        QVERIFY(!QFileInfo::exists(socketInTemporaryFolder(QStringLiteral("t1"))));
    QVERIFY(instance.isRunning());
    QCOMPARE(instance.stop(), 0);
}

// A killed instance leaves its record, but not its lock: the next start,
// from any environment, is the instance and writes the record anew.
void TestInstanceGuard::killedInstancesRecordIsTakenOver()
{
    const QString socket = socketInTemporaryFolder(QStringLiteral("t1"));
    {
        SorvaneRun killed({}, inTemporaryFolder(QStringLiteral("t1")));
        QVERIFY2(waitForSocket(killed, socket), qPrintable(killed.standardError()));
        QVERIFY2(waitForRecord(killed), qPrintable(killed.standardError()));
        killed.process().kill();
        QVERIFY(killed.waitForEnd());
    }
    QVERIFY(QFileInfo::exists(recordPath()));
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")},
                        environmentWith(m_environment->runtime(), QString()));
    const QString runtimeSocket = m_environment->runtime() + QLatin1Char('/') + key();
    QVERIFY2(waitForSocket(instance, runtimeSocket), qPrintable(instance.standardError()));
    const QString record = QStringLiteral("%1\n%2\n").arg(instance.process().processId()).arg(runtimeSocket);
    QVERIFY2(QTest::qWaitFor([&] { return readAll(recordPath()) == record; }, 20000), qPrintable(readAll(recordPath())));
    SorvaneRun second({}, inTemporaryFolder(QStringLiteral("t1")));
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    QCOMPARE(instance.stop(), 0);
}

void TestInstanceGuard::commandLineAnswerNeverTakesTheGuard_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0;
    QTest::newRow("faulty option") << QStringList{QStringLiteral("--no-such-option")} << 1;
}

// A start that only answers its command line holds no guard, not even for
// a moment: a normal start at the same time is the instance every time,
// instead of handing "raise" to a process that is about to end.
void TestInstanceGuard::commandLineAnswerNeverTakesTheGuard()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    const QString socket = m_environment->runtime() + QLatin1Char('/') + key();
    for (int round = 0; round < 30; ++round) {
        SorvaneRun answering(arguments);
        // Over the rounds, the normal start comes a few milliseconds later
        // or at once.
        QThread::msleep(ulong(round % 8));
        SorvaneRun normal({QStringLiteral("--log"), QStringLiteral("console")});
        QCOMPARE(runToEnd(answering), exitCode);
        QVERIFY2(waitForText(normal, QStringLiteral("Starting")),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(normal.standardError())));
        QVERIFY2(waitForSocket(normal, socket), qPrintable(normal.standardError()));
        QVERIFY2(normal.stop() == 0, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(normal.standardError())));
    }
}

// The screenshot run works on data of its own and shows no window: a
// normal start during it is the user's instance, and a later start hands
// over to that one, never to the screenshot run.
void TestInstanceGuard::normalStartDuringScreenshotRunIsTheInstance()
{
    QProcessEnvironment screenshotVariables = offscreenEnvironment();
    screenshotVariables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"),
                               m_environment->root() + QStringLiteral("/shots"));
    SorvaneRun screenshots({QStringLiteral("--log"), QStringLiteral("console")}, screenshotVariables);
    QVERIFY2(waitForText(screenshots, QStringLiteral("Starting")), qPrintable(screenshots.standardError()));

    const QString socket = m_environment->runtime() + QLatin1Char('/') + key();
    SorvaneRun instance({QStringLiteral("--log"), QStringLiteral("console")});
    QVERIFY2(waitForSocket(instance, socket), qPrintable(instance.standardError()));
    QVERIFY2(waitForText(instance, QStringLiteral("Starting")), qPrintable(instance.standardError()));
    SorvaneRun second({});
    QCOMPARE(runToEnd(second), 0);
    QVERIFY2(waitForText(instance, received + QStringLiteral("\"raise\"")), qPrintable(instance.standardError()));
    QVERIFY(screenshots.isRunning());
    QVERIFY2(!screenshots.standardError().contains(received), qPrintable(screenshots.standardError()));
    QCOMPARE(instance.stop(), 0);
    screenshots.stop();
}

void TestInstanceGuard::refusedRuntimeFolderIsNamed_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason"); // <runtime>: the folder; <user>: the start's user id; <stranger>: another

    QTest::newRow("open to others") << "open" << "<runtime> is open to other users (mode 0755)";
    QTest::newRow("a link") << "link" << "<runtime> is a symbolic link";
    QTest::newRow("a relative path") << "relative" << "runtime is not an absolute path";
    QTest::newRow("of another user") << "another user's" << "<runtime> belongs to user id <stranger>, not to <user>";
    QTest::newRow("not writable") << "not writable" << "<runtime> is not writable (mode 0500)";
}

// A runtime folder that the guard does not take is named in the log with
// the reason and the place taken instead; there the guard works, and a
// later start in the same environment hands over.
void TestInstanceGuard::refusedRuntimeFolderIsNamed()
{
    QFETCH(QString, state);
    QFETCH(QString, reason);

    const QString temporaryFolder = m_environment->shortFolder() + QStringLiteral("/t");
    QVERIFY(QDir().mkpath(temporaryFolder));
    uint uid = ::geteuid();
    QProcessEnvironment variables = environmentWith(QString(), temporaryFolder);
    if (state == QLatin1String("not writable") && uid == 0) {
        // Root writes into any folder: the start runs as another user.
        QString error;
        const QString skip = anotherUser(temporaryFolder, &uid, &variables, &error);
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(setMode(temporaryFolder, 01777));
    }
    const uint stranger = OtherUser::unusedIds(2).value(1);
    QString runtime = m_environment->shortFolder() + QStringLiteral("/runtime-refused");
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(setMode(runtime, 0700));
    QString workingFolder;
    if (state == QLatin1String("open")) {
        QVERIFY(setMode(runtime, 0755));
    } else if (state == QLatin1String("link")) {
        QVERIFY(QFile::link(runtime, runtime + QStringLiteral("-link")));
        runtime += QStringLiteral("-link");
    } else if (state == QLatin1String("relative")) {
        workingFolder = m_environment->shortFolder();
        runtime = QStringLiteral("runtime");
    } else if (state == QLatin1String("another user's")) {
        if (uid != 0)
            QSKIP("only root can give the folder to another user");
        QVERIFY(OtherUser::giveTo(runtime, stranger));
    } else if (state == QLatin1String("not writable")) {
        QVERIFY(OtherUser::giveTo(runtime, uid));
        QVERIFY(setMode(runtime, 0500));
    }
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    const auto start = [&](const QStringList &arguments) { return startAs(uid, arguments, variables); };
    if (!workingFolder.isEmpty())
        QDir::setCurrent(workingFolder);
    const auto back = qScopeGuard([] { QDir::setCurrent(QDir::rootPath()); });
    const std::unique_ptr<SorvaneRun> instance = start({QStringLiteral("--log"), QStringLiteral("console")});
    reason.replace(QStringLiteral("<runtime>"), runtime)
        .replace(QStringLiteral("<user>"), QString::number(uid))
        .replace(QStringLiteral("<stranger>"), QString::number(stranger));
    const QString userFolder = temporaryFolder + QLatin1Char('/') + userFolderName(uid);
    const QString said = QStringLiteral("The runtime folder (XDG_RUNTIME_DIR) is not used for the single-instance "
                                        "guard: %1. It uses %2 instead.")
                             .arg(reason, userFolder);
    QVERIFY2(waitForText(*instance, said), qPrintable(said + QStringLiteral("\n---\n") + instance->standardError()));
    QVERIFY2(waitForSocket(*instance, userFolder + QLatin1Char('/') + key()), qPrintable(instance->standardError()));
    QVERIFY2(!instance->standardError().contains(noGuard), qPrintable(instance->standardError()));
    const std::unique_ptr<SorvaneRun> second = start({});
    QCOMPARE(runToEnd(*second), 0);
    QVERIFY2(waitForText(*instance, received + QStringLiteral("\"raise\"")), qPrintable(instance->standardError()));
    QCOMPARE(instance->stop(), 0);
}

int main(int argc, char **argv)
{
    if (ProgramRun::isProgramRun())
        return ProgramRun::runAsProgram(argc, argv);
    QCoreApplication application(argc, argv);
    TestInstanceGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_instanceguard.moc"
