#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

class QTimer;
class QUdpSocket;

// One transfer of the served file to one client (RFC 1350, read side): the
// file goes in 512-byte DATA blocks from a socket of its own (the server's
// bind address, an ephemeral port), one block at a time, each waiting for
// its ACK and resent when none comes.
//
// Only ACKs from the client's address and port count (the transfer
// identifiers of RFC 1350); a datagram from anywhere else is answered with
// an ERROR packet (5, unknown transfer ID) to its sender alone, and the
// transfer goes on. An ERROR from the client ends the transfer as failed at
// once (RFC 1350: an ERROR terminates it), unanswered. A transfer that the
// server ends without the file delivered (its resends used up, or cancel())
// tells the client so by an ERROR (0, with the reason as message).
class TftpServerProtocol : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultResendInterval = 500;
    // Sends of one block without its ACK after which the transfer fails:
    // the block goes out once and is resent this many times.
    static constexpr int maxResends = 5;

    // `data` is the served file's contents, shared (not copied) with the
    // caller, who may drop its own copy at once. Sends block 1 at once.
    // resendIntervalMs: the wait for an ACK before a block goes again.
    TftpServerProtocol(const QHostAddress &client, quint16 clientPort, const QByteArray &data,
                       const QHostAddress &bindAddress, QObject *parent, int resendIntervalMs = defaultResendInterval);
    ~TftpServerProtocol() override;

    QHostAddress clientAddress() const { return m_clientAddress; }
    quint16 clientPort() const { return m_clientPort; }
    int blockCount() const { return m_blockCount; }
    int lastAcknowledgedBlock() const { return m_lastAcknowledged; }
    // The port DATA comes from; 0 when the socket could not be bound.
    quint16 localPort() const;

    // One datagram that reached the transfer's socket (processAck reads them
    // from the socket; the fuzz target hands them in directly).
    void processDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    // Ends a transfer that has not ended yet, telling the client; emits
    // nothing (the server stops).
    void cancel();

signals:
    void finished(TftpServerProtocol *protocol);
    void failed(TftpServerProtocol *protocol);
    void progressed(TftpServerProtocol *protocol, double progress);

public slots:
    void processAck();
    // Sends the block after the last acknowledged one; also the resend slot.
    void sendBlock();

private:
    void sendNextBlock();
    // Stops sending; an ERROR with the message goes to the client unless
    // the message is empty.
    void end(const QByteArray &errorMessage);

    QUdpSocket *m_socket;
    const QByteArray m_data;
    QHostAddress m_clientAddress;
    quint16 m_clientPort;
    int m_blockCount;
    quint16 m_lastAcknowledged = 0;
    QTimer *m_resendTimer;
    int m_resendCount = 0;
    bool m_ended = false;
    // The DATA packet being sent: one buffer for every block.
    QByteArray m_packet;
};
