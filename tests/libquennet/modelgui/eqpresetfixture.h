#pragma once

#include "builtinresources.h"
#include "devicepreset.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QStringList>
#include <QtTest>

#include <memory>

// The description of the EQ and filter table tests: the built-in ":/config"
// (inputs with 0 to 20 "eq" bands, outputs with 0 to 3 crossover "filter"
// items, the device descriptions' value lists, ranges, units and transform
// factors). Unlike the plain description it refuses a number outside its
// element's range, as the device rules do, so that refusals can be seen.
class EqTestDescription : public PresetDescription
{
public:
    EqTestDescription()
    {
        initBuiltinDescriptions();
        QString error;
        if (!readFile(QStringLiteral(":/config"), &error))
            qFatal("cannot read :/config: %s", qPrintable(error));
    }

    bool setValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        const TreeItemDescription *d = preset->item(address)->description();
        if ((d->type() == QMetaType::Int || d->type() == QMetaType::Double) && !d->hasValueList()) {
            bool ok = false;
            const double x = value.toDouble(&ok);
            if (!ok || x < d->min() || x > d->max())
                return false;
        }
        return PresetDescription::setValue(preset, address, value);
    }
};

// One EQ band's values, by column of the EQ table.
struct Band
{
    bool active;
    int type; // position in "eqtype"
    double frequency;
    double gain;
    double quality;
};

inline const QStringList &eqTypeNames()
{
    static const QStringList names{
        QStringLiteral("Low Pass 6"),   QStringLiteral("Low Pass 12"),   QStringLiteral("High Pass 6"),
        QStringLiteral("High Pass 12"), QStringLiteral("Bell"),          QStringLiteral("Low Shelf 6"),
        QStringLiteral("Low Shelf 12"), QStringLiteral("High Shelf 6"),  QStringLiteral("High Shelf 12"),
        QStringLiteral("Allpass 6"),    QStringLiteral("Allpass 12")};
    return names;
}

inline TreeItemAddress inputAddress(int n)
{
    return TreeItemAddress{"device", "input", n};
}

inline TreeItemAddress outputAddress(int n)
{
    return TreeItemAddress{"device", "output", n};
}

inline TreeItemAddress bandAddress(int input, int band, const char *tag)
{
    return inputAddress(input) + TreeItemAddress{"eq", band, tag};
}

inline TreeItemAddress filterAddress(int output, int filter, const char *tag)
{
    return outputAddress(output) + TreeItemAddress{"filter", filter, tag};
}

// Replaces the EQ bands of input `input` by `bands`, written through the preset.
inline void setBands(DevicePreset &preset, int input, const QList<Band> &bands)
{
    preset.setChildCount(inputAddress(input), QStringLiteral("eq"), bands.size());
    for (int i = 0; i < bands.size(); ++i) {
        const Band &b = bands.at(i);
        preset.setValue(bandAddress(input, i, "eqtype"), b.type);
        preset.setValue(bandAddress(input, i, "frequency"), b.frequency);
        preset.setValue(bandAddress(input, i, "gain"), b.gain);
        preset.setValue(bandAddress(input, i, "quality"), b.quality);
        preset.setValue(bandAddress(input, i, "active"), b.active);
    }
}

// A crossover filter's values, by column of the filter table.
struct CrossoverFilter
{
    bool active;
    int type;           // position in "filtertype"
    int characteristic; // position in "characteristic"
    double frequency;
    int order;
    bool special;
};

inline void setFilters(DevicePreset &preset, int output, const QList<CrossoverFilter> &filters)
{
    preset.setChildCount(outputAddress(output), QStringLiteral("filter"), filters.size());
    for (int i = 0; i < filters.size(); ++i) {
        const CrossoverFilter &f = filters.at(i);
        preset.setValue(filterAddress(output, i, "filtertype"), f.type);
        preset.setValue(filterAddress(output, i, "characteristic"), f.characteristic);
        preset.setValue(filterAddress(output, i, "frequency"), f.frequency);
        preset.setValue(filterAddress(output, i, "order"), f.order);
        preset.setValue(filterAddress(output, i, "is-special"), f.special);
        preset.setValue(filterAddress(output, i, "active"), f.active);
    }
}

// A realistic five-band EQ of a loudspeaker input, the fourth band switched off.
inline QList<Band> fiveBands()
{
    return {{true, 3, 45, 0, 0.7},       // High Pass 12 at 45 Hz
            {true, 6, 120, 4.5, 0.7},     // Low Shelf 12, +4.5 dB
            {true, 4, 850, -5, 2.5},      // Bell, -5 dB
            {false, 4, 3200, 3, 4},       // Bell, off
            {true, 8, 9000, -3.5, 0.9}};  // High Shelf 12, -3.5 dB
}
