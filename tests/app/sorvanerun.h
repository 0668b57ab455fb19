#pragma once

// The built program run as a real process by the tests of tests/app:
// SorvaneRun starts it in the test's environment and stops it at the end;
// the file helpers compare what a run left in a folder. A test program that
// includes this gets SORVANE_EXECUTABLE from tests/app/CMakeLists.txt.
//
// Where a box must be answered or a user's steps taken, the test program
// runs itself as the program (ProgramRun): runSorvane() as the program's
// main() runs it, with a ScriptedPrompter and a script of the user's steps.
// SmallDisk (tests/tools/smalldisk.h) runs a child on a file system of its
// own with little or no room left.

#include "builtinregistry.h"
#include "dbmanager.h"
#include "demodevicesingletontable.h"
#include "devicetypeselector.h"
#include "isolatedenvironment.h"
#include "orvmanagerwindow.h"
#include "otheruser.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"
#include "scriptedprompter.h"
#include "smalldisk.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

// The test's isolated environment with debug lines on.
inline QProcessEnvironment loggingEnvironment()
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.remove(QStringLiteral("QT_LOGGING_RULES"));
    return variables;
}

inline QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment variables = loggingEnvironment();
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return variables;
}

// The built program, started with its own arguments in the test's isolated
// environment (offscreen unless other variables are given, debug lines on).
// Stops it on destruction.
class SorvaneRun
{
public:
    explicit SorvaneRun(const QStringList &arguments, const QProcessEnvironment &variables = offscreenEnvironment())
        : SorvaneRun(QStringLiteral(SORVANE_EXECUTABLE), arguments, variables)
    {
    }
    // Another program that runs it (setpriv with OtherUser::commandAs(), a
    // shell that sets limits) or stands in for it, with its whole argument
    // list.
    SorvaneRun(const QString &program, const QStringList &arguments, const QProcessEnvironment &variables)
    {
        m_process.setProcessEnvironment(variables);
        m_process.start(program, arguments);
    }
    ~SorvaneRun() { stop(); }

    QProcess &process() { return m_process; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    QString standardError()
    {
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_stderr;
    }
    QString standardOutput()
    {
        m_stdout += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_stdout;
    }

    bool waitForEnd(int timeoutMs = 20000)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }
    // SIGTERM, as a session end sends it; the program quits its event loop.
    // Returns the exit code, -2 when it had to be killed.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
        m_process.terminate();
        if (m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit)
            return m_process.exitCode();
        m_process.kill();
        m_process.waitForFinished(5000);
        return -2;
    }

private:
    QProcess m_process;
    QString m_stderr;
    QString m_stdout;
};

// A start that is expected to end on its own: its exit code, -2 when it did
// not end or crashed.
inline int runToEnd(SorvaneRun &run, int timeoutMs = 20000)
{
    if (!run.waitForEnd(timeoutMs) || run.process().exitStatus() != QProcess::NormalExit)
        return -2;
    return run.process().exitCode();
}

inline QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Every file below the folder, by its path relative to it, with its bytes;
// the folders named are left out.
inline QMap<QString, QByteArray> filesBelow(const QString &folder, const QStringList &leftOut = {})
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (std::any_of(leftOut.cbegin(), leftOut.cend(),
                        [&relative](const QString &skipped) { return relative.startsWith(skipped + QLatin1Char('/')); }))
            continue;
        QFile file(path);
        files.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return files;
}

// What differs between two listings of filesBelow(), one line a file.
inline QString differences(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("removed: ") + it.key();
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("changed: ") + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << QStringLiteral("added: ") + it.key();
    }
    return lines.join(QLatin1Char('\n'));
}

// A test environment made anew where other users reach it, for a case that
// runs its child under another user id (OtherUser::handOver); before the
// case writes anything into it.
inline void makeReachableByOtherUsers(std::unique_ptr<IsolatedEnvironment> &environment)
{
    environment.reset();
    environment = std::make_unique<IsolatedEnvironment>(IsolatedEnvironment::Reach::OtherUsers);
}

