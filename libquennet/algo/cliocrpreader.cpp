/*
 * Turns a stored impulse response into a half spectrum. The constructor decodes and checks the
 * header and leaves the stream at the first sample; readData then reads on from there, multiplies
 * the samples by the window and transforms them. Nothing seeks back, so readData is meant to run
 * once per reader.
 */
#include "cliocrpreader.h"

#include "binaryinput.h"
#include "clioheader.h"
#include "realfft.h"

#include <algorithm>
#include <cmath>

namespace ZevAlgo {

namespace {

constexpr std::streamoff crpHeaderStart = 824;
constexpr std::streamsize crpHeaderGap = 263;  // up to the samples at 1110

std::string readError(const std::string &reason)
{
    return "Failed to read CLIO CRP: " + reason;
}

}

ClioCrpReader::ClioCrpReader(const std::string &path)
    : m_stream(path, std::ios::in | std::ios::binary)
{
    if (!m_stream.is_open())
        throw ClioCrpReadError("Could not open " + path + ".");
    m_stream.seekg(crpHeaderStart);
    m_stream.read(m_header.data(), std::streamsize(m_header.size()));
    m_stream.ignore(crpHeaderGap);
    m_size = BinaryInput::valueAt<quint32>(m_header.data() + 4);  // at 828
    m_rate = BinaryInput::valueAt<quint32>(m_header.data() + 8);  // at 832
    // The header array starts zeroed, so a file too short to hold the fields is rejected by its
    // rate or size before the stream state is looked at.
    checkClioHeader<ClioCrpReadError>("Failed to read CLIO CRP header: ", m_rate, m_size, m_stream);
}

SamplingMetaData ClioCrpReader::frequencyGrid() const
{
    const std::uint32_t half = m_size / 2;
    // A size beyond the cap keeps a bounded point count here; readData refuses it.
    SamplingMetaData grid(m_rate, int(std::min<std::uint64_t>(half + 1ull, BinaryInput::maxPointCount + 1)), 0.0);
    // Taken from the uncapped half, so the last bin lies at half the rate: S = 16 at 48000 Hz
    // gives 8 steps of 3000 Hz.
    grid.angularStep = m_rate * M_PI / double(half);
    return grid;
}

std::vector<std::complex<float>> ClioCrpReader::readData()
{
    // Tested before the allocation, so a damaged size cannot request huge memory; the 64-bit
    // factor keeps 4 * m_size from wrapping.
    if (m_size > BinaryInput::maxPointCount || BinaryInput::remainingBytes(m_stream) < std::int64_t(4) * m_size)
        throw ClioCrpReadError("Failed to read CLIO CRP data.");
    std::vector<float> samples(m_size);
    if (!BinaryInput::readFloats(m_stream, m_size, samples.data()))
        throw ClioCrpReadError("Failed to read CLIO CRP data.");
    const std::uint32_t start = BinaryInput::valueAt<quint32>(m_header.data() + 13);  // at 837
    const std::uint32_t end = BinaryInput::valueAt<quint32>(m_header.data() + 17);    // at 841
    const int mode = quint8(m_header[22]);                                            // at 846
    const std::vector<float> window = crpWindow(samples, start, end, mode);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] *= window[i];
    const std::uint32_t bins = m_size / 2 + 1;
    std::vector<std::complex<float>> spectrum(bins);
    RealFft(int(bins)).forward(samples.data(), spectrum.data());
    return spectrum;
}

std::vector<float> ClioCrpReader::crpWindow(const std::vector<float> &samples, std::uint32_t start,
                                            std::uint32_t end, int mode)
{
    const std::size_t size = samples.size();
    if (end > size)
        throw ClioCrpReadError(readError("window end " + std::to_string(end) + " lies beyond the "
                                         + std::to_string(size) + " samples"));
    // With end already within the samples, this bounds start too, so the fill below stays inside
    // the vector.
    if (start > end)
        throw ClioCrpReadError(readError("window start " + std::to_string(start) + " lies after window end "
                                         + std::to_string(end)));
    std::vector<float> window(size, 0.0f);
    std::fill(window.begin() + start, window.begin() + end, 1.0f);
    if (mode == 0)
        return window;
    if (mode != 1)
        throw ClioCrpReadError(readError(std::to_string(mode) + " is not supported"));

    // The first of equal maxima counts.
    const std::int64_t peak = std::max_element(samples.begin(), samples.end()) - samples.begin();
    if (peak < std::int64_t(start) || peak > std::int64_t(end))
        throw ClioCrpReadError("Auto HalfHann: Maximum outside window");
    // sin^2 from the peak (about 1 just after it) down to 0 at end - 1.
    const std::int64_t f = 2 * peak - std::int64_t(end);
    const std::int64_t g = 2 * std::int64_t(end) - 2 * peak - 1;
    // With peak 2 and end 6, f is -2 and g is 7: k = 3, 4, 5 give about 0.61, 0.19 and 0. A peak
    // at end - 1 or end leaves nothing to fade.
    for (std::int64_t k = peak + 1; k < std::int64_t(end); ++k) {
        const float argument = float(M_PI * double(k - f) / double(g));
        const float s = std::sin(argument);
        window[std::size_t(k)] = s * s;
    }
    return window;
}

}
