#pragma once

#include <QList>
#include <QSet>
#include <QVariant>

class DevicePreset;
class TreeItemAddress;

namespace Orv {

// The single hardware inputs that an input type (Orv::HardwareInput) draws
// on: two for a sum type, none for Off, the type itself otherwise.
QSet<int> sourceInputs(int inputType);

// The input types that can feed an output together with `inputType`: the
// type itself and, for a single input of the User, Analog, AES and first two
// Ultimo pairs, the sum type of its pair.
QSet<int> compatibleInputTypes(int inputType);

// Whether output B's input type is compatible with output A's. False when
// either output is missing; true when output A has no input type.
bool haveCompatibleInputTypes(const DevicePreset *preset, const TreeItemAddress &outputA,
                              const TreeItemAddress &outputB);

// The union of sourceInputs() over input-type values (each read as int).
QSet<int> usedSourceInputs(const QVariantList &inputTypes);

} // namespace Orv
