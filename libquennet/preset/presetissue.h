#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QMetaType>

// One finding of a preset check: its kind and the addresses it concerns.
struct PresetIssue
{
    enum Kind {
        HardRangeViolation = 0,
        Inconsistency = 1,
        DeviceCharacteristicInconsistency = 2,
        RecommendedRangeViolation = 3,
        UnresolvedRef = 4,
    };

    int kind = HardRangeViolation;
    QList<TreeItemAddress> addresses;

    bool operator==(const PresetIssue &other) const
    {
        return kind == other.kind && addresses == other.addresses;
    }
    bool operator!=(const PresetIssue &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(PresetIssue)
