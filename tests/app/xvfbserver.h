#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// An Xvfb server of its own for one test: it chooses a free display number
// and reports it on standard output (-displayfd), so that tests running side
// by side never meet. Stopped on destruction.
class XvfbServer
{
public:
    // arguments: the server's further options (screen size, dpi, ...).
    explicit XvfbServer(const QStringList &arguments = {})
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            m_error = QStringLiteral("Xvfb is missing: run scripts/install-deps.sh");
            return;
        }
        m_process.start(xvfb, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")}
                                  + arguments);
        QByteArray output;
        while (!output.contains('\n') && m_process.waitForReadyRead(20000))
            output += m_process.readAllStandardOutput();
        bool number = false;
        const int display = output.trimmed().toInt(&number);
        if (number)
            m_display = QStringLiteral(":%1").arg(display);
        else
            m_error = QStringLiteral("Xvfb reported no display: %1 %2")
                          .arg(QString::fromLocal8Bit(output), QString::fromLocal8Bit(m_process.readAllStandardError()));
    }
    ~XvfbServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // ":n"; empty when the server did not come up.
    QString display() const { return m_display; }
    QString error() const { return m_error; }

    // For a test that adds its own set-up failure.
    void setError(const QString &error) { m_error = error; }

private:
    QProcess m_process;
    QString m_display;
    QString m_error;
};
