/*
 * Reads a stored spectrum whose real and imaginary parts lie in separate blocks. The constructor
 * takes size and rate from the header and stops at the data; readData walks the blocks strictly in
 * file order from there, so it too is meant to run once.
 */
#include "cliomlsreader.h"

#include "binaryinput.h"
#include "clioheader.h"

#include <cstdint>

namespace ZevAlgo {

namespace {

constexpr std::streamoff mlsHeaderStart = 797;
constexpr std::streamsize headerLength = 19;
constexpr std::streamsize mlsHeaderGap = 140;  // up to the data at 956

}

ClioMlsReader::ClioMlsReader(const std::string &path)
    : m_stream(path, std::ios::in | std::ios::binary)
    , m_sampling(-1.0, 8193, 0.0)
{
    if (!m_stream.is_open())
        throw ClioMlsReadError("Could not open " + path + ".");
    char header[headerLength] = {};
    m_stream.seekg(mlsHeaderStart);
    m_stream.read(header, headerLength);
    m_stream.ignore(mlsHeaderGap);
    const auto size = BinaryInput::valueAt<quint32>(header + 11);  // at 808
    // Only 16 bits wide here, so the rate cannot exceed 65535 Hz.
    const auto rate = BinaryInput::valueAt<quint16>(header + 15);  // at 812
    checkClioHeader<ClioMlsReadError>("Failed to read CLIO MLS header: ", rate, size, m_stream);
    // Kept uncapped in 64 bits, so that readData compares the announced count, not the bounded
    // one.
    m_pointCount = size / 2 + 1;
    // A size beyond the cap keeps a bounded point count here; readData refuses it.
    m_sampling = SamplingMetaData(rate, int(std::min<std::uint64_t>(m_pointCount, BinaryInput::maxPointCount + 1)));
    m_sampling.angularStep = rate * M_PI / double(size / 2);
}

std::vector<std::complex<float>> ClioMlsReader::readData()
{
    const std::uint64_t n = m_pointCount;
    // Layout from 956: 16 (N - 1) skipped, N real, 4 N - 8 skipped, N
    // imaginary, 4 N - 8 skipped; 32 (N - 1) bytes in all.
    const std::int64_t remaining = BinaryInput::remainingBytes(m_stream);
    // For S = 16, N is 9 and the blocks take 128 + 36 + 28 + 36 + 28 = 256 bytes, which is 32 * 8.
    // The header check ensures N >= 9, so no skip length is negative.
    if (n > BinaryInput::maxPointCount || remaining < std::int64_t(32 * (n - 1)))
        throw ClioMlsReadError("Failed to read CLIO MLS data.");
    std::vector<std::complex<float>> values;
    values.reserve(n);
    BinaryInput::skip(m_stream, std::int64_t(16 * (n - 1)));
    const bool realRead = BinaryInput::readComplexPart(m_stream, n, 0, values);
    BinaryInput::skip(m_stream, std::int64_t(4 * n - 8));
    const bool imaginaryRead = realRead && BinaryInput::readComplexPart(m_stream, n, 1, values);
    BinaryInput::skip(m_stream, std::int64_t(4 * n - 8));
    // The stream state also covers the skips, whose results are not tested singly.
    if (!imaginaryRead || m_stream.fail())
        throw ClioMlsReadError("Failed to read CLIO MLS data.");
    return values;
}

}
