#pragma once

#include "tftppacket.h"

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QObject>
#include <QSet>

class QUdpSocket;
class TftpServerProtocol;

// A read-only TFTP server (RFC 1350, read side) for exactly one file: the
// firmware image that a first-generation device fetches once it has been
// switched into firmware-upload mode. It accepts read requests in octet mode
// for the file's name (the last path component, compared exactly) and runs
// one TftpServerProtocol per client address.
//
// Made in the GUI thread, then moved into a worker thread whose `started`
// runs start(); stop() is invoked by name. Every signal crosses threads
// queued (QHostAddress is a registered metatype). Refused requests are
// logged and answered with an ERROR packet, so that the client gives up at
// once: another file with 1 (file not found), a write request with 2 (access
// violation), another mode, another opcode or a malformed request with 4
// (illegal operation). Not answered: ERROR packets, hosts other than the
// client set, and a second request from an address whose transfer runs.
class TftpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 69;

    // Reads the whole file now. A file that cannot be read, or that needs
    // Tftp::blockCountLimit blocks or more, is logged and makes start() fail.
    // port: where requests are taken (69 for devices; tests choose another,
    // 0 for any free one).
    TftpServer(const QString &filePath, const QHostAddress &bindAddress, quint16 port = defaultPort,
               QObject *parent = nullptr);
    ~TftpServer() override;

    // Serves only this address (the device being updated); a null address,
    // the default, serves any. Call before start().
    void setClientAddress(const QHostAddress &client) { m_clientAddress = client; }
    // The wait for an ACK before a block is resent (500 ms by default).
    void setResendInterval(int ms) { m_resendInterval = ms; }
    // The port requests are taken on once started (the bound one when 0 was
    // asked for); 0 before.
    quint16 boundPort() const { return m_boundPort; }
    QByteArray contents() const { return m_contents; }
    QString fileName() const { return m_servedFile.dirName(); }

    // One request datagram as the socket delivered it (processIncomingRequest
    // reads them; the fuzz target hands them in directly).
    void processRequest(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);

signals:
    void startingTransfer(QHostAddress destination);
    void transferFinished(QHostAddress destination);
    void transferFailed(QHostAddress destination);
    void transferProgressed(double progress, QHostAddress destination);
    void finished();
    void started();
    void startFailed();

public slots:
    void start();
    // Closes the socket and ends the running transfers (their clients are
    // told by an ERROR), then emits finished.
    void stop();
    void processIncomingRequest();
    void onProtocolFinished(TftpServerProtocol *protocol);
    void onProtocolFailed(TftpServerProtocol *protocol);
    void onProtocolProgressed(TftpServerProtocol *protocol, double progress);

private:
    void endProtocol(TftpServerProtocol *protocol);
    // Whether requests from the sender are taken (setClientAddress).
    bool serves(const QHostAddress &sender) const;
    // Answers a refused request datagram with an ERROR, unless nothing may
    // answer it.
    void refuse(const QByteArray &datagram, Tftp::Error error, const QHostAddress &sender, quint16 senderPort);

    QHostAddress m_bindAddress;
    quint16 m_port;
    QUdpSocket *m_socket;
    QDir m_servedFile;
    QByteArray m_contents;
    bool m_servable = false;
    QSet<QHostAddress> m_activeClients;
    QHostAddress m_clientAddress;
    int m_resendInterval;
    quint16 m_boundPort = 0;
};
