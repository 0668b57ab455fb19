#include "mlssareader.h"

#include "binaryinput.h"

#include <cmath>
#include <cstdint>

namespace ZevAlgo {

namespace {

constexpr qint32 identificationTag = -17186;

}

MlssaReader::MlssaReader(const std::string &path)
    : m_stream(path, std::ios::in | std::ios::binary)
    , m_sampling(-1.0, 8193, 0.0)
{
    if (!m_stream.is_open())
        throw MlssaReadError("Could not open " + path + ".");
    const auto tag = BinaryInput::readValue<qint32>(m_stream);
    const auto step = BinaryInput::readValue<float>(m_stream);
    const auto count = BinaryInput::readValue<qint32>(m_stream);
    if (tag != identificationTag)
        throw MlssaReadError("Wrong IdentificationTag.");
    // Written so that a NaN step is refused as well.
    if (!(step > 0.0f) || !std::isfinite(step) || count <= 0)
        throw MlssaReadError("Failed to read MLSSA FRQ header.");
    // (2000 N - 2000) d: the product in 64 bits so that large counts do not
    // overflow, then multiplied in float as the format's files expect.
    const std::int64_t scaledIntervals = 2000 * std::int64_t(count) - 2000;
    const float rate = float(scaledIntervals) * step;
    m_sampling = SamplingMetaData(double(rate), count, 0.0);
}

std::vector<std::complex<float>> MlssaReader::readData()
{
    const std::uint64_t count = std::uint64_t(m_sampling.pointCount);
    if (count > BinaryInput::maxPointCount || BinaryInput::remainingBytes(m_stream) < std::int64_t(8 * count))
        throw MlssaReadError("Failed to read MLSSA FRQ data.");
    std::vector<std::complex<float>> values(count);
    // The file holds (real, imaginary) pairs, as std::complex<float> does.
    if (!BinaryInput::readFloats(m_stream, 2 * count, reinterpret_cast<float *>(values.data())))
        throw MlssaReadError("Failed to read MLSSA FRQ data.");
    const float scale = 0.001f;
    for (std::complex<float> &v : values)
        v = std::complex<float>(v.real() * scale, v.imag() * scale);
    return values;
}

}
