#pragma once

#include <QList>

class DevicePreset;
class TreeItemAddress;

namespace Orv {

// Replaces the items of `target` that the patterns select by copies of the
// items they select in `source` (whole subtrees, appended after the other
// children of their parents). No value rule runs. Both presets must share
// description and structure: a missing target parent throws
// ChildNotFoundError. Copying a preset onto itself changes nothing.
void copyItems(const DevicePreset *source, DevicePreset *target,
               const QList<TreeItemAddress> &patterns);

// Writes every value that the patterns select in `source` to the same
// address of `target` with the target's value rules.
void copyValues(const DevicePreset *source, DevicePreset *target,
                const QList<TreeItemAddress> &patterns);

} // namespace Orv
