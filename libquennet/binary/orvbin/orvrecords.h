/*
 * Maps the records of an ORV image onto raw byte arrays. The structs are laid over the image bytes
 * in place, and their accessors read or write values at fixed positions, so a change through a
 * setter goes straight into the image. The device record holds offsets to the inputs, outputs and
 * other blocks; input, output and band limiter records in turn hold offsets to their EQ records.
 * The positions are part of the image format: moving one makes existing images read wrongly.
 */
#pragma once

#include "binaryfield.h"

// The packed records of the ORV image layout (little-endian, alignment 1).
// Bytes that no accessor names are reserved and stay 0.
namespace OrvBin {

using Shared::readField;
using Shared::writeField;

// Device record (52 bytes), at the header's device offset.
struct tDevice
{
    // Size fixes the record's length in the image; a data member added beside raw would change
    // sizeof and trip the assert at the end.
    static constexpr int Size = 52;

    // Bits of status().
    enum Status : quint16 {
        AutoPreDelay = 0x0001,
        // Bits 1 to 4 leave room for positions 0 to 15. Position 5 is stored as 5 << 1 = 0x000A,
        // while 16 would become 0x0020 and set FallbackToAnalog.
        XoverTypeMask = 0x001E, // "xover-type" position, shifted by XoverTypeShift
        FallbackToAnalog = 0x0020,
        FallbackToAes = 0x0040,
    };
    static constexpr int XoverTypeShift = 1;

    uchar raw[Size];

    // The offsets are stored numbers, not pointers, and have to be resolved against the image
    // before use, as DeviceBlock does through its bounds.
    quint32 nameOffset() const { return readField<quint32>(raw, 0); }
    void setNameOffset(quint32 v) { writeField<quint32>(raw, 0, v); }
    quint32 inputsOffset() const { return readField<quint32>(raw, 4); }
    void setInputsOffset(quint32 v) { writeField<quint32>(raw, 4, v); }
    quint32 outputsOffset() const { return readField<quint32>(raw, 8); }
    void setOutputsOffset(quint32 v) { writeField<quint32>(raw, 8, v); }
    quint32 spareBlockOffset() const { return readField<quint32>(raw, 12); }
    void setSpareBlockOffset(quint32 v) { writeField<quint32>(raw, 12, v); }
    quint32 firBlockOffset() const { return readField<quint32>(raw, 16); }
    void setFirBlockOffset(quint32 v) { writeField<quint32>(raw, 16, v); }
    quint32 hardwareOutputsOffset() const { return readField<quint32>(raw, 20); }
    void setHardwareOutputsOffset(quint32 v) { writeField<quint32>(raw, 20, v); }
    // Bytes 24 to 35 lie between the last offset and this field and have no accessor.
    quint16 gain() const { return readField<quint16>(raw, 36); }
    void setGain(quint16 v) { writeField<quint16>(raw, 36, v); }
    quint16 analogGain() const { return readField<quint16>(raw, 38); }
    void setAnalogGain(quint16 v) { writeField<quint16>(raw, 38, v); }
    quint16 aesGain() const { return readField<quint16>(raw, 40); }
    void setAesGain(quint16 v) { writeField<quint16>(raw, 40, v); }
    quint16 ultimoGain() const { return readField<quint16>(raw, 42); }
    void setUltimoGain(quint16 v) { writeField<quint16>(raw, 42, v); }
    // Sixteen bits limit the count to 65535; a larger argument would be cut to its low 16 bits.
    quint16 totalTapCount() const { return readField<quint16>(raw, 44); }
    void setTotalTapCount(quint16 v) { writeField<quint16>(raw, 44, v); }
    quint16 status() const { return readField<quint16>(raw, 46); }
    void setStatus(quint16 v) { writeField<quint16>(raw, 46, v); }
    // A single byte has no byte order, so it is accessed directly without readField().
    quint8 sampleRate() const { return raw[48]; }
    void setSampleRate(quint8 v) { raw[48] = v; }
    // Bit n stands for link n, 0 to 7, as used by DeviceBlock::stereoLink(). Bytes 50 and 51 after
    // it are unnamed.
    quint8 stereoLinks() const { return raw[49]; }
    void setStereoLinks(quint8 v) { raw[49] = v; }

