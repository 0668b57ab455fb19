#pragma once

#include <QString>

class DevicePreset;
class TreeItem;
class TreeItemAddress;

// Order of the outputs of an ORV preset: [lower virtual outputs] [real
// outputs] [upper virtual outputs]. Virtual outputs (a "virtual" child that is
// true) take part in the design as LF (lower) and HF (upper) branches but
// drive no amplifier channel; the real outputs drive the channels in order.
// The counts also answer for presets that break the order.
namespace Orv {

int outputCount(const DevicePreset *preset);
// True when the output has no "virtual" child or it is false.
bool isRealOutputItem(const TreeItem *output);
bool isRealOutput(const DevicePreset *preset, int output);
int realOutputCount(const DevicePreset *preset);
// Virtual outputs before the first real one (all outputs when none is
// real); also the index of the first real output.
int lowerVirtualOutputCount(const DevicePreset *preset);
// Virtual outputs that come after some real output.
int upperVirtualOutputCount(const DevicePreset *preset);
// The last index of an output address minus the lower virtual outputs.
int amplifierChannel(const DevicePreset *preset, const TreeItemAddress &output);
// True when the description gives outputs an input type and output i's is Off.
bool isOutputInputOff(const DevicePreset *preset, int output);

// "Out 1", "Virtual LF 1", "Virtual HF 1" ...; empty for a missing output.
QString outputName(const DevicePreset *preset, int output);
// "1", "Virt LF 1" ...; "-?-" below 0, "???" past the last output.
QString shortOutputName(const DevicePreset *preset, int output);
// The name of input i's input type; empty when there is none.
QString inputName(const DevicePreset *preset, int input);
// inputName() for an address whose last tag is "input", else outputName().
QString channelName(const DevicePreset *preset, const TreeItemAddress &address);

// Structure changes. They do not check the description's output limits and
// run no value rule unless stated; callers follow up with
// reapplyOutputRules(), adaptToAvailableInputs() and realignOutputMap().

// A new default output before the first upper virtual output (or at the end).
// A new output of these three is not user controllable, and neither its IIRs
// nor its limiter are configurable.
void insertRealOutput(DevicePreset *preset);
// A virtual output at the end, through the output count and with rules.
void appendVirtualOutput(DevicePreset *preset);
// A virtual output in front of output 0.
void prependVirtualOutput(DevicePreset *preset);
// Removes the last real output; nothing without real outputs.
void removeLastRealOutput(DevicePreset *preset);
// Removes the last output, then reapplyOutputRules().
void removeLastOutput(DevicePreset *preset);
// Removes output 0, then reapplyOutputRules().
void removeFirstOutput(DevicePreset *preset);
// Turns virtual outputs real (or the last real ones virtual) and inserts
// outputs until there are n real outputs.
void setRealOutputCount(DevicePreset *preset, int n);
// Points the device output map (where the description has one) at the last
// outputs: output-map[i] = outputs - maps + i, at least -1.
void realignOutputMap(DevicePreset *preset);
// Runs the description's output rules again: output 0's input-type rules,
// or the output child-count rule where outputs have no input type.
void reapplyOutputRules(DevicePreset *preset);
// Moves every output's input type into the context's available inputs (the
// first one for a type that is not available), re-applies the output count,
// the crossover type and every lock. With no available inputs the input
// types are kept (still re-applied) and the result is false.
bool adaptToAvailableInputs(DevicePreset *preset);

} // namespace Orv
