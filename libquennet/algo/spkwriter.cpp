/*
 * Writes the header on construction, then appends each channel as a run of real parts and a run of
 * imaginary parts. Everything goes to one stream in call order, so the caller must make as many
 * writeChannel calls as the header announces. Failed writes leave their mark in the stream state,
 * which flush reports.
 */
#include "spkwriter.h"

#include <QtEndian>

#include <algorithm>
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
    // Offsets such as 4 and 31 are not aligned for a double; qToLittleEndian to a raw pointer
    // copies bytes and does not need alignment.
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
    // A negative point count becomes 0 rather than a huge size_t.
    const std::size_t count = std::size_t(std::max(0, m_sampling.pointCount));
    if (values.size() < count)
        throw std::out_of_range("SpkWriter::writeChannel: fewer values than the sampling's points");
    writeParts(values.data(), count, 0);
    writeParts(values.data(), count, 1);
}

void SpkWriter::writeParts(const std::complex<float> *values, std::size_t count, int part)
{
    if (count == 0)
        return;  // values may be null
    // In pieces small enough to stay in the cache, however long the curve.
    constexpr std::size_t pieceLength = 1 << 14;
    m_buffer.resize(std::min(count, pieceLength));
    // std::complex<float> is laid out as two floats, real part first.
    const float *parts = reinterpret_cast<const float *>(values) + part;
    // 40000 values go out as pieces of 16384, 16384 and 7232.
    for (std::size_t done = 0; done < count;) {
        const std::size_t length = std::min(pieceLength, count - done);
        // The stride of 2 picks one part of each value: floats 0, 2, 4 for part 0 and 1, 3, 5 for
        // part 1.
        for (std::size_t i = 0; i < length; ++i)
            m_buffer[i] = parts[2 * (done + i)];
        // Converts in place, source and destination being the same buffer; values stays untouched.
        qToLittleEndian<float>(m_buffer.data(), qsizetype(length), m_buffer.data());
        m_stream->write(reinterpret_cast<const char *>(m_buffer.data()), std::streamsize(4 * length));
        done += length;
    }
}

bool SpkWriter::flush()
{
    m_stream->flush();
    return m_stream->good();
}
