#pragma once

#include <QByteArray>

#include <optional>

// The packets of the read side of TFTP (RFC 1350): requests in, DATA out,
// ACKs in, ERROR out for what is refused. Integers on the wire are
// big-endian.
namespace Tftp {

enum Opcode : quint16 {
    ReadRequestCode = 1,
    WriteRequestCode = 2,
    DataCode = 3,
    AckCode = 4,
    ErrorCode = 5,
};

// The error codes of RFC 1350 that the server sends.
enum Error : quint16 {
    NotDefined = 0, // the message says what happened
    FileNotFound = 1,
    AccessViolation = 2,
    IllegalOperation = 4,
    UnknownTransferId = 5,
};

// Data bytes per DATA packet; options that would change it are ignored.
constexpr int blockSize = 512;
// Request datagrams outside this range are refused unread; the server reads
// at most maxRequestSize + 1 bytes of one.
constexpr int minRequestSize = 10;
constexpr int maxRequestSize = 127;
// Block numbers are 16-bit and start at 1. Files that need this many blocks
// or more are not served.
constexpr int blockCountLimit = 65535;

// Blocks that carry `size` bytes: a file whose size is a multiple of 512 (the
// empty one included) ends with an empty block.
inline qint64 blockCount(qint64 size)
{
    return size / blockSize + 1;
}

struct Request
{
    enum Verdict {
        Valid,
        BadSize,
        UnsupportedOpcode,
        Malformed,
    };

    Verdict verdict = Malformed;
    quint16 opcode = 0;
    // Both without their zero terminator; neither holds a zero byte.
    QByteArray fileName;
    QByteArray mode;
};

// A request datagram as the server reads it: size, opcode, then the bytes
// after the opcode split at every zero byte; the first two pieces are the
// file name and the mode, further pieces (options) are ignored.
Request parseRequest(const QByteArray &datagram);

// The block number of an ACK; nothing when the datagram is shorter than 4
// bytes or does not begin with opcode 4. Bytes after the first 4 are ignored.
std::optional<quint16> ackBlock(const QByteArray &datagram);

// DATA: opcode 3, the block number, then `length` bytes, written to `out`
// (room for 4 + length bytes, so that one buffer serves every block); the
// packet's size.
int writeDataPacket(char *out, quint16 block, const char *bytes, int length);

// ERROR: opcode 5, the error code, the message, a zero byte. Without a
// message, RFC 1350's wording for the code.
QByteArray errorPacket(Error error, const QByteArray &message = QByteArray());

// The datagram begins with opcode 5 (an ERROR packet, which is never
// answered).
bool isErrorPacket(const QByteArray &datagram);

} // namespace Tftp
