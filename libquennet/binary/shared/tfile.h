/*
 * Maps the image header onto raw bytes, with accessors that read and write fields at fixed
 * positions. FileBlock casts the start of an image to this struct, so a setter changes the image
 * itself. The offset base read here decides how the other stored offsets translate into image
 * positions, and the completion flags carry the mark that an image is finished.
 */
#pragma once

#include "binaryfield.h"

// Header at offset 0 of every binary preset image (60 bytes, little-endian).
// Bytes that no accessor names are reserved and stay 0.
struct tFile
{
    static constexpr int Size = 60;

    uchar raw[Size];

    // Subtracted from a stored offset to get an image position: with a base of 0x1000, a device
    // offset of 0x103C means position 60, the first byte after the header.
    quint32 offsetBase() const { return Shared::readField<quint32>(raw, 0); }
    void setOffsetBase(quint32 v) { Shared::writeField<quint32>(raw, 0, v); }
    // Image size minus the header.
    quint32 dataSize() const { return Shared::readField<quint32>(raw, 4); }
    // FileBlock::fill() passes the image size less 60, so a 1000-byte image stores 940.
    void setDataSize(quint32 v) { Shared::writeField<quint32>(raw, 4, v); }
    quint32 formatCode() const { return Shared::readField<quint32>(raw, 8); }
    void setFormatCode(quint32 v) { Shared::writeField<quint32>(raw, 8, v); }
    quint32 nameOffset() const { return Shared::readField<quint32>(raw, 16); }
    void setNameOffset(quint32 v) { Shared::writeField<quint32>(raw, 16, v); }
    quint32 spareOffset() const { return Shared::readField<quint32>(raw, 20); }
    void setSpareOffset(quint32 v) { Shared::writeField<quint32>(raw, 20, v); }
    quint32 deviceOffset() const { return Shared::readField<quint32>(raw, 24); }
    void setDeviceOffset(quint32 v) { Shared::writeField<quint32>(raw, 24, v); }
    quint32 presetTypeId() const { return Shared::readField<quint32>(raw, 28); }
    void setPresetTypeId(quint32 v) { Shared::writeField<quint32>(raw, 28, v); }
    quint8 basePresetIndex() const { return raw[47]; }
    void setBasePresetIndex(quint8 v) { raw[47] = v; }
    quint16 spareCount1() const { return Shared::readField<quint16>(raw, 48); }
    void setSpareCount1(quint16 v) { Shared::writeField<quint16>(raw, 48, v); }
    quint16 completionFlags() const { return Shared::readField<quint16>(raw, 50); }
    // Replaces all 16 bits. FileBlock::markComplete() therefore ORs its bit into the current
    // value, turning 0x0003 into 0x8003.
    void setCompletionFlags(quint16 v) { Shared::writeField<quint16>(raw, 50, v); }
    quint8 inputEqCount() const { return raw[52]; }
    // The one-byte counts hold 0 to 255; a larger argument is cut to its low byte, so 256 would be
    // stored as 0.
    void setInputEqCount(quint8 v) { raw[52] = v; }
    quint8 outputEqCount() const { return raw[53]; }
    void setOutputEqCount(quint8 v) { raw[53] = v; }
    quint8 spareCount2() const { return raw[54]; }
    void setSpareCount2(quint8 v) { raw[54] = v; }
    // Band limiter records per output, peak plus RMS.
    quint8 limiterCount() const { return raw[55]; }
    void setLimiterCount(quint8 v) { raw[55] = v; }
    quint8 inputCount() const { return raw[56]; }
    void setInputCount(quint8 v) { raw[56] = v; }
    quint8 outputCount() const { return raw[57]; }
    void setOutputCount(quint8 v) { raw[57] = v; }
    quint8 layoutMarker() const { return raw[58]; }
    void setLayoutMarker(quint8 v) { raw[58] = v; }
    quint8 hardwareOutputCount() const { return raw[59]; }
    void setHardwareOutputCount(quint8 v) { raw[59] = v; }
};

// The cast from an arbitrary byte address relies on alignment 1, and the length check in FileBlock
// relies on the size.
static_assert(sizeof(tFile) == tFile::Size && alignof(tFile) == 1, "tFile must be packed");

// Bit of completionFlags that a mapper sets as its last step.
constexpr quint16 ImageCompleteFlag = 0x8000;
