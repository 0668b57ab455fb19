/*
 * Turns a request on a device into commands and sends them through BasicRequest::sendCommand().
 * send() asks each factory in turn through the subclass's createCommands() and adds up
 * m_commandCount, which subclasses can compare with the answers received. retainLocalIp() has to
 * be called before send(), because the address is written into the commands there. Failures found
 * in send() go through failLater(), so failed() comes after it has returned.
 */
#include "devicerequest.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"

#include <QDebug>
#include <QThread>

#include <exception>

DeviceRequest::DeviceRequest(Device *device)
    : BasicRequest(device ? device->communicator() : nullptr)
    , m_device(device)
{
    qRegisterMetaType<DeviceRequest *>("DeviceRequest*");
}

DeviceRequest::~DeviceRequest() = default;

void DeviceRequest::send()
{
    if (!m_device) {
        qWarning() << "The device of the request is gone.";
        failLater(ProcessingError);
        return;
    }
    emit m_device->requestSent(this);
    m_commandCount = 0;
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->commandFactories();
    for (const AbstractDeviceCommandFactory *factory : factories) {
        QList<DeviceCommand> commands;
        try {
            commands = createCommands(factory);
        } catch (const std::exception &failure) {
            qWarning().noquote() << "Failed to build the commands of the request:" << failure.what();
            // Commands of earlier factories may already be queued; failLater() marks the request
            // as ended, so their answers are ignored.
            failLater(ProcessingError);
            return;
        }
        for (DeviceCommand &command : commands) {
            if (!m_localAddress.isNull())
                command.setLocalAddress(m_localAddress);
            if (!sendCommand(command))
                return;
        }
        // queueCmd is invoked through the event loop, so the total is complete before an answer to
        // these commands is processed.
        m_commandCount += commands.size();
    }
    if (m_commandCount == 0) {
        // Nothing would ever answer it.
        qWarning() << "The request built no command.";
        failLater(ProcessingError);
    }
}

void DeviceRequest::retainLocalIp()
{
    // The address the device's commands go to: its factories carry it.
    QHostAddress ip;
    if (m_device) {
        const QList<const AbstractDeviceCommandFactory *> factories = m_device->commandFactories();
        if (!factories.isEmpty())
            ip = factories.first()->deviceAddress().ipAddress();
    }
    if (ip.isNull()) {
        qDebug() << "No IP to retain.";
        return;
    }
    QHostAddress answer;
    QObject *communicator = this->communicator();
    const QByteArray signature = QMetaObject::normalizedSignature("localIpForIpAddr(QHostAddress)");
    // A communicator without the call leaves the commands' own local address.
    if (communicator && communicator->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        // A blocking queued call within one thread would deadlock, while a direct call would run
        // the communicator's code outside its own thread.
        const Qt::ConnectionType type =
            communicator->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection;
        QMetaObject::invokeMethod(communicator, "localIpForIpAddr", type, Q_RETURN_ARG(QHostAddress, answer),
                                  Q_ARG(QHostAddress, ip));
    }
    qDebug().noquote() << "Fixing local ip for DeviceRequest to" << answer.toString();
    m_localAddress = answer;
}
