/*
 * Escapes a whole frame for the line in one pass, and rebuilds frames with a decoder whose partial
 * frame, last byte and overflow flag survive between calls, so even an escape pair may be split
 * across two reads.
 */
#include "slipcodec.h"

#include <QDebug>

namespace Slip {

QByteArray encode(const QByteArray &frame)
{
    QByteArray line;
    // Room for both END bytes and one escape per 16 bytes; a frame with more escapes just makes
    // the array grow.
    line.reserve(frame.size() + frame.size() / 16 + 2);
    line.append(End);
    for (const char byte : frame) {
        if (byte == End) {
            line.append(Esc);
            line.append(EscEnd);
        } else if (byte == Esc) {
            line.append(Esc);
            line.append(EscEsc);
        } else {
            line.append(byte);
        }
    }
    line.append(End);
    return line;
}

QList<QByteArray> Decoder::feed(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (const char byte : bytes) {
        if (byte == End) {
            m_lastByte = byte;
            // The END that opens a frame also ends an empty one, which the minimum size discards
            // here.
            if (!m_overflow && m_frame.size() >= minFrameSize)
                frames.append(m_frame);
            m_frame.clear();
            m_overflow = false;
            continue;
        }
        if (byte == Esc) {
            m_lastByte = byte;
            continue;
        }
        char decoded = byte;
        if (m_lastByte == Esc) {
            if (byte == EscEnd)
                decoded = End;
            else if (byte == EscEsc)
                decoded = Esc;
        }
        m_lastByte = byte;
        if (m_overflow)
            continue;
        if (m_frame.size() >= maxFrameSize) {
            qWarning() << "Dropping a SLIP frame longer than" << maxFrameSize << "bytes.";
            m_overflow = true;
            m_frame.clear();
            continue;
        }
        m_frame.append(decoded);
    }
    return frames;
}

} // namespace Slip
