#pragma once

#include "abstractheader.h"

#include <QByteArray>

// A first-generation answer: 12 bytes, little-endian.
//
//   0  uint16  command code being answered
//   2  uint16  flags: bit 15 response, bit 14 accepted, bit 13 error
//   4  uint32  unique id of the device
//   8  uint16  sequence number of the command answered
//  10  2 bytes payload
//
// Made over received bytes; only the first 12 count, and a field that shorter
// bytes do not hold reads as 0.
class ResponseHeader : public AbstractHeader
{
public:
    enum Flag {
        Error = 13,
        Accepted = 14,
        Response = 15,
    };

    static constexpr int size = 12;

    explicit ResponseHeader(const QByteArray &bytes);

    quint16 flags() const;

    int protocolVersion() const override;
    QByteArray bytes() const override { return m_bytes; }
    bool flag(int bit) const override;
    // Bit 15.
    bool isFinalResponse() const override;
    // True unless accepted and without the error bit.
    bool isError() const override;
    bool isRequest() const override;
    bool hasBlockFlag() const override;
    // First-generation answers carry no error code.
    quint32 errorCode() const override;
    quint32 uniqueId() const override;
    quint16 seqNo() const override;
    // 255: the device as a whole.
    quint8 component() const override;
    int msgType() const override;
    // Bytes 10-11.
    QByteArray payload() const override;

private:
    quint16 uint16At(int offset) const;

    QByteArray m_bytes;
};
