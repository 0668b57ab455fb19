/*
 * Reads and edits a message in place, in one byte array that holds header and payload. Getters
 * decode fields at fixed offsets and check the length first; setters pad a short message with
 * zeros before they write, so received bytes of any length can be handled. setBlockPayload()
 * builds on the other setters to turn a copy of a command into block traffic that keeps its type,
 * sequence number and component.
 */
#include "basicheader.h"

#include <QStringList>
#include <QtEndian>

namespace {

constexpr int versionOffset = 1;
constexpr int flagsOffset = 2;
constexpr int uniqueIdOffset = 4;
constexpr int seqNoOffset = 8;
constexpr int componentOffset = 10;
constexpr quint8 protocolVersionV2 = 1;

// Indexed by bit number, so the order must follow the Flag enum from RES to WAI.
const char *const flagNames[] = {"RES", "EXP", "REQ", "ERR", "BLS", "BLO", "WAI"};

} // namespace

BasicHeader::BasicHeader()
    : m_message(headerSize, '\0')
{
    m_message[versionOffset] = char(protocolVersionV2);
}

BasicHeader::BasicHeader(const QByteArray &message)
    : m_message(message)
{
}

bool BasicHeader::isV2Message(const QByteArray &bytes)
{
    return bytes.size() >= headerSize && quint8(bytes.at(versionOffset)) == protocolVersionV2;
}

quint8 BasicHeader::byteAt(int offset) const
{
    return offset < m_message.size() ? quint8(m_message.at(offset)) : 0;
}

quint16 BasicHeader::uint16At(int offset) const
{
    // A field held only in part reads as 0 as well: with 9 bytes, the sequence number at 8-9 is 0,
    // not its low byte.
    if (offset + 2 > m_message.size())
        return 0;
    return qFromLittleEndian<quint16>(m_message.constData() + offset);
}

quint32 BasicHeader::uint32At(int offset) const
{
    if (offset + 4 > m_message.size())
        return 0;
    return qFromLittleEndian<quint32>(m_message.constData() + offset);
}

void BasicHeader::setUint16At(int offset, quint16 value)
{
    // Writing the sequence number into a 3-byte message first adds 7 zeros, which brings it to the
    // 10 bytes needed.
    if (m_message.size() < offset + 2)
        m_message.append(QByteArray(offset + 2 - m_message.size(), '\0'));
    qToLittleEndian(value, m_message.data() + offset);
}

void BasicHeader::setUint32At(int offset, quint32 value)
{
    if (m_message.size() < offset + 4)
        m_message.append(QByteArray(offset + 4 - m_message.size(), '\0'));
    qToLittleEndian(value, m_message.data() + offset);
}

void BasicHeader::setMsgType(quint8 type)
{
    if (m_message.isEmpty())
        m_message.append('\0');
    m_message[0] = char(type);
}

void BasicHeader::setFlag(int bit, bool on)
{
    // A negative shift is undefined, and a bit above 15 does not fit the flag word; both leave the
    // message unchanged.
    if (bit < 0 || bit > 15)
        return;
    const quint16 mask = quint16(1u << bit);
    setUint16At(flagsOffset, on ? quint16(flags() | mask) : quint16(flags() & ~mask));
}

void BasicHeader::clearFlags()
{
    setUint16At(flagsOffset, 0);
}

void BasicHeader::setUniqueId(quint32 uniqueId)
{
    setUint32At(uniqueIdOffset, uniqueId);
}

void BasicHeader::setSeqNo(quint16 seqNo)
{
    setUint16At(seqNoOffset, seqNo);
}

void BasicHeader::setComponent(quint8 component)
{
    // Grows to the full header, not just to byte 10, so that a payload appended later starts at
    // offset 12.
    if (m_message.size() < headerSize)
        m_message.append(QByteArray(headerSize - m_message.size(), '\0'));
    m_message[componentOffset] = char(component);
}

void BasicHeader::truncatePayload()
{
    if (m_message.size() > headerSize)
        m_message.truncate(headerSize);
    else if (m_message.size() < headerSize)
        m_message.append(QByteArray(headerSize - m_message.size(), '\0'));
}

void BasicHeader::appendPayload(const QByteArray &bytes)
{
    // Without the padding, the payload of a short message would begin inside the header.
    if (m_message.size() < headerSize)
        m_message.append(QByteArray(headerSize - m_message.size(), '\0'));
    m_message.append(bytes);
}

void BasicHeader::prependPayloadUint32(quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    if (m_message.size() < headerSize)
        m_message.append(QByteArray(headerSize - m_message.size(), '\0'));
    // Bytes already in the payload move back by four. A value of 600 is inserted as 58 02 00 00.
    m_message.insert(headerSize, bytes, 4);
}

void BasicHeader::setBlockPayload(quint16 blockNo, quint16 nBlocks, const QByteArray &data)
{
    truncatePayload();
    setFlag(RES);
    setFlag(BLO);
    // REQ comes from the command this header was copied from. In a download of three blocks,
    // request (2, 3) sets EXP and the closing (3, 3) clears it; without REQ, EXP stays set
    // throughout.
    setFlag(EXP, !(flag(REQ) && blockNo == nBlocks));
    char head[blockHeadSize];
    qToLittleEndian(blockNo, head);
    qToLittleEndian(nBlocks, head + 2);
    m_message.append(head, blockHeadSize);
    m_message.append(data);
}

quint16 BasicHeader::flags() const
{
    return uint16At(flagsOffset);
}

int BasicHeader::protocolVersion() const
{
    return protocolVersionV2;
}

bool BasicHeader::flag(int bit) const
{
    return flagBit(flags(), bit);
}

bool BasicHeader::isFinalResponse() const
{
    // RES is not looked at: a message without EXP and WAI counts as final whatever its other
    // flags.
    return !flag(EXP) && !flag(WAI);
}

bool BasicHeader::isError() const
{
    return flag(ERR);
}

bool BasicHeader::isRequest() const
{
    return flag(REQ);
}

bool BasicHeader::hasBlockFlag() const
{
    return flag(BLS);
}

quint32 BasicHeader::errorCode() const
{
    // Fewer than 16 bytes give noErrorCode here, where uint32At() alone would report code 0.
    if (!isError() || m_message.size() < headerSize + 4)
        return noErrorCode;
    return uint32At(headerSize);
}

quint32 BasicHeader::uniqueId() const
{
    // Keeps a missing id apart from an id of 0, which is returned as it is.
    if (m_message.size() < uniqueIdOffset + 4)
        return noUniqueId;
    return uint32At(uniqueIdOffset);
}

quint16 BasicHeader::seqNo() const
{
    return uint16At(seqNoOffset);
}

quint8 BasicHeader::component() const
{
    return byteAt(componentOffset);
}

int BasicHeader::msgType() const
{
    return byteAt(0);
}

QByteArray BasicHeader::payload() const
{
    return m_message.size() > headerSize ? m_message.mid(headerSize) : QByteArray();
}

QString BasicHeader::toString() const
{
    QStringList names;
    for (int bit = RES; bit <= WAI; ++bit) {
        if (flag(bit))
            names << QLatin1String(flagNames[bit]);
    }
    return QStringLiteral("MsgType: 0x%1 (%2), seqNo: 0x%3")
        .arg(msgType(), 0, 16)
        .arg(names.join(QLatin1Char('|')))
        .arg(seqNo(), 0, 16);
}
