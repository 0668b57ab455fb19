#ifndef MLSSAREADER_H
#define MLSSAREADER_H

#include "samplingmetadata.h"

#include <complex>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZevAlgo {

// An MLSSA .frq file that cannot be read.
class MlssaReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads MLSSA .frq frequency responses: a 12-byte header (tag -17186,
// float32 frequency step, int32 point count) and N float32 pairs in
// thousandths.
class MlssaReader
{
public:
    // Opens the file and reads its header; throws MlssaReadError.
    explicit MlssaReader(const std::string &path);

    const SamplingMetaData &sampling() const { return m_sampling; }

    // The N values, scaled by 0.001. Throws MlssaReadError("Failed to read
    // MLSSA FRQ data.") when the file holds fewer.
    std::vector<std::complex<float>> readData();

private:
    std::ifstream m_stream;
    SamplingMetaData m_sampling;
};

}

#endif // MLSSAREADER_H