    // Meant for one-bit values: with XoverTypeMask it would only tell whether the position is
    // other than 0.
    bool statusBit(Status bit) const { return status() & bit; }
    // Changes one bit and writes the word back, so the neighbours survive: clearing AutoPreDelay
    // in 0x000B leaves 0x000A. The cast is needed because ~bit is computed as int.
    void setStatusBit(Status bit, bool on) { setStatus(on ? quint16(status() | bit) : quint16(status() & ~bit)); }
};

// Input record (28 bytes).
struct tInput
{
    static constexpr int Size = 28;

    // Both flags sit one bit lower here than in tOutput, so the two enums cannot be swapped.
    enum Status : quint16 {
        Mute = 0x0001,
        PhaseInversion = 0x0002,
    };

    uchar raw[Size];

    // Leads to the first of the input's EQ records; InputBlock::eq() reaches record k from there.
    // Bytes 4 to 19 after it have no accessor.
    quint32 eqOffset() const { return readField<quint32>(raw, 0); }
    void setEqOffset(quint32 v) { writeField<quint32>(raw, 0, v); }
    quint16 gain() const { return readField<quint16>(raw, 20); }
    void setGain(quint16 v) { writeField<quint16>(raw, 20, v); }
    quint16 delay() const { return readField<quint16>(raw, 22); }
    void setDelay(quint16 v) { writeField<quint16>(raw, 22, v); }
    quint16 status() const { return readField<quint16>(raw, 24); }
    void setStatus(quint16 v) { writeField<quint16>(raw, 24, v); }
    // Byte 26 is the last one in use; byte 27 fills the record up to its 28 bytes.
    quint8 inputType() const { return raw[26]; }
    void setInputType(quint8 v) { raw[26] = v; }

    bool statusBit(Status bit) const { return status() & bit; }
    void setStatusBit(Status bit, bool on) { setStatus(on ? quint16(status() | bit) : quint16(status() & ~bit)); }
};

// Output record (60 bytes).
struct tOutput
{
    static constexpr int Size = 60;

    // Bit 0 has no name in this status word, and setStatusBit() leaves it as found.
    enum Status : quint16 {
        Mute = 0x0002,
        PhaseInversion = 0x0004,
        IgnoredByPowerLimiter = 0x0008,
        // Bits 4 to 7 hold positions 0 to 15. Position 3 gives 0x0030; 16 would give 0x0100 and be
        // taken for IsSpecial.
        LimiterTypeMask = 0x00F0, // "limiter-type" position, shifted by LimiterTypeShift
        IsSpecial = 0x0100,
        LimiterConfigurable = 0x0200,
    };
    static constexpr int LimiterTypeShift = 4;

    uchar raw[Size];

    // Six offsets fill bytes 0 to 23. They give the place of data kept outside these 60 bytes, so
    // copying an output record does not copy its EQs, filters or taps.
    quint32 firTapsOffset() const { return readField<quint32>(raw, 0); }
    void setFirTapsOffset(quint32 v) { writeField<quint32>(raw, 0, v); }
    quint32 eqOffset() const { return readField<quint32>(raw, 4); }
    void setEqOffset(quint32 v) { writeField<quint32>(raw, 4, v); }
    quint32 filterOffset() const { return readField<quint32>(raw, 8); }
    void setFilterOffset(quint32 v) { writeField<quint32>(raw, 8, v); }
    quint32 crossoverFirOffset() const { return readField<quint32>(raw, 12); }
    void setCrossoverFirOffset(quint32 v) { writeField<quint32>(raw, 12, v); }
    quint32 peakLimiterOffset() const { return readField<quint32>(raw, 16); }
    void setPeakLimiterOffset(quint32 v) { writeField<quint32>(raw, 16, v); }
    quint32 rmsLimiterOffset() const { return readField<quint32>(raw, 20); }
    void setRmsLimiterOffset(quint32 v) { writeField<quint32>(raw, 20, v); }
    // The share of delay() that comes after the FIR; readOrvOutput() subtracts it from delay() to
    // get the share before. Bytes 24 to 37 in front of it are unnamed.
    quint16 postFirDelay() const { return readField<quint16>(raw, 38); }
    void setPostFirDelay(quint16 v) { writeField<quint16>(raw, 38, v); }
    quint16 measurementId() const { return readField<quint16>(raw, 40); }
    void setMeasurementId(quint16 v) { writeField<quint16>(raw, 40, v); }
    quint16 gain() const { return readField<quint16>(raw, 42); }
    void setGain(quint16 v) { writeField<quint16>(raw, 42, v); }
    // The total, of which postFirDelay() is a part, so a change here also shifts the pre-FIR delay
    // that the reader derives.
    quint16 delay() const { return readField<quint16>(raw, 44); }
    void setDelay(quint16 v) { writeField<quint16>(raw, 44, v); }
    quint16 impedance() const { return readField<quint16>(raw, 46); }
    void setImpedance(quint16 v) { writeField<quint16>(raw, 46, v); }
    quint16 maxV() const { return readField<quint16>(raw, 48); }
    void setMaxV(quint16 v) { writeField<quint16>(raw, 48, v); }
    quint16 maxW() const { return readField<quint16>(raw, 50); }
    void setMaxW(quint16 v) { writeField<quint16>(raw, 50, v); }
    quint16 extGain() const { return readField<quint16>(raw, 52); }
    void setExtGain(quint16 v) { writeField<quint16>(raw, 52, v); }
    quint16 tapCount() const { return readField<quint16>(raw, 54); }
    void setTapCount(quint16 v) { writeField<quint16>(raw, 54, v); }
    quint16 status() const { return readField<quint16>(raw, 56); }
    void setStatus(quint16 v) { writeField<quint16>(raw, 56, v); }
    quint8 inputType() const { return raw[58]; }
    void setInputType(quint8 v) { raw[58] = v; }

