/*
 * Reads the one served file into memory at construction and hands each accepted read request to a
 * TftpServerProtocol, which sends the contents from a socket of its own. The socket here only
 * takes requests and sends refusals. m_activeClients holds a client's address from acceptance
 * until endProtocol() or stop(), which limits each address to one transfer. Transfers report back
 * by signals, and the handlers release the protocol object before they pass the outcome on.
 */
#include "tftpserver.h"

#include "tftppacket.h"
#include "tftpserverprotocol.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QUdpSocket>
#include <QtDebug>

TftpServer::TftpServer(const QString &filePath, const QHostAddress &bindAddress, quint16 port, QObject *parent)
    : QObject(parent)
    , m_bindAddress(bindAddress)
    , m_port(port)
    , m_socket(new QUdpSocket(this))
    , m_servedFile(filePath)
    , m_resendInterval(TftpServerProtocol::defaultResendInterval)
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    // The QDir holds the path of a file, not of a directory: absolutePath() gives the whole path,
    // and dirName() its last component, the name that requests must ask for.
    const QString path = m_servedFile.absolutePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("Failed to open file: %s", qUtf8Printable(path));
        return;
    }
    // Checked before reading, so that a huge file is never held in memory.
    if (Tftp::blockCount(file.size()) >= Tftp::blockCountLimit) {
        // The largest file served has 33,553,407 bytes, which take 65534 blocks. One byte more
        // makes 65535 blocks and is refused, so every block number fits in 16 bits without
        // wrapping.
        qCritical().noquote() << "Cannot serve" << path << "by TFTP:" << file.size() << "bytes need"
                              << Tftp::blockCount(file.size()) << "blocks, and block numbers end below"
                              << Tftp::blockCountLimit;
        return;
    }
    m_contents = file.readAll();
    // readAll() has no way to report an error and may return only part of the file, so the error
    // state is checked, and a partial image is dropped rather than served.
    if (file.error() != QFileDevice::NoError) {
        qCritical("Failed to open file: %s", qUtf8Printable(path));
        m_contents.clear();
        return;
    }
    // Set last, so that each early return above leaves it false and start() emits startFailed().
    m_servable = true;
}

TftpServer::~TftpServer() = default;

void TftpServer::start()
{
    qDebug().noquote() << "Starting server on" << m_bindAddress.toString() << "...";
    if (!m_servable) {
        qWarning() << "The TFTP server has no file to serve";
        emit startFailed();
        return;
    }
    if (!m_socket->bind(m_bindAddress, m_port)) {
        qWarning() << "Failed to bind TFTP socket on port" << m_port << ":" << m_socket->errorString();
        emit startFailed();
        return;
    }
    // Asked of the socket because m_port may be 0, in which case the system has chosen the port.
    m_boundPort = m_socket->localPort();
    connect(m_socket, &QUdpSocket::readyRead, this, &TftpServer::processIncomingRequest);
    emit started();
}

void TftpServer::stop()
{
    // Cuts the socket's signals first, so that no new request can start a transfer while the
    // running ones are being ended.
    m_socket->disconnect();
    m_socket->close();
    // Protocols are created with the server as parent, so the direct children are the running
    // transfers, plus ended ones still waiting for deleteLater(), on which cancel() does nothing.
    const QList<TftpServerProtocol *> protocols = findChildren<TftpServerProtocol *>(QString(), Qt::FindDirectChildrenOnly);
    for (TftpServerProtocol *protocol : protocols) {
        // Disconnected before cancel(), so that nothing reported while ending gets to the
        // handlers, which would change m_activeClients and schedule a second deletion.
        protocol->disconnect(this);
        protocol->cancel();
        delete protocol;
    }
    m_activeClients.clear();
    emit finished();
}

