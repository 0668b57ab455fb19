#pragma once

// Runs the project's Python (SORVANE_PYTHON3) on a script with the given
// standard input, for independent checkers written in Python.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtDebug>

// Standard output of `python3 arguments...`; empty, with the reason logged as
// a warning, when the run fails.
inline QByteArray runPython(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(SORVANE_PYTHON3), arguments);
    if (!process.waitForStarted(10000)) {
        qWarning() << "python3 did not start";
        return QByteArray();
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "python3 failed:" << process.readAllStandardError();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

// A script of tests/tools.
inline QString toolScript(const QString &name)
{
    return QStringLiteral(SORVANE_SOURCE_DIR "/tests/tools/") + name;
}
