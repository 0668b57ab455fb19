#pragma once

// A TFTP server running as the firmware upload runs it: moved into a worker
// thread of its own, started by the thread's `started`, stopped by name; or,
// for tests that read its log, in the test's own thread.
// What it signals is recorded in the test's thread (queued), one line per
// signal: "starting 127.0.0.1", "finished 127.0.0.2", "failed ...",
// "started", "startFailed", "stopped".

#include "tftpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>

class RunningTftpServer : public QObject
{
public:
    // port 0: any free port (read boundPort() once started).
    RunningTftpServer(const QString &path, int resendMs, const QHostAddress &client = QHostAddress(),
                      bool threaded = true, quint16 port = 0,
                      const QHostAddress &bind = QHostAddress(QHostAddress::LocalHost))
        : server(new TftpServer(path, bind, port))
        , threaded(threaded)
    {
        server->setResendInterval(resendMs);
        server->setClientAddress(client);
        const auto record = [this](const QString &what) { return [this, what] { events << what; }; };
        connect(server, &TftpServer::started, this, record(QStringLiteral("started")));
        connect(server, &TftpServer::startFailed, this, record(QStringLiteral("startFailed")));
        connect(server, &TftpServer::finished, this, record(QStringLiteral("stopped")));
        connect(server, &TftpServer::startingTransfer, this,
                [this](const QHostAddress &client) { events << QStringLiteral("starting ") + client.toString(); });
        connect(server, &TftpServer::transferFinished, this,
                [this](const QHostAddress &client) { events << QStringLiteral("finished ") + client.toString(); });
        connect(server, &TftpServer::transferFailed, this,
                [this](const QHostAddress &client) { events << QStringLiteral("failed ") + client.toString(); });
        connect(server, &TftpServer::transferProgressed, this, [this](double p, const QHostAddress &) {
            progress << p;
        });
        if (!threaded) {
            server->start();
            return;
        }
        server->moveToThread(&thread);
        connect(&thread, &QThread::started, server, &TftpServer::start);
        connect(&thread, &QThread::finished, server, &QObject::deleteLater);
        thread.start();
    }

    ~RunningTftpServer() override
    {
        if (!threaded) {
            server->stop();
            delete server;
            return;
        }
        QMetaObject::invokeMethod(server, "stop");
        thread.quit();
        thread.wait();
    }

    // Spins the event loop until the server has started or failed to.
    bool waitForStart(int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!events.contains(QStringLiteral("started")) && !events.contains(QStringLiteral("startFailed"))) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        return events.contains(QStringLiteral("started"));
    }

    // Read once started: the server thread wrote it before signalling.
    quint16 port() const { return server->boundPort(); }

    QThread thread;
    TftpServer *server;
    const bool threaded;
    QStringList events;
    QList<double> progress;
};
