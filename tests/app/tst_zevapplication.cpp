#include "builtinregistry.h"
#include "instancerecord.h"
#include "isolatedenvironment.h"
#include "orvdevicemanager.h"
#include "orvmanagerwindow.h"
#include "scriptedprompter.h"
#include "zevapplication.h"
#include "zevexception.h"

#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An object whose events throw what the test asks for, as a device or preset
// operation deep inside an event handler would.
class Thrower : public QObject
{
public:
    enum Kind { Standard, Zev, CString };
    explicit Thrower(Kind kind)
        : m_kind(kind)
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        switch (m_kind) {
        case Standard:
            throw std::runtime_error("runtime failure");
        case Zev:
            throw IllegalDeviceName(QStringLiteral("Ä"));
        case CString:
            throw "unexpected state";
        }
        return true;
    }

private:
    Kind m_kind;
};

} // namespace

Q_DECLARE_METATYPE(Thrower::Kind)

class TestZevApplication : public QObject
{
    Q_OBJECT

private slots:
    void keyMatchesAnIndependentDigest();
    void firstProcessIsTheInstance();
    void instanceFolderFromEnvironment_data();
    void instanceFolderFromEnvironment();
    void privateFolderIsMadeOrRefused_data();
    void privateFolderIsMadeOrRefused();
    void recordBesideTheDataIsHeldWhileTaken();
    void recordOfAHolderThatHasNotWrittenYet();
    void messagesArriveOnePerConnection();
    void messageInPiecesIsEmittedPieceByPiece();
    void messageBufferedBeforeAcceptIsEmittedOnce();
    void fileOpenEventBecomesSignal();
    void raiseBringsTheManagerWindowBack_data();
    void raiseBringsTheManagerWindowBack();
    void escapedExceptionShowsBoxAndEndsWithOne_data();
    void escapedExceptionShowsBoxAndEndsWithOne();

public:
    explicit TestZevApplication(const IsolatedEnvironment *environment)
        : m_environment(environment)
    {
    }

private:
    ZevApplication *app() const { return static_cast<ZevApplication *>(QCoreApplication::instance()); }

    const IsolatedEnvironment *m_environment;
};

void TestZevApplication::keyMatchesAnIndependentDigest()
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import base64, hashlib; print(base64.b64encode(hashlib.sha256("
                                 "b'ZevApplication' + 'TELV'.encode() + 'Sorvane'.encode()).digest())"
                                 ".decode().replace('/', '_'))")});
    QVERIFY(python.waitForFinished(10000));
    const QString expected = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
    QCOMPARE(expected.size(), 44);
    QCOMPARE(ZevApplication::instanceKey(QStringLiteral("TELV"), QStringLiteral("Sorvane")), expected);
    QCOMPARE(app()->key(), expected);
    QVERIFY(!app()->key().contains(QLatin1Char('/')));
}

