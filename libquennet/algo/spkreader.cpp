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
    in.ignore(2);
    const auto channels = BinaryInput::readValue<quint8>(in);
    in.seekg(headerSize);
    if (!in.good() || count > BinaryInput::maxPointCount)
        throw SpkReadError("Could not read spk header.");
    m_sampling = SamplingMetaData(rate, int(count), 0.0);
    m_channelCount = channels;
}

std::vector<std::complex<float>> SpkReader::readChannel()
{
    std::istream &in = *m_stream;
    const std::uint64_t count = std::uint64_t(m_sampling.pointCount);
    std::vector<float> real;
    std::vector<float> imaginary;
    if (!in.good() || !BinaryInput::readFloats(in, count, real) || !BinaryInput::readFloats(in, count, imaginary)
        || !in.good())
        throw SpkReadError("Could not read channel.");
    std::vector<std::complex<float>> values(count);
    for (std::uint64_t i = 0; i < count; ++i)
        values[i] = std::complex<float>(real[i], imaginary[i]);
    return values;
}
