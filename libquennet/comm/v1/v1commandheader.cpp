/*
 * Builds the 12-byte record once in the constructor; code, flags and sequence number are decoded
 * from it again on request, so what is sent and what is reported agree. The component stays
 * outside the record, since it reaches the wire through the prefix that bytes() adds on demand.
 */
#include "v1commandheader.h"

#include <QtEndian>

namespace {

constexpr int acceptedBit = 14;

} // namespace

V1CommandHeader::V1CommandHeader(quint16 code, quint16 flags, const QByteArray &parameters, quint16 seqNo,
                                 quint8 component)
    : m_record(recordSize, '\0')
    , m_component(component)
{
    qToLittleEndian(code, m_record.data());
    qToLittleEndian(flags, m_record.data() + 2);
    // The replace takes out as many bytes as it puts in; otherwise the sequence number's place at
    // offset 10 would shift. Four parameter bytes fill 4-7 and leave 8-9 zero, eight are cut to
    // six.
    m_record.replace(4, qMin(parameters.size(), parameterSize), parameters.left(parameterSize));
    qToLittleEndian(seqNo, m_record.data() + 10);
}

quint16 V1CommandHeader::flags() const
{
    return qFromLittleEndian<quint16>(m_record.constData() + 2);
}

int V1CommandHeader::protocolVersion() const
{
    return 0;
}

QByteArray V1CommandHeader::bytes() const
{
    // Component 3 gives DB DA 03 00 and then the record, 16 bytes in total.
    if (m_component == noComponent)
        return m_record;
    QByteArray prefix(prefixSize, '\0');
    qToLittleEndian(prefixMagic, prefix.data());
    prefix[2] = char(m_component);
    return prefix + m_record;
}

bool V1CommandHeader::flag(int bit) const
{
    return flagBit(flags(), bit);
}

bool V1CommandHeader::isFinalResponse() const
{
    return false;
}

bool V1CommandHeader::isError() const
{
    return !flag(acceptedBit);
}

bool V1CommandHeader::isRequest() const
{
    return flag(Request);
}

bool V1CommandHeader::hasBlockFlag() const
{
    return flag(BlockTransfer);
}

quint32 V1CommandHeader::errorCode() const
{
    return noErrorCode;
}

quint32 V1CommandHeader::uniqueId() const
{
    return noUniqueId;
}

quint16 V1CommandHeader::seqNo() const
{
    return qFromLittleEndian<quint16>(m_record.constData() + 10);
}

quint8 V1CommandHeader::component() const
{
    return m_component;
}

int V1CommandHeader::msgType() const
{
    return qFromLittleEndian<quint16>(m_record.constData());
}

QByteArray V1CommandHeader::payload() const
{
    return QByteArray();
}
