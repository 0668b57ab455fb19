#pragma once

#include <QList>
#include <QVariant>

class DevicePreset;
class TreeItemAddress;

// The value rules of ORV presets, run by every DevicePreset::setValue on an
// ORV preset. A write may adapt whole groups of elements (crossover type,
// limiter type, input types), keep locked values equal, round taps and
// delays to even sample counts, recompute derived values (pre-FIR delays,
// the delay sum, filter order limits) and reset the crossover-fir
// algorithm-id marker (2) of the outputs whose crossover settings changed.
// Nested writes "with rules" run this whole function again before the
// caller goes on, so the steps' order is the order of the change signals.
namespace Orv {

// The whole rule set for one write; true when the written element or an
// element that a set lock ties to it changed. Rule writes that follow
// (markers, derived values) do not enter the result.
bool setValueWithRules(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value);

// The element-level write: a crossover or filter characteristic first
// limits its order (Bessel at most 10, Linkwitz-Riley even), odd "taps" and
// "delay" values are raised to even, then the value is stored without
// further rules. True when the stored value changed.
bool writeValueWithRules(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value);
// writeValueWithRules() for every address that the patterns select.
bool writeValuesWithRules(DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                          const QVariant &value);

// Lock propagation of one lock for a write of `value` at `written`: a lock
// being switched on writes its requirements and copies the group's first
// value to the whole group; a write into the group of a set lock goes to the
// whole group. True when a tied value changed.
bool applyLock(DevicePreset *preset, const TreeItemAddress &written, const TreeItemAddress &lock,
               const QVariant &value);

// Switches off (without rules) every set lock whose group is not equal or
// whose requirements are unmet.
void releaseBrokenLocks(DevicePreset *preset);

// Adapts every output to a crossover type (0 Off, 1 and 2 FIR without and
// with speaker compensation, 3 IIR; others change nothing).
void adaptToCrossoverType(DevicePreset *preset, int crossoverType);

} // namespace Orv
