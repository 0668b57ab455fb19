#pragma once

#include <QtEndian>
#include <QtGlobal>

namespace Shared {

// Little-endian fields of the packed image records. The records are byte
// arrays (alignment 1), so every field is read and written through memcpy
// (qFromLittleEndian/qToLittleEndian on void pointers): no unaligned access
// and the same bytes on any host.
template <typename T>
inline T readField(const uchar *record, int offset)
{
    return qFromLittleEndian<T>(record + offset);
}

template <typename T>
inline void writeField(uchar *record, int offset, T value)
{
    qToLittleEndian<T>(value, record + offset);
}

inline bool readBit(const uchar *record, int offset, int bit)
{
    return (record[offset] >> bit) & 1u;
}

// Sets or clears one bit of the byte at offset.
inline void writeBit(uchar *record, int offset, int bit, bool on)
{
    if (on)
        record[offset] = uchar(record[offset] | (1u << bit));
    else
        record[offset] = uchar(record[offset] & ~(1u << bit));
}

// Sets or clears one bit of a 16-bit little-endian field.
inline void writeBit16(uchar *record, int offset, int bit, bool on)
{
    quint16 v = readField<quint16>(record, offset);
    if (on)
        v = quint16(v | (1u << bit));
    else
        v = quint16(v & ~(1u << bit));
    writeField<quint16>(record, offset, v);
}

inline bool readBit16(const uchar *record, int offset, int bit)
{
    return (readField<quint16>(record, offset) >> bit) & 1u;
}

} // namespace Shared
