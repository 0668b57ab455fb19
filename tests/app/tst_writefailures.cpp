// Writes that fail, on the real program: settings that cannot be stored are
// logged and said on standard error once per run, and the screenshot run
// ends at the first picture it cannot write, with the folder and the reason
// on standard error and nothing of the picture left. A folder that is a file
// and /dev/full fail for root too; read-only places need another user
// (tests/tools/otheruser.h), whose cases are skipped where the suite cannot
// switch users.
#include "isolatedenvironment.h"
#include "otheruser.h"
#include "sorvanerun.h"

#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString settingsLine = QStringLiteral("Sorvane: the settings cannot be stored in \"%1\": ");

// Starts the program with the variables, as another user when uid is given.
void startProgram(QProcess &process, const QStringList &arguments, const QProcessEnvironment &variables,
                  std::optional<uint> uid)
{
    process.setProcessEnvironment(variables);
    if (uid)
        OtherUser::startAs(process, *uid, QStringLiteral(SORVANE_EXECUTABLE), arguments);
    else
        process.start(QStringLiteral(SORVANE_EXECUTABLE), arguments);
}

} // namespace

class TestWriteFailures : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsThatCannotBeStored_data();
    void settingsThatCannotBeStored();
    void screenshotFolderThatCannotBeWritten_data();
    void screenshotFolderThatCannotBeWritten();

private:
    // The other user for a case that needs one: the environment becomes
    // theirs. Empty (with the test skipped) where the suite cannot switch.
    std::optional<uint> otherUser();

    std::unique_ptr<IsolatedEnvironment> m_environment;
};

void TestWriteFailures::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
}

void TestWriteFailures::cleanup()
{
    m_environment.reset();
}

std::optional<uint> TestWriteFailures::otherUser()
{
    if (!OtherUser::unavailableReason().isEmpty())
        return std::nullopt;
    const uint uid = OtherUser::unusedIds(1).value(0);
    if (!OtherUser::cannotRun(uid, QStringLiteral(SORVANE_EXECUTABLE)).isEmpty())
        return std::nullopt;
    if (!OtherUser::giveTo(m_environment->root(), uid))
        return std::nullopt;
    return uid;
}

void TestWriteFailures::settingsThatCannotBeStored_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the settings folder is a file") << "folder is a file"
                                                   << "its folder cannot be made: Not a directory";
    QTest::newRow("settings file read-only (another user)") << "file read-only" << "Permission denied";
    QTest::newRow("settings folder read-only (another user)") << "folder read-only" << "Permission denied";
}

// A start whose settings cannot be stored says so as soon as it runs, once,
// in the log and on standard error (and in a box, which a termination
// signal closes); the run then ends as usual.
void TestWriteFailures::settingsThatCannotBeStored()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    QProcessEnvironment variables = offscreenEnvironment();
    QString config = m_environment->configHome();
    std::optional<uint> uid;
    if (obstacle == QLatin1String("folder is a file")) {
        QFile blocker(m_environment->root() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        config = blocker.fileName() + QStringLiteral("/config");
        variables.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    } else {
        const QString folder = config + QStringLiteral("/TELV");
        QVERIFY(QDir().mkpath(folder));
        QFile settings(folder + QStringLiteral("/Sorvane.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\nprojectFnam=\n");
        settings.close();
        uid = otherUser();
        if (!uid)
            QSKIP("the suite cannot run the program as another user here (tests/tools/otheruser.h)");
        QVERIFY(QFile::setPermissions(obstacle == QLatin1String("file read-only") ? settings.fileName() : folder,
                                      obstacle == QLatin1String("file read-only")
                                          ? QFileDevice::ReadOwner
                                          : QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    const QString file = config + QStringLiteral("/TELV/Sorvane.ini");

    QProcess program;
    startProgram(program, {QStringLiteral("--log"), QStringLiteral("console")}, variables, uid);
    QString standardError;
    const bool said = QTest::qWaitFor(
        [&] {
            standardError += QString::fromLocal8Bit(program.readAllStandardError());
            return standardError.contains(settingsLine.arg(file)) || program.state() == QProcess::NotRunning;
        },
        20000);
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    standardError += QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(said && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             qPrintable(standardError));

    const QStringList lines = standardError.split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(settingsLine.arg(file)).size(), 1);
    QVERIFY2(lines.filter(settingsLine.arg(file)).first().startsWith(settingsLine.arg(file) + reason),
             qPrintable(standardError));
    const QStringList logged = lines.filter(QStringLiteral("Settings cannot be stored in"));
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith(QStringLiteral("[Critical]")), qPrintable(logged.first()));
}

void TestWriteFailures::screenshotFolderThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file where the folder should be") << "file" << "Not a directory";
    QTest::newRow("disk full") << "full" << "No space left on device";
    QTest::newRow("read-only folder (another user)") << "read-only" << "Permission denied";
}

// With the default log, in a file: the run ends at the first picture, and
// standard error names the picture, the folder and the reason.
void TestWriteFailures::screenshotFolderThatCannotBeWritten()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);

    const QString folder = m_environment->root() + QStringLiteral("/screenshots");
    std::optional<uint> uid;
    if (obstacle == QLatin1String("file")) {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else if (obstacle == QLatin1String("full")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFileInfo(QStringLiteral("/dev/full")).isWritable());
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/manager-window.png")));
    } else {
        QVERIFY(QDir().mkpath(folder));
        uid = otherUser();
        if (!uid)
            QSKIP("the suite cannot run the program as another user here (tests/tools/otheruser.h)");
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QProcessEnvironment variables = offscreenEnvironment();
    variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), folder);

    QProcess program;
    startProgram(program, {}, variables, uid);
    QVERIFY(program.waitForFinished(90000));
    const QString standardError = QString::fromLocal8Bit(program.readAllStandardError());
    if (obstacle == QLatin1String("read-only"))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1, qPrintable(standardError));

    const QString line = QStringLiteral("Sorvane: the screenshot run ends: the picture manager-window.png cannot be "
                                        "written into the folder \"%1\": %2")
                             .arg(QDir::toNativeSeparators(folder), reason);
    QVERIFY2(standardError.split(QLatin1Char('\n')).contains(line), qPrintable(standardError));
    QCOMPARE(standardError.count(QStringLiteral("cannot be written")), 1);
    // Nothing of a picture is left, and no later picture was taken.
    if (QFileInfo(folder).isDir()) {
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

QTEST_GUILESS_MAIN(TestWriteFailures)

#include "tst_writefailures.moc"
