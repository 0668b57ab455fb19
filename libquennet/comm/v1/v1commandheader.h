#pragma once

#include "abstractheader.h"

#include <QByteArray>

// A first-generation command: a 12-byte record, little-endian, behind a 4-byte
// prefix unless it goes to component 254.
//
//   prefix  0  uint16  magic 0xDADB (bytes DB DA)
//           2  uint8   component
//           3  uint8   0
//   record  0  uint16  command code
//           2  uint16  flags: bit 0 request (the answer carries data),
//                      bit 2 block transfer follows
//           4  6 bytes parameters; bytes 8-9 the block data size for
//                      commands with block data
//          10  uint16  sequence number
class V1CommandHeader : public AbstractHeader
{
public:
    enum Flag {
        Request = 0,
        BlockTransfer = 2,
    };

    static constexpr int recordSize = 12;
    static constexpr int prefixSize = 4;
    static constexpr int parameterSize = 6;
    static constexpr quint16 prefixMagic = 0xDADB;
    // The component of a command sent without prefix.
    static constexpr quint8 noComponent = 254;

    // parameters: record bytes 4-9; shorter is padded with zeros, longer cut.
    V1CommandHeader(quint16 code, quint16 flags, const QByteArray &parameters, quint16 seqNo,
                    quint8 component = noComponent);

    quint16 flags() const;
    // Record bytes 4-9.
    QByteArray parameters() const { return m_record.mid(4, parameterSize); }
    QByteArray record() const { return m_record; }

    int protocolVersion() const override;
    // The record, behind the prefix unless the component is 254.
    QByteArray bytes() const override;
    bool flag(int bit) const override;
    bool isFinalResponse() const override;
    // Bit 14 clear: the accepted bit of an answer, which a command never has.
    bool isError() const override;
    bool isRequest() const override;
    bool hasBlockFlag() const override;
    quint32 errorCode() const override;
    quint32 uniqueId() const override;
    quint16 seqNo() const override;
    quint8 component() const override;
    int msgType() const override;
    // Always empty: block data travels in the command's payload.
    QByteArray payload() const override;

private:
    QByteArray m_record;
    quint8 m_component;
};
