#pragma once

#include <QProcess>
#include <QString>

// Checks a log file (or captured console output) with the independent layout
// checker; returns an empty string when every line fits, else its complaint.
inline QString checkLogLayout(const QString &mode, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral(SORVANE_TEST_DATA_DIR "/checklog.py"), mode, path});
    if (!python.waitForFinished(20000))
        return QStringLiteral("checklog.py did not finish");
    if (python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
}
