#ifndef SPKWRITER_H
#define SPKWRITER_H

#include "samplingmetadata.h"

#include <complex>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Writes .spk curve files (see SpkReader): the 256-byte header first, then one
// channel per writeChannel call.
class SpkWriter
{
public:
    // Opens path for binary writing, truncating it, and writes the header.
    SpkWriter(const std::string &path, const ZevAlgo::SamplingMetaData &sampling, int channelCount);
    // Writes the header to stream, for example into memory.
    SpkWriter(std::shared_ptr<std::ostream> stream, const ZevAlgo::SamplingMetaData &sampling, int channelCount);

    // Writes the first sampling.pointCount values as the next channel: real
    // parts, then imaginary parts. Fewer values throw std::out_of_range and
    // write nothing.
    void writeChannel(const std::vector<std::complex<float>> &values);

    // Flushes the stream; false when any write so far has failed (disk full,
    // path not writable). Writing itself reports nothing.
    bool flush();

private:
    void writeHeader(int channelCount);
    // Writes the real (part 0) or imaginary (part 1) parts of count values.
    void writeParts(const std::complex<float> *values, std::size_t count, int part);

    std::shared_ptr<std::ostream> m_stream;
    ZevAlgo::SamplingMetaData m_sampling;
    std::vector<float> m_buffer;  // one piece of parts in file order
};

#endif // SPKWRITER_H
