/*
 * Decodes little-endian floats from a stream and measures what the stream still holds. Both bulk
 * readers go through readPiece, which reads raw bytes into the destination and converts them
 * there. readComplexPart fills one part per call and leaves the other alone, so two calls on one
 * vector build complete values.
 */
#include "binaryinput.h"

#include <algorithm>
#include <limits>

namespace ZevAlgo {
namespace BinaryInput {

namespace {

// Floats per piece: small enough to stay in the cache.
constexpr std::uint64_t pieceLength = 1 << 14;

bool readPiece(std::istream &in, std::uint64_t count, float *values)
{
    const std::streamsize bytes = std::streamsize(4 * count);
    in.read(reinterpret_cast<char *>(values), bytes);
    if (in.gcount() != bytes)
        return false;
    qFromLittleEndian<float>(values, qsizetype(count), values);
    return true;
}

}

std::int64_t remainingBytes(std::istream &in)
{
    if (!in.good())
        return -1;
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) {
        in.clear();
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.good() ? in.tellg() : std::istream::pos_type(-1);
    // Seeking to the end may have set failbit, which would make the seek back fail too.
    in.clear();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in.good()) {
        in.clear();
        return -1;
    }
    return std::max<std::int64_t>(0, std::int64_t(end) - std::int64_t(here));
}

bool readFloats(std::istream &in, std::uint64_t count, float *values)
{
    // Keeps the byte count, 4 * count, within std::streamsize.
    if (count > std::uint64_t(std::numeric_limits<std::streamsize>::max() / 4)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    return readPiece(in, count, values);
}

bool readComplexPart(std::istream &in, std::uint64_t count, int part, std::vector<std::complex<float>> &values)
{
    // A count of 20000 arrives as pieces of 16384 and 3616 floats.
    std::vector<float> piece(std::min(count, pieceLength));
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t length = std::min(pieceLength, count - done);
        if (!readPiece(in, length, piece.data()))
            return false;
        // Grows only, so a second call for the other part keeps what the first one stored.
        if (values.size() < done + length)
            values.resize(done + length);
        // std::complex<float> is laid out as two floats, real part first.
        float *parts = reinterpret_cast<float *>(values.data() + done) + part;
        for (std::uint64_t i = 0; i < length; ++i)
            parts[2 * i] = piece[i];
        done += length;
    }
    return true;
}

void skip(std::istream &in, std::int64_t bytes)
{
    in.seekg(bytes, std::ios::cur);
}

}
}
