#pragma once

#include "presetissue.h"

#include <QList>

class DevicePreset;

namespace Orv {

// Repairs what it can of the issues that the ORV check reported for the
// preset, in list order and by kind: values outside their element range are
// clamped; inconsistencies, amplifier-structure issues and references to
// missing measurements are repaired where a repair is known; values outside
// their recommended range are left alone. Returns the repaired issues,
// unchanged and in input order.
//
// An issue whose tree items existed when the pass began but are gone by its
// turn (an earlier repair of the same pass changed the structure, e.g. fewer
// crossover locks) is skipped and not counted as repaired.
QList<PresetIssue> fixPresetIssues(DevicePreset *preset, const QList<PresetIssue> &issues);

} // namespace Orv
