#include "spkwriter.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>

using namespace ZevAlgo;

SpkWriter::SpkWriter(const std::string &path, const SamplingMetaData &sampling, int channelCount)
    : SpkWriter(std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::out | std::ios::trunc), sampling,
                channelCount)
{
}

SpkWriter::SpkWriter(std::shared_ptr<std::ostream> stream, const SamplingMetaData &sampling, int channelCount)
    : m_stream(std::move(stream))
    , m_sampling(sampling)
{
    writeHeader(channelCount);
}

void SpkWriter::writeHeader(int channelCount)
{
    // Fields other readers of the format expect; ours reads only count, rate
    // and channel count.
    std::array<char, 256> header{};
    qToLittleEndian<quint32>(quint32(m_sampling.pointCount), header.data());
    qToLittleEndian<double>(m_sampling.sampleRate, header.data() + 4);
    header[14] = char(channelCount & 0xff);
    header[16] = 1;
    header[27] = 1;
    header[28] = 1;
    qToLittleEndian<double>(1.0, header.data() + 31);
    qToLittleEndian<double>(100.0, header.data() + 135);
    qToLittleEndian<double>(100.0, header.data() + 143);
    qToLittleEndian<double>(1.0, header.data() + 151);
    m_stream->write(header.data(), std::streamsize(header.size()));
}

void SpkWriter::writeChannel(const std::vector<std::complex<float>> &values)
{
    const std::size_t count = std::size_t(std::max(0, m_sampling.pointCount));
    if (values.size() < count)
        throw std::out_of_range("SpkWriter::writeChannel: fewer values than the sampling's points");
    m_buffer.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_buffer[i] = values[i].real();
    qToLittleEndian<float>(m_buffer.data(), qsizetype(count), m_buffer.data());
    m_stream->write(reinterpret_cast<const char *>(m_buffer.data()), std::streamsize(4 * count));
    for (std::size_t i = 0; i < count; ++i)
        m_buffer[i] = values[i].imag();
    qToLittleEndian<float>(m_buffer.data(), qsizetype(count), m_buffer.data());
    m_stream->write(reinterpret_cast<const char *>(m_buffer.data()), std::streamsize(4 * count));
}

bool SpkWriter::flush()
{
    m_stream->flush();
    return m_stream->good();
}
