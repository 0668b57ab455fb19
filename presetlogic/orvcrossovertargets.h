#pragma once

#include "channelcrossovertarget.h"
#include "treeitemaddress.h"

class DevicePreset;

namespace Orv {

// Sides of an output in a crossover lock: its output-map[0] names the lower
// output, output-map[1] the upper one.
enum XoverLockSide : bool {
    UpperOutputOfLock = false,
    LowerOutputOfLock = true,
};

// The first crossover lock (/device[0]/xover-lock[k]) in which output
// `output` is the upper output (side false) or the lower output (side
// true); the empty address when there is none.
TreeItemAddress xoverLockForOutput(const DevicePreset *preset, int output, bool side);

// The crossover-fir item of the lock's other output, seen from `side`: for
// side true (the asking output is the lower one) the upper output's, for
// side false the lower output's: /device[0]/output[n]/crossover-fir[0].
TreeItemAddress lockSideCrossoverFir(const DevicePreset *preset, const TreeItemAddress &lock, bool side);

// The crossover target of the output's FIR design: its own crossover-fir
// item, with the lower neighbour (overlap ratio r of their lock) and the
// upper neighbour (1 - r of theirs) where the lock's overlap compensation is
// on. Throws ChildNotFoundError when the output does not exist.
ZevAlgo::ChannelCrossoverTarget crossoverTargetForOutput(const DevicePreset *preset, int output);

} // namespace Orv
