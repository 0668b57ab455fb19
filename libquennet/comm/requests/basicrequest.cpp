/*
 * Carries commands to a communicator and sorts what comes back. sendCommand() keeps each command
 * in m_pending, and isOwn() matches the communicator's signals against that list, so that signals
 * about other commands are ignored. A matching answer goes to the subclass's processResponse(),
 * while a rejection, time-out or exception leads to failed(). m_ended guards the end: once it is
 * set, no further command is sent and no answer accepted.
 */
#include "basicrequest.h"

#include "devicecommunicator.h"

#include <QDebug>

#include <exception>

BasicRequest::BasicRequest(QObject *communicator)
    : m_communicator(communicator)
{
    qRegisterMetaType<BasicRequest::FailureReason>("BasicRequest::FailureReason");
    // Connected before a caller can connect, so onFinish() runs ahead of directly connected
    // handlers: they already see the request as ended, and deleteLater() keeps the object alive
    // while they run.
    connect(this, &BasicRequest::finished, this, &BasicRequest::onFinish);
    connect(this, &BasicRequest::failed, this, &BasicRequest::onFinish);
    if (communicator)
        connect(communicator, &QObject::destroyed, this, &BasicRequest::onCommunicatorDestroyed);
}

BasicRequest::~BasicRequest() = default;

QString BasicRequest::failureReasonText(FailureReason reason)
{
    switch (reason) {
    case Aborted:
        return tr("The request has been aborted.");
    case Rejected:
        return tr("Request rejected by device.");
    case TimedOut:
        return tr("Request timed out.");
    case ProcessingError:
        return tr("Error processing request.");
    }
    return QString();
}

double BasicRequest::scaleProgress(double progress) const
{
    return progress;
}

bool BasicRequest::sendCommand(DeviceCommand command)
{
    if (m_ended)
        return false;
    command.setCmdTimeout(m_timeout);
    m_pending.append(command);
    qDebug().noquote() << "sending" << command.toString();
    auto *communicator = qobject_cast<DeviceCommunicator *>(m_communicator.data());
    if (!communicator) {
        qWarning().noquote() << "No communicator to send" << command.toString() << "through.";
        failLater(ProcessingError);
        return false;
    }
    // A request with several commands passes here repeatedly; without UniqueConnection a second
    // command would make each answer arrive twice.
    connect(communicator, &DeviceCommunicator::receivedResponse, this, &BasicRequest::peekAtResponse,
            Qt::UniqueConnection);
    connect(communicator, &DeviceCommunicator::cmdTimedOut, this, &BasicRequest::onTimeout, Qt::UniqueConnection);
    connect(communicator, &DeviceCommunicator::cmdProgressed, this, &BasicRequest::onProgress, Qt::UniqueConnection);
    // The communicator and its transport may live in another thread.
    QMetaObject::invokeMethod(communicator, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, command));
    return true;
}

void BasicRequest::failLater(FailureReason reason)
{
    if (m_ended)
        return;
    // Set at once although the signal comes later: until then further sends are refused and
    // answers ignored. With this as the context object, Qt drops the call if the request is
    // deleted first.
    m_ended = true;
    QMetaObject::invokeMethod(
        this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
}

bool BasicRequest::isOwn(const DeviceCommand &command) const
{
    return !m_ended && m_pending.contains(command);
}

void BasicRequest::abort()
{
    if (m_ended || m_pending.isEmpty())
        return;
    if (m_communicator) {
        QMetaObject::invokeMethod(m_communicator, "cancelCmd", Qt::QueuedConnection,
                                  Q_ARG(DeviceCommand, m_pending.last()));
    }
    emit failed(Aborted);
}

void BasicRequest::peekAtResponse(DeviceCommand cmd, AbstractHeaderPtr header, QByteArray data)
{
    if (!isOwn(cmd) || !header)
        return;
    if (header->isError()) {
        m_errorCode = DeviceErrorCode(header->errorCode());
        qDebug().noquote() << "Request rejected by device:" << m_errorCode.toString();
        emit failed(Rejected);
        return;
    }
    // Removed before processing, so that processResponse() can send follow-up commands and
    // pendingCommands() lists only what is still unanswered.
    m_pending.removeAt(m_pending.indexOf(cmd));
    try {
        processResponse(header, data);
    } catch (const std::exception &failure) {
        qWarning().noquote() << "Failed to process the answer to" << cmd.toString() << ":" << failure.what();
        // processResponse() may have ended the request before throwing; the check keeps a second
        // ending from being signalled.
        if (!m_ended)
            emit failed(ProcessingError);
    }
}

void BasicRequest::onTimeout(DeviceCommand cmd)
{
    if (!isOwn(cmd))
        return;
    m_pending.clear();
    emit failed(TimedOut);
}

void BasicRequest::onCommunicatorDestroyed()
{
    // Its queued calls and its time-outs went with it: without this the
    // request would wait, and live, for ever.
    if (m_ended || m_pending.isEmpty())
        return;
    m_ended = true;
    m_pending.clear();
    deleteLater();
}

void BasicRequest::onProgress(DeviceCommand cmd, double progress)
{
    if (!isOwn(cmd))
        return;
    emit progressed(scaleProgress(progress));
}

void BasicRequest::onFinish()
{
    m_ended = true;
    m_pending.clear();
    deleteLater();
}
