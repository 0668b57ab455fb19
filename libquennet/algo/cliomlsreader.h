#ifndef CLIOMLSREADER_H
#define CLIOMLSREADER_H

#include "samplingmetadata.h"

#include <complex>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZevAlgo {

// A CLIO .mls file that cannot be read.
class ClioMlsReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads CLIO .mls measurements: size S and sampling rate in the header at
// 797, then from 956 the spectrum's N = S / 2 + 1 real and imaginary parts,
// each block set among blocks this reader skips.
class ClioMlsReader
{
public:
    // Opens the file and reads its header; throws ClioMlsReadError.
    explicit ClioMlsReader(const std::string &path);

    const SamplingMetaData &sampling() const { return m_sampling; }

    // The N values. Throws ClioMlsReadError("Failed to read CLIO MLS data.")
    // when the file holds less than the size announces.
    std::vector<std::complex<float>> readData();

private:
    std::ifstream m_stream;
    SamplingMetaData m_sampling;
    std::uint64_t m_pointCount = 0;
};

}

#endif // CLIOMLSREADER_H
