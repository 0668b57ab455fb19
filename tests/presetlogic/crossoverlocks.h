#pragma once

// Crossover locks written into a preset of the built-in ":/config"
// description, for the tests of the lock model and the crossover targets.
#include "devicepreset.h"
#include "treeitemaddress.h"

#include <QVector>

struct CrossoverLock
{
    int lower;
    int upper;
    bool overlapActive;
    double ratio;
};

using CrossoverLocks = QVector<CrossoverLock>;

inline void writeCrossoverLocks(DevicePreset *preset, const CrossoverLocks &locks)
{
    preset->setChildCount(deviceAddress(), QStringLiteral("xover-lock"), locks.size());
    for (int k = 0; k < locks.size(); ++k) {
        const TreeItemAddress lock{deviceAddress(), "xover-lock", k};
        preset->setValues({TreeItemAddress{lock, "output-map", 0}}, locks.at(k).lower);
        preset->setValues({TreeItemAddress{lock, "output-map", 1}}, locks.at(k).upper);
        preset->setValues({TreeItemAddress{lock, "overlap-active"}}, locks.at(k).overlapActive);
        preset->setValues({TreeItemAddress{lock, "overlap-ratio"}}, locks.at(k).ratio);
    }
}