void TestZevApplication::firstProcessIsTheInstance()
{
    QVERIFY(!app()->isRunning());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("TELV"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Sorvane"));
    QCOMPARE(app()->guardProblems(), QStringList());
    // The socket lies in the user's runtime folder and only its owner may
    // use it; the segment's key file beside it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QCOMPARE(app()->serverName(), runtime + QLatin1Char('/') + app()->key());
    const QFileInfo socket(app()->serverName());
    QVERIFY2(socket.exists(), qPrintable(socket.filePath()));
    QCOMPARE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    const QString keyFile = ZevApplication::segmentKeyFile(runtime, app()->key());
    QVERIFY2(QFileInfo(keyFile).isFile(), qPrintable(keyFile));
    QVERIFY(QFileInfo(keyFile).fileName().startsWith(QLatin1String("qipc_sharedmemory_")));
    // Beside the data, the record that a start from another environment
    // finds: locked, with this process and its socket.
    QCOMPARE(ZevApplication::dataFolder(), m_environment->appLocalData());
    const InstanceRecord record(ZevApplication::dataFolder());
    QVERIFY(record.isHeld());
    const InstanceRecord::Holder holder = record.holder(0);
    QCOMPARE(holder.processId, QCoreApplication::applicationPid());
    QCOMPARE(holder.serverName, app()->serverName());
    QVERIFY(!app()->userInstanceRuns());
}

// Where the guard's socket and key file lie, from the runtime folder and the
// temporary folder: rows build both below a short folder of the test.
void TestZevApplication::instanceFolderFromEnvironment_data()
{
    QTest::addColumn<QString>("runtime"); // what XDG_RUNTIME_DIR names
    QTest::addColumn<QString>("temporary"); // what TMPDIR names
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("refused"); // the runtime folder is named with a reason

    const QString user = QStringLiteral("sorvane-%1").arg(::geteuid());
    const QString systemFolder = QStringLiteral("/tmp/") + user;
    QTest::newRow("runtime folder of the user's") << "own" << "short" << "runtime" << false;
    QTest::newRow("runtime folder unset") << "unset" << "short" << "temporary/" + user << false;
    QTest::newRow("runtime folder empty") << "empty" << "short" << "temporary/" + user << false;
    QTest::newRow("runtime folder relative") << "relative" << "short" << "temporary/" + user << true;
    QTest::newRow("runtime folder too long") << "too long" << "short" << "temporary/" + user << false;
    QTest::newRow("runtime folder missing") << "missing" << "short" << "temporary/" + user << true;
    QTest::newRow("runtime folder open to others") << "open to others" << "short" << "temporary/" + user << true;
    QTest::newRow("runtime folder of another user") << "another user's" << "short" << "temporary/" + user << true;
    QTest::newRow("runtime folder a link") << "link" << "short" << "temporary/" + user << true;
    QTest::newRow("temporary folder with a trailing slash")
        << "unset" << "trailing slash" << "temporary/" + user << false;
    QTest::newRow("temporary folder too long") << "unset" << "too long" << systemFolder << false;
    QTest::newRow("temporary folder unset") << "unset" << "unset" << systemFolder << false;
    QTest::newRow("both too long") << "too long" << "too long" << systemFolder << false;
    QTest::newRow("temporary folder too long, runtime folder fits") << "own" << "too long" << "runtime" << false;
}

void TestZevApplication::instanceFolderFromEnvironment()
{
    QFETCH(QString, runtime);
    QFETCH(QString, temporary);
    QFETCH(QString, chosen);
    QFETCH(bool, refused);

    QTemporaryDir base(m_environment->shortFolder() + QStringLiteral("/XXXXXX"));
    QVERIFY(base.isValid());
    // Long names: a socket below them would not fit sockaddr_un's 108 bytes.
    const QString longName = base.path() + QLatin1Char('/') + QString(90, QLatin1Char('l'));
    const QString runtimeFolder = runtime == QLatin1String("too long") ? longName + QStringLiteral("/r")
                                                                        : base.path() + QStringLiteral("/r");
    const QString temporaryFolder = temporary == QLatin1String("too long") ? longName + QStringLiteral("/t")
                                                                            : base.path() + QStringLiteral("/t");
    QVERIFY(QDir().mkpath(runtimeFolder));
    QVERIFY(QDir().mkpath(temporaryFolder));
    QVERIFY(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The isolated environment sets both; they come back after the row.
    const QByteArray isolatedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray isolatedTemporary = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", isolatedRuntime);
        qputenv("TMPDIR", isolatedTemporary);
        QDir::setCurrent(QDir::rootPath());
    });
    const auto setFolder = [](const char *name, const QString &folder) { qputenv(name, QFile::encodeName(folder)); };
    if (runtime == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == QLatin1String("empty")) {
        setFolder("XDG_RUNTIME_DIR", QString());
    } else if (runtime == QLatin1String("relative")) {
        QVERIFY(QDir::setCurrent(base.path()));
        setFolder("XDG_RUNTIME_DIR", QStringLiteral("r"));
    } else if (runtime == QLatin1String("missing")) {
        setFolder("XDG_RUNTIME_DIR", base.path() + QStringLiteral("/gone"));
    } else if (runtime == QLatin1String("link")) {
        QVERIFY(QFile::link(runtimeFolder, base.path() + QStringLiteral("/link")));
        setFolder("XDG_RUNTIME_DIR", base.path() + QStringLiteral("/link"));
    } else {
        if (runtime == QLatin1String("open to others"))
            QVERIFY(QFile::setPermissions(runtimeFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                             | QFile::ReadOther | QFile::ExeOther));
        if (runtime == QLatin1String("another user's")) {
            if (::geteuid() != 0)
                QSKIP("only root can give the folder to another user");
            QVERIFY(::chown(QFile::encodeName(runtimeFolder).constData(), 64000, 64000) == 0);
        }
        setFolder("XDG_RUNTIME_DIR", runtimeFolder);
    }
    if (temporary == QLatin1String("unset"))
        qunsetenv("TMPDIR");
    else
        setFolder("TMPDIR", temporaryFolder + (temporary == QLatin1String("trailing slash") ? "/" : ""));

    QString refusal;
    const QString folder = ZevApplication::instanceFolder(app()->key(), QStringLiteral("Sorvane"), &refusal);
    QVERIFY2(refusal.isEmpty() != refused, qPrintable(refusal));
    if (refused) {
        QVERIFY2(refusal.startsWith(QLatin1String("The runtime folder (XDG_RUNTIME_DIR) is not used for the "
                                                  "single-instance guard: "))
                     && refusal.endsWith(QStringLiteral(". It uses %1 instead.").arg(folder)),
                 qPrintable(refusal));
    }
    if (chosen == QLatin1String("runtime"))
        QCOMPARE(folder, runtimeFolder);
    else if (chosen.startsWith(QLatin1String("temporary/")))
        QCOMPARE(folder, temporaryFolder + chosen.mid(int(qstrlen("temporary"))));
    else
        QCOMPARE(folder, chosen);
    // Nothing is made by the choice.
    QVERIFY(!QFileInfo::exists(temporaryFolder + QStringLiteral("/sorvane-%1").arg(::geteuid())));
}

