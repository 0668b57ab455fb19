#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QVariant>

#include <functional>

class DevicePreset;

namespace Orv {

// /context[0]: the rule code appends the key of a context value to it, as in
// contextAddress().subAddress("available-inputs").
TreeItemAddress contextAddress();

// True at the first value of the patterns' items (DevicePreset::values order)
// for which the predicate holds; false when none does or nothing is selected.
bool anyValueMatches(const DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                     const std::function<bool(const QVariant &)> &predicate);

// Limiter types of an output ("limiter-type" value list positions).
enum LimiterType : int {
    LimiterSimple = 0,
    LimiterTwoBand = 1,
    LimiterCustom = 2,
    LimiterOff = 3,
};

// Switches the two band peak limiters and two band RMS limiters of the output
// at `outputAddress` (/device[0]/output[i]) to the layout of the limiter type.
// The band flags are written straight into the tree, without rules;
// "limiter-configurable" is written through the preset's rules when the output
// has it. An unknown type writes nothing. Throws ChildNotFoundError before
// writing anything when the output lacks one of the four bands.
void adaptPresetToLimiterType(DevicePreset *preset, const TreeItemAddress &outputAddress,
                              int limiterType);

} // namespace Orv
