#ifndef CLIOCRPREADER_H
#define CLIOCRPREADER_H

#include "samplingmetadata.h"

#include <array>
#include <complex>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZevAlgo {

// A CLIO Pocket .crp file that cannot be read.
class ClioCrpReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads CLIO Pocket .crp impulse responses: size S, sampling rate, window
// start and end and window mode in the header at 824, S float32 samples from
// 1110. The impulse is windowed and transformed into S / 2 + 1 bins.
class ClioCrpReader
{
public:
    // Opens the file and reads its header; throws ClioCrpReadError.
    explicit ClioCrpReader(const std::string &path);

    // The sampling of the transformed data: the file's rate, S / 2 + 1 bins.
    SamplingMetaData frequencyGrid() const;

    // The spectrum of the windowed impulse. Throws ClioCrpReadError for
    // missing samples, a window outside them, a peak outside the window
    // (automatic half-Hann) or an unknown window mode.
    std::vector<std::complex<float>> readData();

    // The window of mode (0 rectangle, 1 automatic half-Hann) from start
    // (first sample inside) to end (first sample after it) over samples:
    // zero outside, one inside, and for mode 1 a falling half Hann from the
    // largest sample to end. Throws ClioCrpReadError as readData does.
    static std::vector<float> crpWindow(const std::vector<float> &samples, std::uint32_t start, std::uint32_t end,
                                        int mode);

private:
    std::ifstream m_stream;
    std::array<char, 23> m_header{};
    std::uint32_t m_size = 0;
    std::uint32_t m_rate = 0;
};

}

#endif // CLIOCRPREADER_H