    bool statusBit(Status bit) const { return status() & bit; }
    // Not for LimiterTypeMask: switching that on would set all four type bits, which is position
    // 15.
    void setStatusBit(Status bit, bool on) { setStatus(on ? quint16(status() | bit) : quint16(status() & ~bit)); }
};

// Crossover-FIR record (16 bytes); entry 0 is the low cut-off, entry 1 the high.
struct tCrossoverFir
{
    static constexpr int Size = 16;

    enum Flag : quint8 {
        Active = 0x01,
        EqualizeMeasurement = 0x02,
        UseOptimizer = 0x04,
        LowPassOnly = 0x08,
        IrWindowing = 0x10,
    };

    uchar raw[Size];

    // The entry must be 0 or 1, which is left to the caller: the two frequencies take bytes 0 to
    // 3, and an entry of 2 would land on the characteristics at byte 4.
    quint16 frequency(int entry) const { return readField<quint16>(raw, 2 * entry); }
    void setFrequency(int entry, quint16 v) { writeField<quint16>(raw, 2 * entry, v); }
    // Characteristics take bytes 4 and 5, orders bytes 6 and 7, so here too an entry of 2 would
    // reach into the next pair.
    quint8 characteristic(int entry) const { return raw[4 + entry]; }
    void setCharacteristic(int entry, quint8 v) { raw[4 + entry] = v; }
    quint8 order(int entry) const { return raw[6 + entry]; }
    void setOrder(int entry, quint8 v) { raw[6 + entry] = v; }
    quint16 targetDelay() const { return readField<quint16>(raw, 8); }
    void setTargetDelay(quint16 v) { writeField<quint16>(raw, 8, v); }
    // Whole decibels.
    quint8 targetSpl() const { return raw[10]; }
    // One byte reaches 255; targetSplByte() in the writers rounds and clamps the value before it
    // arrives here.
    void setTargetSpl(quint8 v) { raw[10] = v; }
    quint8 smoothingOctFraction() const { return raw[11]; }
    void setSmoothingOctFraction(quint8 v) { raw[11] = v; }
    quint8 algorithmId() const { return raw[12]; }
    void setAlgorithmId(quint8 v) { raw[12] = v; }
    quint8 flags() const { return raw[13]; }
    // Replaces the whole flag byte, unlike setFlag(), which keeps the other bits.
    void setFlags(quint8 v) { raw[13] = v; }

    bool flag(Flag f) const { return raw[13] & f; }
    void setFlag(Flag f, bool on) { raw[13] = on ? quint8(raw[13] | f) : quint8(raw[13] & ~f); }
};

// Band peak limiter record (12 bytes).
struct tBandPeaklimiter
{
    static constexpr int Size = 12;

    enum Flag : quint8 {
        Active = 0x01,
        Lookahead = 0x02,
    };

    uchar raw[Size];

