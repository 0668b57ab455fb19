#pragma once

// The Python device peer (orvpeer.py beside this header) as tests run it: a
// process that owns a pseudo-terminal and answers as a device of the family.
// Switches that make it misbehave are passed as its arguments.
//
// While the object lives it keeps the peer's pty line open itself: once the
// peer has exited its path is gone, and the kernel cannot hand the pty's
// number to another test's pty meanwhile. Code under test that opens the
// path again (after a lost line, say) then fails at once, instead of opening
// and locking a pty that another test owns.

#include "serialportinfo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QtDebug>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

class OrvPeer
{
public:
    // Spins the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }

    explicit OrvPeer(const QStringList &arguments = QStringList())
    {
        m_process.setProgram(QStringLiteral(SORVANE_PYTHON3));
        m_process.setArguments(QStringList{QStringLiteral(SORVANE_SOURCE_DIR "/tests/tools/orvpeer.py")} + arguments);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_errorText += QString::fromLatin1(m_process.readAllStandardError());
        });
    }

    ~OrvPeer()
    {
        stop();
        if (m_line >= 0)
            ::close(m_line);
    }

    // Starts the peer and reads the pty path (or, with --udp, the address) it
    // prints; false on failure.
    bool start()
    {
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            qWarning().noquote() << "The peer did not start:" << m_process.errorString();
            return false;
        }
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                qWarning().noquote() << "The peer did not report its port:" << m_process.errorString() << errorText();
                return false;
            }
        }
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (m_path.startsWith(QLatin1String("/dev/")))
            m_line = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return !m_path.isEmpty();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Waits until the peer has exited by itself (e.g. --exit-after-blocks).
    bool waitForExit(int timeoutMs = 5000)
    {
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    // A line to the peer's standard input ("recall 3 1 0", "monitor", "mute", ...).
    void control(const QString &line)
    {
        m_process.write(line.toLatin1() + '\n');
        m_process.waitForBytesWritten(1000);
    }

    QString path() const { return m_path; }
    // With --udp: the address it listens on (port 5001).
    QHostAddress address() const { return QHostAddress(m_path); }
    SerialPortInfo port() const { return SerialPortInfo(m_path); }
    QString errorText()
    {
        m_errorText += QString::fromLatin1(m_process.readAllStandardError());
        return m_errorText;
    }

    // The "EVENT <name> key=value ..." lines the peer wrote so far.
    QStringList events(const QString &name)
    {
        m_errorText += QString::fromLatin1(m_process.readAllStandardError());
        const QString prefix = QStringLiteral("EVENT ") + name + QLatin1Char(' ');
        QStringList found;
        const QStringList lines = m_errorText.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        }
        return found;
    }

    // Spins the event loop until the peer has reported `count` events of a name.
    bool waitForEvents(const QString &name, int count = 1, int timeoutMs = 5000)
    {
        return waitUntil([&] { return events(name).size() >= count; }, timeoutMs);
    }

private:
    QProcess m_process;
    QString m_path;
    QString m_errorText;
    int m_line = -1;
};
