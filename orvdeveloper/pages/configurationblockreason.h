#pragma once

namespace Orv {

// Why a configuration page is covered by its overlay: the stored FIR filters
// of the working preset were computed by another version of the FIR
// algorithm than this program's (2), and would change if designed again.
enum ConfigurationBlockReason : int {
    NoBlock = 0,
    OlderAlgorithm = 1,
    NewerAlgorithm = 2,
    // Some outputs older, some newer (or mixed with the current version).
    DifferentAlgorithm = 3,
};

} // namespace Orv
