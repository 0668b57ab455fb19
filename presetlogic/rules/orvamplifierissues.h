#pragma once

#include "presetissue.h"

#include <QList>

class DevicePreset;

// The checks that compare an ORV preset with its surroundings: the input
// types with each other and with the device's available inputs, and the
// hardware outputs, output count and amplifier values with the amplifier
// characteristic of the preset's context. Both only read the preset.
namespace Orv {

// Inconsistency issues, in this order: every output input type that the
// device does not offer ([available inputs, the output's inputtype]); every
// input whose type an earlier input already has ([the input]); every input
// type that no output uses ([the first such input's inputtype]); every single
// input that an output draws on but no input provides ([the inputtype of the
// first output that takes it]). Within the last two groups the input types
// go in ascending order.
QList<PresetIssue> findInputTypeIssues(const DevicePreset *preset);

// Hardware outputs, real-output count and per-channel impedance, maxw,
// extgain and maxv against the context's amplifier characteristic; every
// issue names /context[0]/amplifier-characteristic[0] first. Nothing without
// a characteristic.
QList<PresetIssue> findAmplifierIssues(const DevicePreset *preset);

} // namespace Orv
