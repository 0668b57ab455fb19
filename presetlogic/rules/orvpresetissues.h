#pragma once

#include "presetissue.h"
#include "treeitemaddress.h"

#include <QList>

class DevicePreset;

// The whole-preset check of ORV presets and the recommended ranges that move
// with a changed value. Checks only read the preset. A child that a check
// reaches directly (an output's crossover-fir, the band limiters of a Simple
// limiter, a lock's output-map pair, a filter's order values, the device's
// delay and SPL locks) must exist: a missing one raises ChildNotFoundError to
// the caller. Presets built from the ORV descriptions always have them.
namespace Orv {

// The base check's issues (values that their descriptions do not allow),
// then, in this order: the crossover type, per output the limiter type,
// measurement reference, delay sum, special flags and filter orders, the
// input types, the output maps, the crossover-lock pairs, the set locks, the
// target delays against their recommended ranges, and the amplifier.
QList<PresetIssue> findPresetIssues(const DevicePreset *preset);

// Address patterns whose recommended range follows the value at `changed`.
QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed);

// /device[0]/output[-1]/crossover-fir[0]/target-delay[0].
const QList<TreeItemAddress> &targetDelayAddresses();

// Every output fits the device's crossover type (logs and fails for an
// unknown type).
bool checkXoverConsistency(const DevicePreset *preset);
// The band limiters of output `output` fit its limiter type (logs and fails
// for an unknown type).
bool checkLimiterConsistency(const DevicePreset *preset, int output);
// A special filter's order does not exceed its max-order; true where the
// description has no max-order for the filter.
bool checkFilterOrderConsistency(const DevicePreset *preset, const TreeItemAddress &filter);
// Every eq and filter of the output is special exactly when the output's
// iirs-configurable (false when missing) is set.
bool checkIirsConsistency(const DevicePreset *preset, const TreeItemAddress &output);

} // namespace Orv