// The user's working project as the program leaves it once the designer
// was open (the first device type offered, one preset), in the test's
// environment, with a demo device of the user's; empty when made, else what
// went wrong. With names, of another type: the user's presets under those
// names, in that order (default presets of the type).
inline QString makeWorkingProject(const QStringList &presetNames = {},
                                  int deviceType = DeviceTypeSelector::deviceTypes().first())
{
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    const std::unique_ptr<ORVDeviceConfigRepo> registry = makeBuiltinRegistry();
    const std::unique_ptr<DbManager> db = DbManager::openWorkingProject(registry.get());
    if (db->fileState() != DbManager::Valid)
        return QStringLiteral("the working project cannot be made");
    PresetManager presets(registry.get(), db.get(), 16);
    presets.setCurrentDeviceTypeId(deviceType);
    presets.clearProject();
    PresetListSqlModel *list = presets.presetList();
    bool named = presetNames.isEmpty() || list->renamePreset(0, presetNames.first());
    for (int i = 1; named && i < presetNames.size(); ++i)
        named = list->appendEmptyRow() && list->savePresetToNewRow(presetNames.at(i), presets.workingPreset());
    list->select();
    return named && presets.presetCount() == qMax(1, int(presetNames.size())) && presets.deviceTypeId() == deviceType
                   && db->demoDeviceTable()->setDemoDevice(QStringLiteral("The User's"), false, true, false)
               ? QString()
               : QStringLiteral("the working project cannot be written");
}

namespace ProgramRun {

// Set in a child's environment: the answers to its boxes ("|" between the
// buttons to press, in order; a box without one gets its default button).
constexpr char answersVariable[] = "SORVANE_TEST_ANSWERS";

// The user's steps, run once the program's event loop runs with its window
// up; the prompter stands for the user at every box and file dialog.
using Script = std::function<void(OrvManagerWindow *window, ScriptedPrompter &prompts)>;

inline bool isProgramRun()
{
    return qEnvironmentVariableIsSet(answersVariable);
}

// Sets the script off once the application object exists.
inline Script &pendingScript()
{
    static Script script;
    return script;
}

inline ScriptedPrompter *&runningPrompter()
{
    static ScriptedPrompter *prompter = nullptr;
    return prompter;
}

inline void startScriptWhenWindowIsUp()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        // In the program's own event loop, not in a box of the start.
        if (QThread::currentThread()->loopLevel() != 1)
            return;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<OrvManagerWindow *>(widget);
            if (!window || !window->isVisible())
                continue;
            poll->stop();
            pendingScript()(window, *runningPrompter());
            return;
        }
    });
    poll->start();
}

// The program's run with the answers of answersVariable and the script.
// Each box is reported on standard error as one line
// "box<TAB>title<TAB>text<TAB>answer", line feeds of its text as "\n".
inline int runAsProgram(int argc, char **argv, const Script &script = Script())
{
    ScriptedPrompter prompts;
    for (const QString &answer : qEnvironmentVariable(answersVariable).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        prompts.pressNext(answer);
    if (script) {
        pendingScript() = script;
        runningPrompter() = &prompts;
        qAddPreRoutine(startScriptWhenWindowIsUp);
    }
    const int exitCode = runSorvane(argc, argv);
    for (const ScriptedPrompter::Message &box : prompts.messages()) {
        QString text = box.text;
        text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        std::fprintf(stderr, "box\t%s\t%s\t%s\n", qUtf8Printable(box.title), qUtf8Printable(text),
                     qUtf8Printable(box.answer));
    }
    return exitCode;
}

// Starts this test program as the program (runAsProgram()) with its own
// arguments and the answers, in the variables given (the test's environment
// by default), under `uid` unless 0, behind the wrapper's command when one
// is given (its last argument is followed by the program).
inline std::unique_ptr<SorvaneRun> start(const QStringList &arguments, const QString &answers, uint uid = 0,
                                         const QStringList &wrapper = {},
                                         QProcessEnvironment variables = offscreenEnvironment())
{
    variables.insert(QString::fromLatin1(answersVariable), answers.isEmpty() ? QStringLiteral("|") : answers);
    QStringList command = wrapper + QStringList{QCoreApplication::applicationFilePath()} + arguments;
    if (uid != 0)
        command = QStringList{OtherUser::setprivPath()} + OtherUser::commandAs(uid, command.first(), command.mid(1));
    return std::make_unique<SorvaneRun>(command.first(), command.mid(1), variables);
}

// The boxes a child of runAsProgram() reported.
inline QStringList boxesOf(SorvaneRun &run)
{
    QStringList boxes;
    for (const QString &line : run.standardError().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("box\t")))
            boxes << line.mid(4);
    }
    return boxes;
}

} // namespace ProgramRun
