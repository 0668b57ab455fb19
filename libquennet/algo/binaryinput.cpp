#include "binaryinput.h"

#include <algorithm>
#include <limits>

namespace ZevAlgo {
namespace BinaryInput {

namespace {

// Floats per piece when the stream cannot tell how much it holds.
constexpr std::uint64_t pieceLength = 1 << 16;

void fromLittleEndian(float *values, std::uint64_t count)
{
    qFromLittleEndian<float>(values, qsizetype(count), values);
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
    in.clear();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || !in.good()) {
        in.clear();
        return -1;
    }
    return std::max<std::int64_t>(0, std::int64_t(end) - std::int64_t(here));
}

bool readFloats(std::istream &in, std::uint64_t count, std::vector<float> &values)
{
    values.clear();
    if (count > std::uint64_t(std::numeric_limits<std::streamsize>::max() / 4)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    const std::int64_t remaining = remainingBytes(in);
    if (remaining >= 0) {
        if (std::uint64_t(remaining) < 4 * count) {
            in.setstate(std::ios::failbit);
            return false;
        }
        values.resize(count);
        in.read(reinterpret_cast<char *>(values.data()), std::streamsize(4 * count));
        if (in.gcount() != std::streamsize(4 * count))
            return false;
        fromLittleEndian(values.data(), count);
        return true;
    }
    std::uint64_t done = 0;
    while (done < count) {
        const std::uint64_t piece = std::min(pieceLength, count - done);
        values.resize(done + piece);
        in.read(reinterpret_cast<char *>(values.data() + done), std::streamsize(4 * piece));
        if (in.gcount() != std::streamsize(4 * piece)) {
            values.clear();
            return false;
        }
        done += piece;
    }
    fromLittleEndian(values.data(), count);
    return true;
}

void skip(std::istream &in, std::int64_t bytes)
{
    in.seekg(bytes, std::ios::cur);
}

}
}