// The folder a user's instances meet in is this user's alone: made with
// mode 0700, refused otherwise with a reason that names it.
void TestZevApplication::privateFolderIsMadeOrRefused_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("problem"); // %1: the folder; empty: accepted

    QTest::newRow("new") << "new" << "";
    QTest::newRow("existing, the user's alone") << "own" << "";
    QTest::newRow("readable by others") << "0755" << "%1 is open to other users (mode 0755)";
    QTest::newRow("writable by everyone") << "0777" << "%1 is open to other users (mode 0777)";
    QTest::newRow("open to the group") << "0770" << "%1 is open to other users (mode 0770)";
    QTest::newRow("of another user") << "another user's"
                                     << QStringLiteral("%1 belongs to user id 64000, not to ")
                                            + QString::number(::geteuid());
    QTest::newRow("a link to the user's folder") << "link" << "%1 is a symbolic link";
    QTest::newRow("a file") << "file" << "%1 is not a folder";
    QTest::newRow("in a folder that is not there") << "no parent"
                                                   << "cannot make %1: No such file or directory";
}

void TestZevApplication::privateFolderIsMadeOrRefused()
{
    QFETCH(QString, state);
    QFETCH(QString, problem);

    QTemporaryDir base(m_environment->shortFolder() + QStringLiteral("/XXXXXX"));
    QVERIFY(base.isValid());
    QString folder = base.path() + QStringLiteral("/sorvane-1");
    const QByteArray path = QFile::encodeName(folder);
    if (state == QLatin1String("own") || state.startsWith(QLatin1Char('0')) || state == QLatin1String("another user's")) {
        QVERIFY(QDir().mkdir(folder));
        const int mode = state.startsWith(QLatin1Char('0')) ? state.toInt(nullptr, 8) : 0700;
        QVERIFY(::chmod(path.constData(), mode_t(mode)) == 0);
    }
    if (state == QLatin1String("another user's")) {
        if (::geteuid() != 0)
            QSKIP("only root can give the folder to another user");
        QVERIFY(::chown(path.constData(), 64000, 64000) == 0);
    } else if (state == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(base.path() + QStringLiteral("/target")));
        QVERIFY(QFile::setPermissions(base.path() + QStringLiteral("/target"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(base.path() + QStringLiteral("/target"), folder));
    } else if (state == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (state == QLatin1String("no parent")) {
        folder = base.path() + QStringLiteral("/gone/sorvane-1");
    }

    const QString expected = problem.isEmpty() ? QString() : problem.arg(folder);
    QCOMPARE(ZevApplication::makePrivateFolder(folder), expected);
    if (expected.isEmpty()) {
        struct stat status = {};
        QCOMPARE(::lstat(path.constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        QCOMPARE(status.st_uid, ::geteuid());
    }
}

// The record beside the data is one process's at a time (another open of
// it counts as another process: its lock is per open file), names that
// process and its socket, and goes when released.
void TestZevApplication::recordBesideTheDataIsHeldWhileTaken()
{
    QTemporaryDir base(m_environment->shortFolder() + QStringLiteral("/XXXXXX"));
    QVERIFY(base.isValid());
    const QString folder = base.path() + QStringLiteral("/data/TELV/Sorvane");

    InstanceRecord first(folder);
    QVERIFY(!first.isHeld());
    QCOMPARE(first.take(QStringLiteral("/run/user/7/socket")), InstanceRecord::Taken);
    QVERIFY(QFileInfo(folder).isDir());
    InstanceRecord second(folder);
    QVERIFY(second.isHeld());
    QCOMPARE(second.take(QString()), InstanceRecord::HeldByAnother);
    const InstanceRecord::Holder holder = second.holder(0);
    QCOMPARE(holder.processId, QCoreApplication::applicationPid());
    QCOMPARE(holder.serverName, QStringLiteral("/run/user/7/socket"));

    first.release();
    QVERIFY(!QFileInfo::exists(first.path()));
    QVERIFY(!second.isHeld());
    QCOMPARE(second.take(QString()), InstanceRecord::Taken);
    QCOMPARE(InstanceRecord(folder).holder(0).serverName, QString());

    // A data folder that cannot be made: no record, and why.
    QFile file(base.path() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    InstanceRecord below(file.fileName() + QStringLiteral("/TELV"));
    QCOMPARE(below.take(QString()), InstanceRecord::Failed);
    QVERIFY2(below.errorString().startsWith(QStringLiteral("cannot make %1/TELV: ").arg(file.fileName())),
             qPrintable(below.errorString()));
}

// An instance locks its record a moment before it writes it: a later start
// waits for what it writes, and without it knows no process nor socket.
void TestZevApplication::recordOfAHolderThatHasNotWrittenYet()
{
    QTemporaryDir base(m_environment->shortFolder() + QStringLiteral("/XXXXXX"));
    QVERIFY(base.isValid());
    InstanceRecord record(base.path());
    QFile held(record.path());
    QVERIFY(held.open(QIODevice::ReadWrite));
    QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
    QCOMPARE(record.take(QString()), InstanceRecord::HeldByAnother);

    QElapsedTimer clock;
    clock.start();
    InstanceRecord::Holder holder = record.holder(50);
    QVERIFY(clock.elapsed() >= 45);
    QCOMPARE(holder.processId, qint64(0));
    QCOMPARE(holder.serverName, QString());

    // Written while the later start waits.
    std::thread writer([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held.write("4242\n/tmp/s\n");
        held.flush();
    });
    holder = record.holder(5000);
    writer.join();
    QCOMPARE(holder.processId, qint64(4242));
    QCOMPARE(holder.serverName, QStringLiteral("/tmp/s"));
}

void TestZevApplication::messagesArriveOnePerConnection()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QVERIFY(app()->sendMessage("raise", 1000));
    QVERIFY(app()->sendMessage(QByteArrayLiteral("open:") + QStringLiteral("Prüfung.orvp").toUtf8(), 1000));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("raise"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QStringLiteral("open:Prüfung.orvp").toUtf8());
}

void TestZevApplication::messageInPiecesIsEmittedPieceByPiece()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QLocalSocket client;
    client.connectToServer(app()->serverName());
    QVERIFY(client.waitForConnected(1000));
    client.write("op");
    QVERIFY(client.waitForBytesWritten(1000));
    QVERIFY(received.wait());
    client.write("en:x");
    QVERIFY(client.waitForBytesWritten(1000));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("op"));
    QCOMPARE(received.at(1).at(0).toByteArray(), QByteArrayLiteral("en:x"));
}

void TestZevApplication::messageBufferedBeforeAcceptIsEmittedOnce()
{
    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    {
        // Connected, written and closed before the server's event loop runs.
        QLocalSocket client;
        client.connectToServer(app()->serverName());
        QVERIFY(client.waitForConnected(1000));
        client.write("raise");
        QVERIFY(client.waitForBytesWritten(1000));
    }
    QTRY_COMPARE(received.size(), 1);
    // Nothing more arrives once the connection has gone.
    QTest::qWait(50);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), QByteArrayLiteral("raise"));
}

