#pragma once

#include "abstractheader.h"
#include "devicecommand.h"

#include <QByteArray>
#include <QList>
#include <QObject>

class AbstractDataExchanger;
class QTimer;

// The conversation with one device: queues its commands, keeps exactly one in
// flight, resends it when no answer comes and gives it up after the fourth
// time-out, matches answers to it by sequence number, watches the device's
// unique id and supervises the connection. The protocol generations supply
// parsing, block transfer and time-outs.
class AbstractDEProtocol : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 unknownUniqueId = 0xFFFFFFFFu;
    // A command is sent once and resent at most this many times.
    static constexpr int maxResends = 3;
    static constexpr int defaultConnectionTimeout = 5000;

    // The exchanger moves this engine's bytes; it is not owned.
    explicit AbstractDEProtocol(AbstractDataExchanger *dataExchanger, QObject *parent = nullptr);
    ~AbstractDEProtocol() override;

    // Queues a command; sends it at once when nothing is in flight.
    void queueCmd(const DeviceCommand &command);
    // Removes the first equal queued command, or stops the block transfer of
    // the equal command in flight when the generation can.
    void cancelCmd(const DeviceCommand &command);
    // A response the transport received for this engine.
    void processIncomingData(const QByteArray &bytes);
    // False, and the engine taken off-line with everything pending timed out,
    // when the id differs from the one already known.
    bool checkUniqueId(quint32 uniqueId);
    // A sign of life that is no answer to a command (a ping answer).
    void refreshConnection(quint32 uniqueId);
    // A command is in flight.
    bool isBusy() const;
    // No connection time-out (serial links).
    void disableConnectionSupervision();
    bool isConnectionSupervised() const { return m_connectionSupervision; }
    // Reports the command in flight and every queued one timed out.
    void failAllCmds();

    AbstractDataExchanger *dataExchanger() const { return m_dataExchanger; }
    // unknownUniqueId until the first message that passes the check.
    quint32 uniqueId() const { return m_uniqueId; }
    // The command in flight, or the last one.
    DeviceCommand currentCmd() const { return m_currentCmd; }
    int queuedCmdCount() const { return m_queue.size(); }
    int resendCount() const { return m_resendCount; }
    // How long the device may stay silent before it counts as off-line, in
    // ms; 5000 unless changed (tests shorten it).
    int connectionTimeout() const { return m_connectionTimeout; }
    void setConnectionTimeout(int ms);

    // 0 for the first generation, 1 for the second.
    virtual int protocolVersion() const = 0;

signals:
    void newProtocolStarted(AbstractDEProtocol *proto, uint uniqueId, int version);
    void onlineStateChanged(AbstractDEProtocol *proto, uint uniqueId, int version, bool isOnline);
    void cmdProgressed(DeviceCommand cmd, double progress);
    void receivedResponse(DeviceCommand cmd, AbstractHeaderPtr header, QByteArray data);

public slots:
    void onCmdTimeout();
    void onConnectionTimeout();

public:
    // What the generations supply.

    // Prepares the block transfer of the current command.
    virtual void startBlockTransfer(const DeviceCommand &command) = 0;
    virtual void resetBlockTransfer() = 0;
    // Parses a message and handles its block traffic; null when the bytes are
    // no message.
    virtual AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) = 0;
    // What the current command received by block transfer; empty when nothing.
    virtual QByteArray blockTransferData(quint16 seqNo) = 0;
    // Tries to stop the block transfer of the command in flight.
    virtual bool abortCurrentCmd();
    // Repeats the block traffic of a command with the block flag; true when
    // that took care of the resend. May throw BlockTransferFailed.
    virtual bool resendBlockData() = 0;
    // Whether a response to the current command is the one to report. May
    // throw BlockTransferFailed: the command in flight is then given up.
    virtual bool acceptResponse(const AbstractHeaderPtr &header) = 0;
    // The time-out of the next wait, in ms.
    virtual int currentTimeout() const = 0;

protected:
    // Block traffic or a wait message moved the command in flight on: the
    // wait starts again from zero with currentTimeout(), the resend count
    // returns to 0, and cmdProgressed reports the fraction. Nothing happens
    // when no command is in flight.
    void reportProgress(double progress);
    // Sends bytes through the exchanger; false when it refuses them.
    bool transmit(const QByteArray &bytes);
    // The device, as log lines name it: "0x" and the unique id in hexadecimal.
    QString deviceText() const;

private:
    void sendNextCmd();
    void resendLastPackage();
    bool acceptsResponse(const AbstractHeaderPtr &header);
    void reportResponse(const AbstractHeaderPtr &header);
    void finishCurrentCmd();
    void refreshConnectionTimer();
    void giveUpSoon();

    AbstractDataExchanger *m_dataExchanger;
    QList<DeviceCommand> m_queue;
    DeviceCommand m_currentCmd;
    QTimer *m_cmdTimer;
    QTimer *m_connectionTimer;
    quint32 m_uniqueId = unknownUniqueId;
    bool m_connectionSupervision = true;
    int m_resendCount = 0;
    int m_connectionTimeout = defaultConnectionTimeout;
};
