#pragma once

#include "delaytime.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QVector>

class DevicePreset;
class QString;
class TreeItemAddress;

// Values of an ORV preset that follow from others: the device's inputs from
// the outputs' input types, the crossover locks from which outputs share an
// input type, an output's automatic pre-FIR delay from its crossover FIR,
// measurement and target delay, and the recommended ranges of the delays.
// Delays are in samples at 48000 Hz, target and measurement delays in ms.
namespace Orv {

// Speed of sound used for the measurement microphone distance, m/s.
constexpr double speedOfSound = 343.57;
// Sample rate of the preset delays, Hz.
constexpr double presetDelaySampleRate = 48000.0;

// The device's inputs become the single hardware inputs that the outputs'
// input types draw on, ascending, with `inputType` taken for the output at
// `address`. The count stays within the description's maximum (the lowest
// inputs are kept).
void updateDeviceInputs(DevicePreset *preset, const TreeItemAddress &address, int inputType);
// Rebuilds the crossover locks from the outputs' input types, with
// `inputType` taken for the output that `address` names.
void updateXoverLocksForInputType(DevicePreset *preset, const TreeItemAddress &address,
                                  int inputType);
// One crossover lock per pair of neighbouring outputs (in the order of the
// list) that share an input type other than Off; output-map[0] and [1] name
// the lower and the upper output. Existing lock items are reused by position.
void rebuildXoverLocks(DevicePreset *preset, const QList<int> &outputInputTypes);
// Number of crossover locks that the output input types need.
int sharedInputTypePairs(const QSet<int> &distinctTypes, const QList<int> &outputInputTypes);

// The automatic pre-FIR delay of output i: the target delay less the
// equalized measurement's delay and the crossover FIR's latency, never
// negative; (seconds, 20 degrees Celsius, 48000 Hz).
UnitConverters::DelayTime autoPreFirDelay(const DevicePreset *preset, int output);
// When output i's crossover FIR is active and its algorithm-id is 0 or 2:
// writes its pre-FIR delay (samples, with rules) from autoPreFirDelay().
void updatePreFirDelay(DevicePreset *preset, int output);

// Values of every address that the patterns select, each as int (0 when it
// does not convert).
QVector<int> intValues(const DevicePreset *preset, const QList<TreeItemAddress> &patterns);

// The ORV child-count rule: on a description whose outputs have no input
// type, a new output count pairs the outputs neighbour by neighbour first.
void setChildCountWithRules(DevicePreset *preset, const TreeItemAddress &parentAddress,
                            const QString &childTag, int n);
// The ORV recommended range (min, max) of the element at the address; the
// target delay and the pre- and post-FIR delays follow the other delays.
// min may come out above max.
QPair<double, double> recommendedRangeWithRules(const DevicePreset *preset,
                                                const TreeItemAddress &address);
// (min, max) of output i's target delay in ms; unlimited above without an
// equalized measurement on an active crossover FIR.
QPair<double, double> targetDelayRange(const DevicePreset *preset, int output);

} // namespace Orv
