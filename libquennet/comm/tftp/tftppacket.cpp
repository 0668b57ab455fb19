/*
 * Converts between raw datagrams and the values the server works with. Parsing checks the size
 * before it reads a field, and reports a bad datagram by a verdict or an empty optional, not by an
 * exception. The writing functions produce complete packets, ready to send.
 */
#include "tftppacket.h"

#include <QList>
#include <QtEndian>

#include <cstring>

namespace Tftp {

Request parseRequest(const QByteArray &datagram)
{
    Request request;
    // Checked first, as the opcode read below needs at least 2 bytes.
    if (datagram.size() < minRequestSize || datagram.size() > maxRequestSize) {
        request.verdict = Request::BadSize;
        return request;
    }
    request.opcode = qFromBigEndian<quint16>(datagram.constData());
    if (request.opcode != ReadRequestCode) {
        request.verdict = Request::UnsupportedOpcode;
        return request;
    }
    // After the opcode, "fw.bin", 0, "octet", 0 splits into "fw.bin", "octet" and an empty last
    // piece, which is ignored.
    const QList<QByteArray> parts = datagram.mid(2).split('\0');
    // A single piece means that no zero byte follows the opcode, so name and mode cannot be told
    // apart.
    if (parts.size() < 2) {
        request.verdict = Request::Malformed;
        return request;
    }
    request.verdict = Request::Valid;
    request.fileName = parts.at(0);
    request.mode = parts.at(1);
    return request;
}

std::optional<quint16> ackBlock(const QByteArray &datagram)
{
    if (datagram.size() < 4 || qFromBigEndian<quint16>(datagram.constData()) != AckCode)
        return std::nullopt;
    return qFromBigEndian<quint16>(datagram.constData() + 2);
}

int writeDataPacket(char *out, quint16 block, const char *bytes, int length)
{
    qToBigEndian<quint16>(DataCode, out);
    qToBigEndian<quint16>(block, out + 2);
    // An empty block copies nothing and goes out as the 4-byte head alone.
    if (length > 0)
        std::memcpy(out + 4, bytes, size_t(length));
    return 4 + qMax(0, length);
}

QByteArray errorPacket(Error error, const QByteArray &message)
{
    const char *wording = "";
    switch (error) {
    case NotDefined:
        wording = "Not defined, see error message (if any)";
        break;
    case FileNotFound:
        wording = "File not found";
        break;
    case AccessViolation:
        wording = "Access violation";
        break;
    case IllegalOperation:
        wording = "Illegal TFTP operation";
        break;
    case UnknownTransferId:
        wording = "Unknown transfer ID";
        break;
    }
    QByteArray packet(4, '\0');
    qToBigEndian<quint16>(ErrorCode, packet.data());
    qToBigEndian<quint16>(error, packet.data() + 2);
    // FileNotFound without a message gives 4 + 14 + 1 = 19 bytes.
    return packet + (message.isEmpty() ? QByteArray(wording) : message) + '\0';
}

bool isErrorPacket(const QByteArray &datagram)
{
    return datagram.size() >= 2 && qFromBigEndian<quint16>(datagram.constData()) == ErrorCode;
}

} // namespace Tftp
