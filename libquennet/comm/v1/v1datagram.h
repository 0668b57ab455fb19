#pragma once

#include <QByteArray>
#include <QtGlobal>

// The datagrams of the first generation besides its headers, and how a
// received one is told apart.
//
// BlockData (one block, at most 512 bytes):
//   0  7 bytes  marker DE AD BA BE 08 15 FF
//   7  uint8    block index (0-63)
//   8  0-504    bytes index x 504 .. index x 504 + 503 of the transfer
//
// BlockTxResponse (12 bytes, little-endian): the blocks the receiver still
// wants, bit i for block i.
//   0  uint16  0xFEDC
//   2  uint32  mask bits 0-31
//   6  uint32  mask bits 32-63
//  10  uint16  0x8000
namespace V1Datagram {

enum Kind {
    V2Message,       // not for a first-generation engine
    BlockTxResponse,
    BlockData,
    Invalid,
    Response,
    Command,         // with a valid checksum in bytes 10-11
};

constexpr int headerSize = 12;
constexpr int blockDataSize = 504;
constexpr int blockHeadSize = 8;
constexpr int maxBlocks = 64;
// 64 full blocks: a download holds at most this many bytes; an upload stays
// below it, since its last block is never full.
constexpr int maxTransferSize = maxBlocks * blockDataSize;
constexpr quint16 blockTxResponseMagic = 0xFEDC;
constexpr quint16 blockTxResponseTail = 0x8000;

// In this order: at least 12 bytes with byte 1 equal to 1 is a V2 message;
// at least 12 bytes starting with 0xFEDC a BlockTxResponse; at least 8 bytes
// starting with the marker BlockData; fewer than 12 bytes are invalid; flag
// bit 15 makes a response; anything else is a command when bytes 10-11 hold
// the checksum of bytes 0-9, else invalid.
Kind classify(const QByteArray &bytes);

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial value 0xFFFF, no reflection,
// no final XOR (the check value of "123456789" is 0x29B1).
quint16 crc16(const char *data, int size);

QByteArray blockData(int index, const QByteArray &data);
// The block index of a BlockData packet (at least 8 bytes).
int blockIndex(const QByteArray &packet);

QByteArray blockTxResponse(quint64 mask);
// The mask of a BlockTxResponse (at least 10 bytes).
quint64 blockTxMask(const QByteArray &packet);

} // namespace V1Datagram
