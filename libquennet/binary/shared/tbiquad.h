#pragma once

#include "binaryfield.h"

// EQ record (12 bytes): one second-order section of an input or output.
struct tBiquad
{
    static constexpr int Size = 12;

    // Bits of flags().
    enum Flag : quint16 {
        IsSpecial = 0x0001,
        TypeMask = 0x0F00, // "eqtype" position, shifted by TypeShift
        Active = 0x1000,
        FromEqItem = 0x4000, // written from an "eq" element: read back as one
        InUse = 0x8000,
    };
    static constexpr int TypeShift = 8;

    uchar raw[Size];

    quint32 quality() const { return Shared::readField<quint32>(raw, 0); }
    void setQuality(quint32 v) { Shared::writeField<quint32>(raw, 0, v); }
    quint16 flags() const { return Shared::readField<quint16>(raw, 4); }
    void setFlags(quint16 v) { Shared::writeField<quint16>(raw, 4, v); }
    quint16 gain() const { return Shared::readField<quint16>(raw, 6); }
    void setGain(quint16 v) { Shared::writeField<quint16>(raw, 6, v); }
    quint16 frequency() const { return Shared::readField<quint16>(raw, 8); }
    void setFrequency(quint16 v) { Shared::writeField<quint16>(raw, 8, v); }

    void setFlag(Flag flag, bool on) { setFlags(on ? quint16(flags() | flag) : quint16(flags() & ~flag)); }
    bool holdsEqItem() const { return (flags() & (FromEqItem | InUse)) == (FromEqItem | InUse); }
};

static_assert(sizeof(tBiquad) == tBiquad::Size && alignof(tBiquad) == 1, "tBiquad must be packed");
