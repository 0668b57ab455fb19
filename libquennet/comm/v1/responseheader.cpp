/*
 * Decodes a first-generation response on demand from a stored copy of its little-endian bytes:
 * type at offset 0, flags at 2, unique id at 4, sequence number at 8, two payload bytes at 10. A
 * number that the bytes do not fully hold reads as 0, or as noUniqueId for the id.
 */
#include "responseheader.h"

#include <QtEndian>

ResponseHeader::ResponseHeader(const QByteArray &bytes)
    : m_bytes(bytes.left(size))
{
}

quint16 ResponseHeader::uint16At(int offset) const
{
    if (offset + 2 > m_bytes.size())
        return 0;
    return qFromLittleEndian<quint16>(m_bytes.constData() + offset);
}

quint16 ResponseHeader::flags() const
{
    return uint16At(2);
}

int ResponseHeader::protocolVersion() const
{
    return 0;
}

bool ResponseHeader::flag(int bit) const
{
    return flagBit(flags(), bit);
}

bool ResponseHeader::isFinalResponse() const
{
    return flag(Response);
}

bool ResponseHeader::isError() const
{
    // Success needs Accepted set and Error clear, so a header too short for its flags counts as an
    // error.
    return !(flag(Accepted) && !flag(Error));
}

bool ResponseHeader::isRequest() const
{
    return false;
}

bool ResponseHeader::hasBlockFlag() const
{
    return false;
}

quint32 ResponseHeader::errorCode() const
{
    return noErrorCode;
}

quint32 ResponseHeader::uniqueId() const
{
    if (m_bytes.size() < 8)
        return noUniqueId;
    return qFromLittleEndian<quint32>(m_bytes.constData() + 4);
}

quint16 ResponseHeader::seqNo() const
{
    return uint16At(8);
}

quint8 ResponseHeader::component() const
{
    return 255;
}

int ResponseHeader::msgType() const
{
    return uint16At(0);
}

QByteArray ResponseHeader::payload() const
{
    return m_bytes.mid(10, 2);
}
