#ifndef SPKREADER_H
#define SPKREADER_H

#include "samplingmetadata.h"

#include <complex>
#include <istream>
#include <memory>
#include <stdexcept>
#include <vector>

// A .spk curve that cannot be read.
class SpkReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the system's own .spk curve files: a 256-byte header (point count,
// sample rate, channel count) and per channel N float32 real parts followed by
// N float32 imaginary parts, little-endian.
class SpkReader
{
public:
    // Reads the header. Throws SpkReadError("Could not read spk header.") for
    // a short header or more than 10,000,000 points.
    explicit SpkReader(std::unique_ptr<std::istream> stream);

    const ZevAlgo::SamplingMetaData &sampling() const { return m_sampling; }
    int channelCount() const { return m_channelCount; }

    // The next channel's N values; call once per channel, in order. Throws
    // SpkReadError("Could not read channel.") when the data are not all there.
    std::vector<std::complex<float>> readChannel();

private:
    std::unique_ptr<std::istream> m_stream;
    ZevAlgo::SamplingMetaData m_sampling;
    int m_channelCount = 0;
};

#endif // SPKREADER_H