void TftpServer::processIncomingRequest()
{
    // One readyRead may stand for several datagrams, so the queue is emptied here.
    while (m_socket->hasPendingDatagrams()) {
        // One byte more than a request may have, so that an oversized one is
        // seen as such without reading it whole.
        QByteArray datagram(Tftp::maxRequestSize + 1, '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = m_socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (size < 0)
            continue;
        datagram.truncate(int(size));
        processRequest(datagram, sender, senderPort);
    }
}

// The checks run in order and each failed one returns before any state changes; only a request
// that passes them all enters m_activeClients and creates a protocol. The size, opcode and format
// refusals come before the sender check because refuse() makes that check itself.
void TftpServer::processRequest(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    qDebug().nospace().noquote() << "Received request from " << sender.toString() << ":" << senderPort;
    const Tftp::Request request = Tftp::parseRequest(datagram);
    switch (request.verdict) {
    case Tftp::Request::BadSize:
        qWarning() << "Ignoring request, erroneous size:" << datagram.size();
        refuse(datagram, Tftp::IllegalOperation, sender, senderPort);
        return;
    case Tftp::Request::UnsupportedOpcode:
        qWarning() << "Received unsupported request, opcode:" << request.opcode;
        // Nothing may be written here.
        refuse(datagram, request.opcode == Tftp::WriteRequestCode ? Tftp::AccessViolation : Tftp::IllegalOperation,
               sender, senderPort);
        return;
    case Tftp::Request::Malformed:
        qWarning() << "Malformed request, ignoring:" << datagram.toHex();
        refuse(datagram, Tftp::IllegalOperation, sender, senderPort);
        return;
    case Tftp::Request::Valid:
        break;
    }
    qDebug() << "Received RRQ, filename:" << request.fileName << ", mode:" << request.mode;
    if (!serves(sender)) {
        qWarning().noquote() << "Ignoring a request from" << sender.toString() << "- only"
                             << m_clientAddress.toString() << "is served";
        return;
    }
    // RFC 1350 allows the mode in any mix of cases, so "OCTET" is accepted as well.
    if (request.mode.toLower() != "octet") {
        qWarning() << "Unsupported transfer mode, ignoring:" << request.mode;
        refuse(datagram, Tftp::IllegalOperation, sender, senderPort);
        return;
    }
    // Only the bare name matches: a request that puts a directory before it is refused as unknown,
    // and the requested name is never used to open a file.
    if (QString::fromUtf8(request.fileName) != m_servedFile.dirName()) {
        qWarning() << "Request for unknown file:" << request.fileName;
        refuse(datagram, Tftp::FileNotFound, sender, senderPort);
        return;
    }
    // Not told: it may be the client's own request sent again, which the
    // running transfer answers.
    if (m_activeClients.contains(sender)) {
        qWarning().noquote() << "There is already one transfer going on to" << sender.toString()
                             << ". Ignoring this request";
        return;
    }
    // Must be undone for every transfer that ends; an address left in the set would have its later
    // requests ignored.
    m_activeClients.insert(sender);
    // The constructor sends block 1 itself. Connecting afterwards misses no ACK, since those are
    // read only when control is back in the event loop.
    auto *protocol = new TftpServerProtocol(sender, senderPort, m_contents, m_bindAddress, this, m_resendInterval);
    connect(protocol, &TftpServerProtocol::finished, this, &TftpServer::onProtocolFinished);
    connect(protocol, &TftpServerProtocol::failed, this, &TftpServer::onProtocolFailed);
    connect(protocol, &TftpServerProtocol::progressed, this, &TftpServer::onProtocolProgressed);
    emit startingTransfer(sender);
}

bool TftpServer::serves(const QHostAddress &sender) const
{
    // The tolerant comparison lets an IPv4 client match when the socket reports it as an
    // IPv4-mapped IPv6 address.
    return m_clientAddress.isNull() || sender.isEqual(m_clientAddress, QHostAddress::TolerantConversion);
}

void TftpServer::refuse(const QByteArray &datagram, Tftp::Error error, const QHostAddress &sender, quint16 senderPort)
{
    // A refused request is told so, so that the client gives up at once
    // instead of waiting for its time-out. Hosts that are not served are not
    // answered at all, and an ERROR never is: two peers that refuse each
    // other's datagrams would answer each other for ever.
    if (!serves(sender) || Tftp::isErrorPacket(datagram))
        return;
    // Sent from the request socket, as a refused request has no transfer socket.
    m_socket->writeDatagram(Tftp::errorPacket(error), sender, senderPort);
}

void TftpServer::onProtocolFinished(TftpServerProtocol *protocol)
{
    const QHostAddress client = protocol->clientAddress();
    // Before the signal, so that a directly connected handler already finds the address free for
    // another transfer.
    endProtocol(protocol);
    emit transferFinished(client);
}

// Follows an ERROR from the client or the protocol giving up. cancel() emits nothing, so stop()
// does not lead here.
void TftpServer::onProtocolFailed(TftpServerProtocol *protocol)
{
    const QHostAddress client = protocol->clientAddress();
    endProtocol(protocol);
    emit transferFailed(client);
}

void TftpServer::onProtocolProgressed(TftpServerProtocol *protocol, double progress)
{
    emit transferProgressed(progress, protocol->clientAddress());
}

void TftpServer::endProtocol(TftpServerProtocol *protocol)
{
    m_activeClients.remove(protocol->clientAddress());
    protocol->disconnect(this);
    // This runs inside a signal emitted by the protocol, whose method has yet to return; deleting
    // it at once would destroy an object still in use.
    protocol->deleteLater();
}
