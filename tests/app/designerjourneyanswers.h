#pragma once

// What the screenshot mode's designer journey needs from a test: three
// drivers measured, written as .spk files by numpy into a temporary folder,
// and the answers of a new user to the journey's file dialogs and boxes, as
// SORVANE_DESIGNER_JOURNEY takes them.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class DesignerJourneyAnswers
{
public:
    DesignerJourneyAnswers()
    {
        if (!m_folder.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        QProcess fixtures;
        fixtures.start(QStringLiteral(SORVANE_PYTHON3),
                       {QStringLiteral(SORVANE_SOURCE_DIR "/tests/libquennet/algo/data/measurement_fixtures.py"),
                        QStringLiteral("drivers"), m_folder.path()});
        if (!fixtures.waitForFinished(60000) || fixtures.exitCode() != 0)
            m_error = QString::fromLocal8Bit(fixtures.readAllStandardError());
    }

    // Empty when the measurements were written.
    QString error() const { return m_error; }

    static QStringList drivers() { return {QStringLiteral("woofer"), QStringLiteral("mid"), QStringLiteral("tweeter")}; }
    QString measurement(int n) const { return m_folder.filePath(drivers().value(n) + QStringLiteral(".spk")); }

    // One "title=answer" per line: a measurement per "New", a new project
    // for the demo device's type, the upload of a project without vendor.
    QByteArray variable() const
    {
        QStringList answers;
        for (int n = 0; n < drivers().size(); ++n)
            answers << QStringLiteral("Import Measurement=") + measurement(n);
        answers << QStringLiteral("Save current project?=Discard")
                << QStringLiteral("Changing Device Type=Start a new Project")
                << QStringLiteral("Project Vendor Id NOT_SET=Update Presets Only");
        return answers.join(QLatin1Char('\n')).toUtf8();
    }

private:
    QTemporaryDir m_folder;
    QString m_error;
};
