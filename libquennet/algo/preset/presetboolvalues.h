#ifndef PRESETBOOLVALUES_H
#define PRESETBOOLVALUES_H

#include "treeitemaddress.h"

#include <QList>
#include <QVector>

class DevicePreset;

// The values of every item the patterns select (a negative index selects every
// child with that tag), in the order of DevicePreset::expandAddresses, as
// bools: a bool as stored, any other value by QVariant's conversion, false
// when it does not convert. Empty when nothing is selected.
QVector<bool> presetBoolValues(const DevicePreset *preset, const QList<TreeItemAddress> &patterns);

#endif // PRESETBOOLVALUES_H
