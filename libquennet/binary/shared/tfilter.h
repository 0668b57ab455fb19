/*
 * Lays out a crossover filter as eight raw bytes whose accessors work directly on the image, with
 * three state bits in the last byte.
 */
#pragma once

#include "binaryfield.h"

// IIR filter record (8 bytes): one crossover "filter" element of an output.
struct tFilter
{
    static constexpr int Size = 8;

    // Bits of flags().
    enum Flag : quint8 {
        Active = 0x01,
        InUse = 0x02,
        IsSpecial = 0x04,
    };

    uchar raw[Size];

    quint16 frequency() const { return Shared::readField<quint16>(raw, 0); }
    void setFrequency(quint16 v) { Shared::writeField<quint16>(raw, 0, v); }
    // Byte 3, between this field and the filter type, has no accessor.
    quint8 maxOrder() const { return raw[2]; }
    void setMaxOrder(quint8 v) { raw[2] = v; }
    quint8 filterType() const { return raw[4]; }
    void setFilterType(quint8 v) { raw[4] = v; }
    quint8 characteristic() const { return raw[5]; }
    void setCharacteristic(quint8 v) { raw[5] = v; }
    quint8 order() const { return raw[6]; }
    void setOrder(quint8 v) { raw[6] = v; }
    quint8 flags() const { return raw[7]; }
    void setFlags(quint8 v) { raw[7] = v; }

    // Changes one bit and keeps the others: clearing Active in 0x03 leaves 0x02, so InUse
    // survives.
    void setFlag(Flag flag, bool on) { raw[7] = on ? quint8(raw[7] | flag) : quint8(raw[7] & ~flag); }
};

static_assert(sizeof(tFilter) == tFilter::Size && alignof(tFilter) == 1, "tFilter must be packed");
