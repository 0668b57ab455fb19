#pragma once

#include <QByteArray>
#include <QList>

// SLIP framing, RFC 1055: a frame is END, the escaped bytes, END; END (0xC0)
// inside goes as ESC 0xDC, ESC (0xDB) as ESC 0xDD.
namespace Slip {

constexpr char End = char(0xC0);
constexpr char Esc = char(0xDB);
constexpr char EscEnd = char(0xDC);
constexpr char EscEsc = char(0xDD);
// The longest frame the port header's 16-bit length field can describe.
constexpr int maxFrameSize = 0xFFFF;
// A frame needs at least the 8-byte port header; shorter ones are dropped.
constexpr int minFrameSize = 8;

// The bytes that go on the line for one frame.
QByteArray encode(const QByteArray &frame);

// Reassembles frames from received bytes, in whatever pieces they arrive.
class Decoder
{
public:
    // Feeds received bytes; returns the frames they complete, in order. Frames
    // shorter than 8 bytes are dropped silently; a frame that grows past
    // maxFrameSize is dropped with a log, and decoding resumes after the
    // next END.
    QList<QByteArray> feed(const QByteArray &bytes);

private:
    char m_lastByte = 0;
    QByteArray m_frame;
    bool m_overflow = false;
};

} // namespace Slip
