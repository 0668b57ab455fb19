#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QPair>
#include <QVariant>

class DevicePreset;

namespace Orv {

// A value that a set lock needs besides the equal values of its group.
using LockRequirement = QPair<TreeItemAddress, QVariant>;

// The lock elements, as address patterns, in the order the rules apply them:
// target delays, target SPLs, then the frequency, order and characteristic
// locks of every crossover lock ("xover-lock").
const QList<TreeItemAddress> &lockAddresses();

// The address patterns of the values that the lock element at `lockAddress`
// ties together. The first pattern of a crossover lock is the upper edge of
// its lower output, whose value a lock copies to the rest when switched on.
// A crossover lock whose "output-map" entries are missing, negative or not
// below the preset's output count ties nothing.
QList<TreeItemAddress> lockedAddresses(const TreeItemAddress &lockAddress,
                                       const DevicePreset *preset);

// What a set lock requires besides equal values: a crossover lock needs its
// upper output to filter both edges (low-pass-only off). Empty for other
// locks and for a crossover lock that ties nothing.
QList<LockRequirement> lockRequirements(const TreeItemAddress &lockAddress,
                                        const DevicePreset *preset);

} // namespace Orv
