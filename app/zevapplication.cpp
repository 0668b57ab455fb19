#include "zevapplication.h"

#include "prompter.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QThread>

#include <exception>

ZevApplication::ZevApplication(const QString &organisationName, const QString &applicationName, int &argc,
                               char **argv)
    : QApplication(argc, argv)
    , m_key(instanceKey(organisationName, applicationName))
    , m_sharedMemory(new QSharedMemory(m_key, this))
{
    setOrganizationName(organisationName);
    setApplicationName(applicationName);

    // On Linux a segment outlives a killed instance, and every later start
    // would find the key taken until a reboot. Attaching and detaching once
    // removes a segment that nobody holds any more (the last detach frees it)
    // and leaves a live instance's segment alone.
    if (m_sharedMemory->attach())
        m_sharedMemory->detach();

    if (m_sharedMemory->create(1, QSharedMemory::ReadWrite)) {
        QLocalServer::removeServer(m_key);
        m_localServer = new QLocalServer(this);
        m_localServer->setSocketOptions(QLocalServer::UserAccessOption);
        m_localServer->listen(m_key);
        connect(m_localServer, &QLocalServer::newConnection, this, &ZevApplication::acceptConnection);
    }
}

ZevApplication::~ZevApplication()
{
    // Release the key while the application still exists, so that the socket
    // notifiers go before the event dispatcher does.
    delete m_localServer;
    delete m_sharedMemory;
}

QString ZevApplication::instanceKey(const QString &organisationName, const QString &applicationName)
{
    const QByteArray seed =
        QByteArrayLiteral("ZevApplication") + organisationName.toUtf8() + applicationName.toUtf8();
    QString key = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toBase64());
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

bool ZevApplication::isRunning() const
{
    return m_localServer == nullptr;
}

bool ZevApplication::sendMessage(const QByteArray &message, int timeoutMs)
{
    QLocalSocket socket;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(m_key, QIODevice::ReadWrite);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        // An instance that started at the same moment may hold the segment
        // but not listen yet: the socket is missing or refuses at first.
        // Keep trying until the time-out instead of giving up at once.
        const bool notYetListening = socket.error() == QLocalSocket::ServerNotFoundError
                                     || socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notYetListening || deadline.hasExpired())
            return false;
        socket.abort();
        QThread::msleep(qMin<qint64>(5, deadline.remainingTime()));
    }
    socket.write(message);
    return socket.waitForBytesWritten(timeoutMs);
}

void ZevApplication::acceptConnection()
{
    QLocalSocket *socket = m_localServer->nextPendingConnection();
    if (!socket)
        return;
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { emit receivedMessage(socket->readAll()); });
    connect(socket, &QLocalSocket::aboutToClose, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0)
        emit receivedMessage(socket->readAll());
}

bool ZevApplication::event(QEvent *event)
{
    if (event->type() == QEvent::FileOpen) {
        emit fileOpenRequested(static_cast<QFileOpenEvent *>(event)->file());
        return true;
    }
    return QApplication::event(event);
}

bool ZevApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &exception) {
        reportEscapedException(tr("Oops, something has gone wrong..."), QString::fromUtf8(exception.what()));
    } catch (const char *message) {
        reportEscapedException(tr("Ouch, it looks like the programmer has made a mistake..."),
                               QString::fromUtf8(message));
    }
    return false;
}

void ZevApplication::reportEscapedException(const QString &title, const QString &message)
{
    Prompter::current().critical(
        nullptr, title, tr("Tell this to the support team, they may be able to help you:\n\"%1\"").arg(message));
    exit(1);
}
