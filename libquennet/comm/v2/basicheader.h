#pragma once

#include "abstractheader.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// A second-generation message: a 12-byte header followed by its payload, all
// fields little-endian.
//
//   0  uint8   message type
//   1  uint8   protocol version, always 1
//   2  uint16  flags (Flag)
//   4  uint32  unique id of the device (0 in what we send)
//   8  uint16  sequence number
//  10  uint8   component: 0..n-1, 254 all components, 255 the device
//  11  uint8   unused
//  12  ...     payload
//
// The header holds the whole message. Reads never go past it: a field the
// message is too short for reads as 0.
class BasicHeader : public AbstractHeader
{
public:
    // Bit numbers in the flag word.
    enum Flag {
        RES = 0, // a response (and our block traffic within a command)
        EXP = 1, // a further message is expected for this command
        REQ = 2, // the command asks for data
        ERR = 3, // the device rejects the command; payload starts with the error code
        BLS = 4, // block start; payload starts with the total size (uint32)
        BLO = 5, // the payload is a block or a block request
        WAI = 6, // wait; payload byte 0 flags (0), bytes 2-3 the time in 10 ms
    };

    static constexpr int headerSize = 12;
    static constexpr int blockSize = 512;
    // Size of the block head (block number, number of blocks) in a block payload.
    static constexpr int blockHeadSize = 4;
    // The number of blocks while the receiver does not know it.
    static constexpr quint16 unknownBlockCount = 0xFFFF;

    // 12 zero bytes with the protocol version 1.
    BasicHeader();
    // Over received bytes, taken as they are.
    explicit BasicHeader(const QByteArray &message);

    // At least 12 bytes and byte 1 equal to 1.
    static bool isV2Message(const QByteArray &bytes);

    void setMsgType(quint8 type);
    void setFlag(int bit, bool on = true);
    void clearFlags();
    void setUniqueId(quint32 uniqueId);
    void setSeqNo(quint16 seqNo);
    void setComponent(quint8 component);
    // Cuts the message back to its 12 header bytes.
    void truncatePayload();
    // Raw bytes behind what the message holds.
    void appendPayload(const QByteArray &bytes);
    // A uint32 in front of the payload, at offset 12.
    void prependPayloadUint32(quint32 value);
    // Replaces the payload by a block: sets RES and BLO, sets EXP except on the
    // final block request of a download (REQ set and blockNo == nBlocks), then
    // the block number, the number of blocks and the data.
    void setBlockPayload(quint16 blockNo, quint16 nBlocks, const QByteArray &data = QByteArray());

    quint16 flags() const;

    int protocolVersion() const override;
    QByteArray bytes() const override { return m_message; }
    bool flag(int bit) const override;
    bool isFinalResponse() const override;
    bool isError() const override;
    bool isRequest() const override;
    bool hasBlockFlag() const override;
    // The first four payload bytes with ERR set; noErrorCode without ERR or
    // with a shorter payload.
    quint32 errorCode() const override;
    quint32 uniqueId() const override;
    quint16 seqNo() const override;
    quint8 component() const override;
    int msgType() const override;
    QByteArray payload() const override;

    // "MsgType: 0x6 (RES|EXP), seqNo: 0x1388".
    QString toString() const;

private:
    quint8 byteAt(int offset) const;
    quint16 uint16At(int offset) const;
    quint32 uint32At(int offset) const;
    void setUint16At(int offset, quint16 value);
    void setUint32At(int offset, quint32 value);

    QByteArray m_message;
};

Q_DECLARE_METATYPE(BasicHeader)
