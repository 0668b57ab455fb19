/*
 * Builds and checks the frames of the serial line; both directions rest on internetSum(), which
 * yields 0xFFFF over a frame whose checksum is right.
 */
#include "portheader.h"

#include <QtEndian>

namespace PortHeader {

quint16 internetSum(const char *data, int size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    quint64 sum = 0;
    int i = 0;
    for (; i + 1 < size; i += 2)
        sum += (quint32(bytes[i]) << 8) | bytes[i + 1];
    if (i < size)
        sum += quint32(bytes[i]) << 8;
    // One fold may carry again, hence the loop: 0x1FFFF gives 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return sum == 0 ? quint16(0xFFFF) : quint16(sum);
}

QByteArray build(const QByteArray &payload, quint16 sourcePort, quint16 destinationPort)
{
    QByteArray frame(size, '\0');
    frame.append(payload);
    // Taken after the append, which may move the buffer.
    char *head = frame.data();
    qToBigEndian(sourcePort, head);
    qToBigEndian(destinationPort, head + 2);
    qToBigEndian(quint16(frame.size()), head + 4);
    // The checksum field must still be 0 here. An empty payload with ports 5002 and 5001 sums to
    // 0x271B, so 0xD8E4 is stored and the receiver's sum comes to 0xFFFF.
    quint16 checksum = quint16(~internetSum(frame));
    // 0 would mean "no checksum".
    if (checksum == 0)
        checksum = 0xFFFF;
    qToBigEndian(checksum, frame.data() + 6);
    return frame;
}

Parsed parse(const QByteArray &frame, quint16 localPort)
{
    Parsed parsed;
    if (frame.size() < size)
        return parsed;
    const char *head = frame.constData();
    parsed.sourcePort = qFromBigEndian<quint16>(head);
    parsed.destinationPort = qFromBigEndian<quint16>(head + 2);
    parsed.length = qFromBigEndian<quint16>(head + 4);
    const quint16 checksum = qFromBigEndian<quint16>(head + 6);
    if (parsed.destinationPort != localPort) {
        parsed.result = Check::WrongPort;
        return parsed;
    }
    // Equality also refuses a frame with extra bytes at its end. The header fields read so far
    // stay filled in for the caller.
    if (parsed.length != frame.size()) {
        parsed.result = Check::WrongLength;
        return parsed;
    }
    if (checksum != 0) {
        parsed.sum = internetSum(frame);
        if (parsed.sum != 0xFFFF) {
            parsed.result = Check::BadChecksum;
            return parsed;
        }
    }
    parsed.result = Check::Accepted;
    parsed.payload = frame.mid(size);
    return parsed;
}

} // namespace PortHeader
