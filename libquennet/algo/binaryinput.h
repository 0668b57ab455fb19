#ifndef BINARYINPUT_H
#define BINARYINPUT_H

#include <QtEndian>

#include <complex>
#include <cstdint>
#include <istream>
#include <vector>

// Little-endian reading for the measurement file readers. Files are outside
// input: every count is checked against what the stream holds before memory
// is taken for it.
namespace ZevAlgo {
namespace BinaryInput {

// The most points a measurement file may announce; more is refused unread.
constexpr std::uint64_t maxPointCount = 10000000;

// Bytes between the stream's position and its end; -1 when the stream cannot
// tell (not seekable) or is no longer good. Leaves position and state as they were.
std::int64_t remainingBytes(std::istream &in);

// A little-endian value at bytes, which holds at least sizeof(T).
template<typename T>
T valueAt(const char *bytes)
{
    return qFromLittleEndian<T>(bytes);
}

// Reads one little-endian value; 0 when the stream ends before it.
template<typename T>
T readValue(std::istream &in)
{
    char bytes[sizeof(T)] = {};
    in.read(bytes, sizeof(T));
    if (in.gcount() != std::streamsize(sizeof(T)))
        return T(0);
    return valueAt<T>(bytes);
}

// Reads count little-endian float32 values into values, which holds at least
// count. Returns false when the stream ends first.
bool readFloats(std::istream &in, std::uint64_t count, float *values);

// Reads a block of count little-endian float32 values into the real (part 0)
// or imaginary (part 1) parts of values, piece by piece; values grows as the
// data arrive, so a stream that cannot tell its size is never trusted with
// more memory than it delivers. Returns false when the stream ends first.
bool readComplexPart(std::istream &in, std::uint64_t count, int part, std::vector<std::complex<float>> &values);

// Moves the read position by bytes (>= 0); the caller has checked that they
// are there.
void skip(std::istream &in, std::int64_t bytes);

}
}

#endif // BINARYINPUT_H