void TestZevApplication::fileOpenEventBecomesSignal()
{
    QSignalSpy requested(app(), &ZevApplication::fileOpenRequested);
    QFileOpenEvent event(QStringLiteral("/data/Projekt.orvp"));
    QVERIFY(QCoreApplication::sendEvent(app(), &event));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("/data/Projekt.orvp"));
}

// A later start's "raise" through the instance's socket: a manager window the
// user closed (while the designer stayed open) comes back, active and on
// top; a minimised one stays minimised.
void TestZevApplication::raiseBringsTheManagerWindowBack_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("closed") << "closed";
    QTest::newRow("behind another window") << "behind";
    QTest::newRow("minimised") << "minimised";
}

void TestZevApplication::raiseBringsTheManagerWindowBack()
{
    QFETCH(QString, state);
    ScriptedPrompter prompts;
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    OrvManagerWindow window(registry.get(), 16, QHostAddress(), false);
    // The system's serial ports stay out of the way.
    window.deviceManager()->setPollInterval(60 * 60 * 1000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    if (state == QLatin1String("closed")) {
        QVERIFY(window.close());
        QVERIFY(window.isHidden());
    } else if (state == QLatin1String("minimised")) {
        window.showMinimized();
    }

    QSignalSpy received(app(), &ZevApplication::receivedMessage);
    QVERIFY(app()->sendMessage("raise", 1000));
    QTRY_COMPARE(received.size(), 1);
    QVERIFY(window.isVisible());
    if (state == QLatin1String("minimised")) {
        QVERIFY(window.isMinimized());
        return;
    }
    QVERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    QVERIFY(prompts.messages().isEmpty());
}

void TestZevApplication::escapedExceptionShowsBoxAndEndsWithOne_data()
{
    QTest::addColumn<Thrower::Kind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("std::exception") << Thrower::Standard << QStringLiteral("Oops, something has gone wrong...")
                                    << QStringLiteral("runtime failure");
    QTest::newRow("program's own exception")
        << Thrower::Zev << QStringLiteral("Oops, something has gone wrong...")
        << QStringLiteral("Illegal device name \"Ä\".");
    QTest::newRow("C string") << Thrower::CString
                              << QStringLiteral("Ouch, it looks like the programmer has made a mistake...")
                              << QStringLiteral("unexpected state");
}

void TestZevApplication::escapedExceptionShowsBoxAndEndsWithOne()
{
    QFETCH(Thrower::Kind, kind);
    QFETCH(QString, title);
    QFETCH(QString, quoted);

    ScriptedPrompter prompts;
    Thrower thrower(kind);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);

    QCOMPARE(QCoreApplication::exec(), 1);
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text,
             QStringLiteral("Tell this to the support team, they may be able to help you:\n\"%1\"").arg(quoted));
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(!box.hasParent);
}

int main(int argc, char *argv[])
{
    IsolatedEnvironment environment;
    ZevApplication application(QStringLiteral("TELV"), QStringLiteral("Sorvane"), argc, argv);
    application.claimSingleInstance();
    TestZevApplication test(&environment);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zevapplication.moc"
