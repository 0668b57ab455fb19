#pragma once

class AmplifierCharacteristic;
class DevicePreset;
class TreeItemAddress;

namespace Orv {

// 0 dBu in volts as the amplifier data use it.
constexpr double amplifierDbuReferenceVolts = 0.7746;

// The amplifier characteristic of the preset's context
// (/context[0]/amplifier-characteristic[0]); none without one.
const AmplifierCharacteristic *amplifierCharacteristic(const DevicePreset *preset);

// Maximum output level of an output in dBu: from its "maxv" (V) when it has
// one, else the amplifier's level of the output's amplifier channel. Without
// an amplifier characteristic the voltage factor counts as 1 and the
// amplifier level as 0 dBu.
double maxOutputLevelDbu(const DevicePreset *preset, const TreeItemAddress &output);

// Writes the output's "maxv" (V, with rules) for a level in dBu; the inverse
// of the "maxv" case of maxOutputLevelDbu().
void setMaxOutputLevelDbu(DevicePreset *preset, const TreeItemAddress &output, double levelDbu);

// System gain of an output in dB: its "extgain" minus the amplifier's digital
// reference level plus its maximum output level.
double outputSystemGain(const DevicePreset *preset, const TreeItemAddress &output);

} // namespace Orv
