/*
 * Parses the header on construction, then reads one channel per call from wherever the stream
 * stands, so the stream position decides which channel comes next.
 */
#include "spkreader.h"

#include "binaryinput.h"

#include <cstdint>

using namespace ZevAlgo;

namespace {

constexpr std::streamoff headerSize = 256;

}

SpkReader::SpkReader(std::unique_ptr<std::istream> stream)
    : m_stream(std::move(stream))
    , m_sampling(-1.0, 8193, 0.0)
{
    std::istream &in = *m_stream;
    const auto count = BinaryInput::readValue<quint32>(in);
    const auto rate = BinaryInput::readValue<double>(in);
    // Count and rate fill bytes 0 to 11; skipping 12 and 13 leads to the channel count at 14.
    in.ignore(2);
    const auto channels = BinaryInput::readValue<quint8>(in);
    in.seekg(headerSize);
    // The limit is tested before count is narrowed to int.
    if (!in.good() || count > BinaryInput::maxPointCount)
        throw SpkReadError("Could not read spk header.");
    m_sampling = SamplingMetaData(rate, int(count), 0.0);
    m_channelCount = channels;
}

std::vector<std::complex<float>> SpkReader::readChannel()
{
    std::istream &in = *m_stream;
    const std::uint64_t count = std::uint64_t(m_sampling.pointCount);
    const std::int64_t remaining = BinaryInput::remainingBytes(in);
    // Each point takes 8 bytes, two floats. A negative remaining skips this test and the reserve,
    // leaving a shortage to the reads below.
    if (!in.good() || (remaining >= 0 && std::uint64_t(remaining) < 8 * count)) {
        in.setstate(std::ios::failbit);
        throw SpkReadError("Could not read channel.");
    }
    std::vector<std::complex<float>> values;
    if (remaining >= 0)
        values.reserve(count);
    if (!BinaryInput::readComplexPart(in, count, 0, values) || !BinaryInput::readComplexPart(in, count, 1, values)
        || !in.good())
        throw SpkReadError("Could not read channel.");
    return values;
}
