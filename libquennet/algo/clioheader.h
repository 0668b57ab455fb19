#ifndef CLIOHEADER_H
#define CLIOHEADER_H

#include <cstdint>
#include <istream>
#include <string>

namespace ZevAlgo {

// The header checks both CLIO formats share, in their order: rate, size,
// stream state. prefix names the format ("Failed to read CLIO MLS header: ").
template<typename Error>
void checkClioHeader(const std::string &prefix, std::uint32_t rate, std::uint32_t size, const std::istream &stream)
{
    constexpr std::uint32_t minimumRate = 32000;
    if (rate < minimumRate)
        throw Error(prefix + std::to_string(rate) + " is not a valid sampling rate");
    if (size < 16 || size % 2 != 0)
        throw Error(prefix + std::to_string(size) + " is not a valid size");
    if (stream.fail())
        throw Error(prefix + "file readstate = " + std::to_string(int(stream.rdstate())));
}

}

#endif // CLIOHEADER_H
