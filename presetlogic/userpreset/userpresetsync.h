#pragma once

#include "presetposition.h"

#include <QString>
#include <QVector>

class DevicePreset;
class TreeItemAddress;

// Keeping a user preset in step with its base preset. The designer releases
// parts of a base preset to the end user with "is-special" (input and output
// EQs, output filters, outputs) and "limiter-configurable" (outputs); the user
// preset holds exactly those parts:
// - user input i and output j stand for the base preset's input i and output j;
// - user EQ k of a channel stands for the k-th special EQ of the base channel,
//   user filter k of an output for the k-th special filter;
// - a user output's "peaklimiter" and "rmslimiter" stand for the first
//   "band-peaklimiter" and "band-rmslimiter" of the base output, its
//   "impedance", "extgain" and "maxw" for the same elements; all five exist
//   only for limiter-configurable outputs;
// - a user output's "active" tells whether the base output is special;
// - user stereo link k joins inputs k and k + 1.
// Functions that copy values expect presets shaped alike (see
// adaptStructureToBasePreset); an element missing on either side raises
// ChildNotFoundError.
namespace Orv {

// Shapes the user preset after the base preset (counts of inputs, stereo
// links, outputs, EQs, filters, limiters and amplifier values, and each
// output's "active"). Other values do not change.
void adaptStructureToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset);

// Writes the user's values into the base preset: gains, mutes, delays,
// polarities and stereo links through the base preset's rules, EQs, filters,
// limiters and amplifier values straight into its tree.
void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset);

// Gives the user preset the released values of `defaults`, a full preset
// shaped like the base preset.
void restoreDefaultValues(DevicePreset *userPreset, const DevicePreset *defaults);

// Records the base preset's name and its index among the device's stored
// presets.
void setPresetReference(DevicePreset *userPreset, const QString &name, int presetIndex);
// The position of the base preset on the device (flag always false).
PresetPosition basePresetReference(const DevicePreset *userPreset);

// True when stereo link i is set and inputs i and i + 1 differ in mute, gain,
// delay or a shared EQ, or the input with more EQs has an active one beyond
// the other's.
bool linkedInputsDiffer(const DevicePreset *preset, int input);
// Copies mute, gain, delay and the shared EQs from one input to another and
// switches off every EQ beyond the shorter list. No rules run.
void copyInputSettings(DevicePreset *preset, int sourceInput, int targetInput);

// Gives the user EQ at the address the values of the base EQ it stands for.
// An EQ beyond the base channel's special EQs is left unchanged.
void resetEqToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset,
                         const TreeItemAddress &eqAddress);

// The EQ slots of its channel in which the device realises the user filter:
// the channel's user EQs come first, then (max-order + 1) / 2 slots per
// special filter of the base preset. Empty without a base preset in the user
// preset's context, or when the filter has no special base filter.
QVector<int> filterEqSlots(const DevicePreset *userPreset, const TreeItemAddress &filterAddress);

} // namespace Orv
