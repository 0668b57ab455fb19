#include "tftppacket.h"

#include <QList>
#include <QtEndian>

namespace Tftp {

Request parseRequest(const QByteArray &datagram)
{
    Request request;
    if (datagram.size() < minRequestSize || datagram.size() > maxRequestSize) {
        request.verdict = Request::BadSize;
        return request;
    }
    request.opcode = qFromBigEndian<quint16>(datagram.constData());
    if (request.opcode != ReadRequestCode) {
        request.verdict = Request::UnsupportedOpcode;
        return request;
    }
    const QList<QByteArray> parts = datagram.mid(2).split('\0');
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

QByteArray dataPacket(quint16 block, const QByteArray &bytes)
{
    QByteArray packet(4, '\0');
    qToBigEndian<quint16>(DataCode, packet.data());
    qToBigEndian<quint16>(block, packet.data() + 2);
    packet.append(bytes);
    return packet;
}

} // namespace Tftp
