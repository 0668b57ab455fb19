/*
 * Sends the data to one client in lock-step: one block is outstanding at a time, and the next goes
 * out only when its ACK arrives. The position is kept in m_lastAcknowledged alone; the outstanding
 * block is that number plus one, for first sends and resends alike. A timer calls sendBlock() to
 * repeat the block while no ACK comes. Once m_ended is set, datagrams and time-outs have no
 * further effect, and the owner is expected to delete the object.
 */
#include "tftpserverprotocol.h"

#include "tftppacket.h"

#include <QTimer>
#include <QUdpSocket>
#include <QtDebug>

TftpServerProtocol::TftpServerProtocol(const QHostAddress &client, quint16 clientPort, const QByteArray &data,
                                       const QHostAddress &bindAddress, QObject *parent, int resendIntervalMs)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_data(data)
    , m_clientAddress(client)
    , m_clientPort(clientPort)
    , m_blockCount(int(Tftp::blockCount(data.size())))
    , m_resendTimer(new QTimer(this))
{
    qDebug() << "Started TftpServerProtocol, preparing to send" << m_blockCount << "blocks.";
    // Room for the 4-byte head and a full block, 516 bytes, allocated once and overwritten for
    // each block.
    m_packet.resize(4 + Tftp::blockSize);
    m_resendTimer->setInterval(resendIntervalMs);
    // Port 0 lets the system choose a free port, so each transfer has its own, as TFTP requires:
    // the port pair identifies the transfer.
    if (!m_socket->bind(bindAddress, 0))
        qWarning().noquote() << "Failed to bind the TFTP transfer socket on" << bindAddress.toString() << ":"
                             << m_socket->errorString();
    // Sending before the connections below loses nothing, because ACKs and time-outs are delivered
    // by the event loop, after the constructor has returned.
    sendNextBlock();
    connect(m_socket, &QUdpSocket::readyRead, this, &TftpServerProtocol::processAck);
    connect(m_resendTimer, &QTimer::timeout, this, &TftpServerProtocol::sendBlock);
}

TftpServerProtocol::~TftpServerProtocol() = default;

quint16 TftpServerProtocol::localPort() const
{
    return m_socket->localPort();
}

void TftpServerProtocol::processAck()
{
    // One datagram a signal: the socket signals again while more are
    // pending, and looking ahead would cost two system calls a block.
    // An ACK has 4 bytes; what is longer is cut, as it counts by its first 4.
    char buffer[16];
    QHostAddress sender;
    quint16 senderPort = 0;
    const qint64 size = m_socket->readDatagram(buffer, sizeof buffer, &sender, &senderPort);
    // fromRawData() does not copy: the byte array points into the local buffer and is valid only
    // during this call, so processDatagram() must not keep it.
    if (size >= 0)
        processDatagram(QByteArray::fromRawData(buffer, int(size)), sender, senderPort);
}

void TftpServerProtocol::processDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    // The object outlives its transfer until deleteLater() takes effect; a late datagram must not
    // emit failed() or finished() a second time.
    if (m_ended)
        return;
    // The port is compared as well as the address, since another program on the client's host is a
    // stranger to this transfer.
    if (!sender.isEqual(m_clientAddress, QHostAddress::TolerantConversion) || senderPort != m_clientPort) {
        qWarning().noquote().nospace() << "Ignoring a datagram from " << sender.toString() << ":" << senderPort
                                       << " on the transfer to " << m_clientAddress.toString() << ":" << m_clientPort;
        // An ERROR is never answered: two peers that each take the other
        // for a stranger would answer each other for ever.
        if (!Tftp::isErrorPacket(datagram))
            m_socket->writeDatagram(Tftp::errorPacket(Tftp::UnknownTransferId), sender, senderPort);
        return;
    }
    if (Tftp::isErrorPacket(datagram)) {
        qWarning() << "The client ended the transfer with an ERROR:" << datagram.toHex();
        // The empty message keeps end() from answering the client's ERROR with another.
        end(QByteArray());
        emit failed(this);
        return;
    }
    const std::optional<quint16> block = Tftp::ackBlock(datagram);
    if (!block) {
        qWarning() << "Expecting ack, received unrecognised header:" << datagram.left(4).toHex();
        return;
    }
    const int acknowledged = *block;
    // Answering a repeated ACK with another block would double the traffic: each duplicate would
    // bring a duplicate block, and that another ACK. Only the timer resends.
    if (acknowledged <= m_lastAcknowledged) {
        qDebug().nospace() << "Received repeated ack for block #" << acknowledged << ". Ignoring.";
        return;
    }
    // With block 3 acknowledged, only 4 is outstanding; an ACK for 5 or more cannot belong to
    // anything sent.
    if (acknowledged != m_lastAcknowledged + 1) {
        qWarning().nospace() << "Received ack for unsent block #" << acknowledged << ". Ignoring.";
        return;
    }
    m_lastAcknowledged = quint16(acknowledged);
    // A file of 1200 bytes takes 3 blocks, so the ACKs report 1/3, 2/3 and 1, the last just before
    // finished().
    emit progressed(this, double(acknowledged) / m_blockCount);
    if (acknowledged < m_blockCount) {
        sendNextBlock();
        return;
    }
    qDebug() << "Transfer finished.";
    end(QByteArray());
    emit finished(this);
}

// Emits no signal, so a caller that needs to know must act on its own; a second call does nothing.
void TftpServerProtocol::cancel()
{
    if (!m_ended)
        end("Transfer cancelled");
}

void TftpServerProtocol::end(const QByteArray &errorMessage)
{
    m_ended = true;
    m_resendTimer->stop();
    // The client would otherwise wait for the next block until its own
    // time-out.
    if (!errorMessage.isEmpty())
        m_socket->writeDatagram(Tftp::errorPacket(Tftp::NotDefined, errorMessage), m_clientAddress, m_clientPort);
}

void TftpServerProtocol::sendBlock()
{
    if (m_ended)
        return;
    const int block = m_lastAcknowledged + 1;
    if (++m_resendCount > maxResends) {
        qWarning().nospace() << "Maximum number of resends reached at block #" << block << ". Giving up.";
        end("Transfer timed out");
        emit failed(this);
        return;
    }
    // Blocks count from 1, offsets from 0. For 1200 bytes, block 3 starts at 1024 and carries the
    // remaining 176.
    const qint64 offset = qint64(block - 1) * Tftp::blockSize;
    // For 1024 bytes, block 3 starts exactly at the end and gets length 0: the empty block that
    // tells the client the file is complete.
    const int length = int(qBound<qint64>(0, m_data.size() - offset, Tftp::blockSize));
    const int size = Tftp::writeDataPacket(m_packet.data(), quint16(block), m_data.constData() + offset, length);
    m_socket->writeDatagram(m_packet.constData(), size, m_clientAddress, m_clientPort);
}

void TftpServerProtocol::sendNextBlock()
{
    sendBlock();
    m_resendCount = 0;
    m_resendTimer->start();
}
