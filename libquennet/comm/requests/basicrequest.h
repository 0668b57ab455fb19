#pragma once

#include "abstractheader.h"
#include "devicecommand.h"
#include "deviceerrorcode.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

// One exchange with a device: builds its commands, hands them to a
// communicator (a DeviceCommunicator) by queued calls of "queueCmd",
// recognises the answers to its own commands and ends exactly once, in
// finished() or in failed(reason). It deletes itself once it has ended.
//
// Use: construct (without Qt parent), connect finished, failed and, where
// wanted, progressed, optionally setTimeout, then call send() once. Nothing
// is thrown to the caller: every failure arrives as a reason, and a device's
// rejection also leaves its error code. The one exception: when the
// communicator is destroyed while commands of the request are pending, the
// request ends without a signal and deletes itself. Nothing can answer it any
// more, and whoever waits on it is mostly being destroyed as well (a device
// and its communicator go together), so no handler runs on half-destroyed
// objects.
class BasicRequest : public QObject
{
    Q_OBJECT

public:
    // Of type int, so that any number that arrives as a reason (a queued
    // signal, a variant) is a value of it; failureReasonText names the four.
    enum FailureReason : int {
        Aborted = 0,
        Rejected = 1,
        TimedOut = 2,
        ProcessingError = 3,
    };
    Q_ENUM(FailureReason)

    static constexpr int defaultTimeout = 500;

    // The communicator is not owned.
    explicit BasicRequest(QObject *communicator);
    ~BasicRequest() override;

    QObject *communicator() const { return m_communicator; }
    // Milliseconds per attempt written into the commands sent after the
    // call (default 500). Only first-generation engines wait by it; a
    // second-generation engine waits its own 500 ms or the device's last wait.
    void setTimeout(int ms) { m_timeout = ms; }
    int timeout() const { return m_timeout; }
    // No error code (0xFFFF) unless the device rejected the request.
    DeviceErrorCode errorCode() const { return m_errorCode; }
    // Commands sent and not yet answered.
    QList<DeviceCommand> pendingCommands() const { return m_pending; }

    // The user's words for a reason; empty for a value that is none.
    static QString failureReasonText(FailureReason reason);

public slots:
    virtual void send() = 0;
    // Cancels the most recently sent pending command and fails with
    // Aborted; does nothing when nothing is pending.
    void abort();

signals:
    // 0 to 1 over the request's block transfers.
    void progressed(double progress);
    void finished();
    void failed(BasicRequest::FailureReason reason);

protected:
    // Maps the progress of one command to that of the whole request; the
    // identity here.
    virtual double scaleProgress(double progress) const;
    // An answer to an own command that is no rejection, with what came by
    // block transfer (empty for a plain answer). May throw: the request then
    // fails with ProcessingError.
    virtual void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) = 0;

    // The one way every request sends: stamps the time-out, keeps the command
    // as pending and queues it on the communicator. False, with the request
    // failing as after failLater, when no communicator takes it.
    bool sendCommand(DeviceCommand command);
    // Ends the request in failed(reason) once control is back in the event
    // loop, so that a caller's send() never sees the failure from inside;
    // nothing else ends it meanwhile.
    void failLater(FailureReason reason);
    // The request has ended, or a failure is on its way.
    bool hasEnded() const { return m_ended; }

private slots:
    void peekAtResponse(DeviceCommand cmd, AbstractHeaderPtr header, QByteArray data);
    void onFinish();
    void onTimeout(DeviceCommand cmd);
    void onProgress(DeviceCommand cmd, double progress);
    void onCommunicatorDestroyed();

private:
    bool isOwn(const DeviceCommand &command) const;

    QPointer<QObject> m_communicator;
    QList<DeviceCommand> m_pending;
    int m_timeout = defaultTimeout;
    DeviceErrorCode m_errorCode;
    bool m_ended = false;
};