    // The EQ lies in a record of its own. BandPeaklimiterBlock::biquad() resolves this offset,
    // which therefore has to be set before the EQ is written.
    quint32 eqOffset() const { return readField<quint32>(raw, 0); }
    void setEqOffset(quint32 v) { writeField<quint32>(raw, 0, v); }
    quint16 attackRate() const { return readField<quint16>(raw, 4); }
    void setAttackRate(quint16 v) { writeField<quint16>(raw, 4, v); }
    quint16 releaseRate() const { return readField<quint16>(raw, 6); }
    void setReleaseRate(quint16 v) { writeField<quint16>(raw, 6, v); }
    quint16 powerThreshold() const { return readField<quint16>(raw, 8); }
    void setPowerThreshold(quint16 v) { writeField<quint16>(raw, 8, v); }
    // There is no setter for the whole byte; flags change one at a time through setFlag(), which
    // preserves the unnamed bits.
    quint8 flags() const { return raw[10]; }

    bool flag(Flag f) const { return raw[10] & f; }
    void setFlag(Flag f, bool on) { raw[10] = on ? quint8(raw[10] | f) : quint8(raw[10] & ~f); }
};

// Band RMS limiter record (12 bytes).
struct tBandRmslimiter
{
    static constexpr int Size = 12;

    enum Flag : quint8 {
        Active = 0x01,
    };

    uchar raw[Size];

    quint32 eqOffset() const { return readField<quint32>(raw, 0); }
    void setEqOffset(quint32 v) { writeField<quint32>(raw, 0, v); }
    // These bytes hold the attack rate in tBandPeaklimiter. The two records have the same size and
    // field positions, so mixing up the types would not show as a size error.
    quint16 timeConstant() const { return readField<quint16>(raw, 4); }
    void setTimeConstant(quint16 v) { writeField<quint16>(raw, 4, v); }
    quint16 releaseRate() const { return readField<quint16>(raw, 6); }
    void setReleaseRate(quint16 v) { writeField<quint16>(raw, 6, v); }
    quint16 powerThreshold() const { return readField<quint16>(raw, 8); }
    void setPowerThreshold(quint16 v) { writeField<quint16>(raw, 8, v); }
    quint8 flags() const { return raw[10]; }

    bool flag(Flag f) const { return raw[10] & f; }
    void setFlag(Flag f, bool on) { raw[10] = on ? quint8(raw[10] | f) : quint8(raw[10] & ~f); }
};

// Hardware-output record (4 bytes).
struct tHardwareOutput
{
    static constexpr int Size = 4;
    // "output-map" byte of a negative map ("none").
    static constexpr quint8 NoOutput = 255;

    uchar raw[Size];

    // Compare with NoOutput before using the byte as an output index, since 255 means that no
    // output is mapped.
    quint8 outputMap() const { return raw[0]; }
    void setOutputMap(quint8 v) { raw[0] = v; }
    bool phaseInversion() const { return raw[1] & 0x01; }
    // Only bit 0 of byte 1 carries the inversion; the other seven bits keep their content, and
    // bytes 2 and 3 are unnamed.
    void setPhaseInversion(bool on) { raw[1] = on ? quint8(raw[1] | 0x01) : quint8(raw[1] & ~0x01); }
};

// The preset name block: Latin-1 text and zero bytes.
constexpr int NameBlockSize = 24;

// Pointers to these structs go directly into the image bytes. A sizeof other than Size would
// disagree with the record length there, and a stricter alignment would make access at an
// arbitrary offset undefined.
static_assert(sizeof(tDevice) == tDevice::Size && alignof(tDevice) == 1, "tDevice must be packed");
static_assert(sizeof(tInput) == tInput::Size && alignof(tInput) == 1, "tInput must be packed");
static_assert(sizeof(tOutput) == tOutput::Size && alignof(tOutput) == 1, "tOutput must be packed");
static_assert(sizeof(tCrossoverFir) == tCrossoverFir::Size && alignof(tCrossoverFir) == 1,
              "tCrossoverFir must be packed");
static_assert(sizeof(tBandPeaklimiter) == tBandPeaklimiter::Size && alignof(tBandPeaklimiter) == 1,
              "tBandPeaklimiter must be packed");
static_assert(sizeof(tBandRmslimiter) == tBandRmslimiter::Size && alignof(tBandRmslimiter) == 1,
              "tBandRmslimiter must be packed");
static_assert(sizeof(tHardwareOutput) == tHardwareOutput::Size && alignof(tHardwareOutput) == 1,
              "tHardwareOutput must be packed");

} // namespace OrvBin
