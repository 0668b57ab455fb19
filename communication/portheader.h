#pragma once

#include <QByteArray>
#include <QtGlobal>

// The 8-byte header in front of every frame's payload on a serial line,
// modelled on UDP; all fields big-endian:
//
//   0  uint16  source port (ours: 5002)
//   2  uint16  destination port (the device's: 5001)
//   4  uint16  length of header and payload
//   6  uint16  checksum (RFC 1071 over header and payload, no pseudo-header;
//              0 means "not computed")
namespace PortHeader {

constexpr int size = 8;
constexpr int maxPayloadSize = 0xFFFF - size;

// The ones'-complement sum of RFC 1071 over `data` read as big-endian 16-bit
// words (an odd last byte is the high byte of a last word), with end-around
// carry; a sum of 0 counts as 0xFFFF.
quint16 internetSum(const char *data, int size);
inline quint16 internetSum(const QByteArray &data) { return internetSum(data.constData(), data.size()); }

// Header and payload, with the checksum filled in (0xFFFF in place of 0).
// The payload must not exceed maxPayloadSize.
QByteArray build(const QByteArray &payload, quint16 sourcePort, quint16 destinationPort);

enum class Check { Accepted, WrongPort, WrongLength, BadChecksum };

struct Parsed
{
    Check result = Check::WrongLength;
    quint16 sourcePort = 0;
    quint16 destinationPort = 0;
    quint16 length = 0;
    // The sum over the whole frame when the checksum was tested.
    quint16 sum = 0;
    QByteArray payload;
};

// Checks a received frame of at least 8 bytes for our port, its length field
// and, unless its checksum field is 0, its checksum; the payload is set only
// for an accepted frame. A shorter frame is reported as of wrong length.
Parsed parse(const QByteArray &frame, quint16 localPort);

} // namespace PortHeader
