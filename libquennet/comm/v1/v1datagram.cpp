/*
 * Tells received datagrams apart by size, magic and checksum, and packs and unpacks the two block
 * transfer packets. The tests in classify() overlap, so their order decides the result.
 */
#include "v1datagram.h"

#include "commonconstants.h"

#include <QtEndian>

#include <boost/crc.hpp>

namespace V1Datagram {

namespace {

constexpr int responseBit = 15;

} // namespace

Kind classify(const QByteArray &bytes)
{
    const int size = bytes.size();
    const char *data = bytes.constData();
    if (size >= headerSize && quint8(data[1]) == 1)
        return V2Message;
    // This must precede the flag test: bytes 2-5 hold the low mask half here, so a receiver still
    // wanting block 15 would look like a response.
    if (size >= headerSize && qFromLittleEndian<quint16>(data) == blockTxResponseMagic)
        return BlockTxResponse;
    // A block with fewer than four data bytes is shorter than 12 bytes, so the marker is tested
    // before short input is refused.
    if (size >= blockHeadSize && bytes.startsWith(blockDataMarker))
        return BlockData;
    if (size < headerSize)
        return Invalid;
    if (qFromLittleEndian<quint16>(data + 2) & (1u << responseBit))
        return Response;
    return qFromLittleEndian<quint16>(data + 10) == crc16(data, 10) ? Command : Invalid;
}

quint16 crc16(const char *data, int size)
{
    boost::crc_optimal<16, 0x1021, 0xFFFF, 0, false, false> crc;
    // A negative size would turn into a huge size_t; it is taken as 0 instead.
    crc.process_bytes(data, size_t(qMax(0, size)));
    return quint16(crc.checksum());
}

QByteArray blockData(int index, const QByteArray &data)
{
    QByteArray packet = blockDataMarker;
    packet.append(char(quint8(index)));
    packet.append(data);
    return packet;
}

int blockIndex(const QByteArray &packet)
{
    return packet.size() >= blockHeadSize ? quint8(packet.at(blockHeadSize - 1)) : -1;
}

QByteArray blockTxResponse(quint64 mask)
{
    QByteArray packet(headerSize, '\0');
    qToLittleEndian(blockTxResponseMagic, packet.data());
    qToLittleEndian(quint32(mask), packet.data() + 2);
    // Block 40 is bit 8 of this word, the lowest bit of packet byte 7.
    qToLittleEndian(quint32(mask >> 32), packet.data() + 6);
    qToLittleEndian(blockTxResponseTail, packet.data() + 10);
    return packet;
}

quint64 blockTxMask(const QByteArray &packet)
{
    if (packet.size() < 10)
        return 0;
    return quint64(qFromLittleEndian<quint32>(packet.constData() + 2))
        | quint64(qFromLittleEndian<quint32>(packet.constData() + 6)) << 32;
}

} // namespace V1Datagram
