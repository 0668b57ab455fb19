#pragma once

// The built program run as a real process by the tests of tests/app:
// SorvaneRun starts it in the test's environment and stops it at the end;
// the file helpers compare what a run left in a folder. A test program that
// includes this gets SORVANE_EXECUTABLE from tests/app/CMakeLists.txt.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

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
