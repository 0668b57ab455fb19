#pragma once

#include "devicepreset.h"
#include "treeitem.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

// Crafted presets for the resource counters. An output is described by
// blank-separated tokens:
//   virtual        the output is virtual
//   in=N           input type N (position in the "inputtype" list)
//   fir=N          active crossover FIR with N taps
//   taps=N         inactive crossover FIR with N taps
//   delay=N        output delay in samples
//   eq=N speq=N offeq=N     N EQs: active / special but inactive / neither
//   filt=O         active ordinary filter of order O
//   offfilt=O      inactive ordinary filter of order O
//   spfilt=M/O     inactive special filter with max-order M and order O
namespace ResourceFixture {

inline int number(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok)
        throw std::invalid_argument("bad number in output description: " + text.toStdString());
    return n;
}

inline void addChildren(TreeItem *output, const QString &tag, int n, bool active, bool special)
{
    for (int i = 0; i < n; ++i) {
        TreeItem *child = output->createChildWithTag(tag);
        child->setChildValue(QStringLiteral("active"), active);
        child->setChildValue(QStringLiteral("is-special"), special);
    }
}

inline TreeItem *addFilter(TreeItem *output, bool active, bool special, int maxOrder, int order)
{
    TreeItem *filter = output->createChildWithTag(QStringLiteral("filter"));
    filter->setChildValue(QStringLiteral("active"), active);
    filter->setChildValue(QStringLiteral("is-special"), special);
    filter->setChildValue(QStringLiteral("max-order"), maxOrder);
    filter->setChildValue(QStringLiteral("order"), order);
    return filter;
}

inline void applyOutput(TreeItem *output, const QString &layout)
{
    const QStringList tokens = layout.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const QString key = token.section(QLatin1Char('='), 0, 0);
        const QString value = token.section(QLatin1Char('='), 1);
        TreeItem *fir = output->child(QStringLiteral("crossover-fir"));
        if (key == QLatin1String("virtual")) {
            output->setChildValue(QStringLiteral("virtual"), true);
        } else if (key == QLatin1String("in")) {
            output->setChildValueIndex(QStringLiteral("inputtype"), number(value));
        } else if (key == QLatin1String("fir") || key == QLatin1String("taps")) {
            fir->setChildValue(QStringLiteral("active"), key == QLatin1String("fir"));
            fir->setChildValue(QStringLiteral("taps"), number(value));
        } else if (key == QLatin1String("delay")) {
            output->setChildValue(QStringLiteral("delay"), number(value));
        } else if (key == QLatin1String("eq")) {
            addChildren(output, QStringLiteral("eq"), number(value), true, false);
        } else if (key == QLatin1String("speq")) {
            addChildren(output, QStringLiteral("eq"), number(value), false, true);
        } else if (key == QLatin1String("offeq")) {
            addChildren(output, QStringLiteral("eq"), number(value), false, false);
        } else if (key == QLatin1String("filt")) {
            addFilter(output, true, false, 4, number(value));
        } else if (key == QLatin1String("offfilt")) {
            addFilter(output, false, false, 4, number(value));
        } else if (key == QLatin1String("spfilt")) {
            addFilter(output, false, true, number(value.section(QLatin1Char('/'), 0, 0)),
                      number(value.section(QLatin1Char('/'), 1)));
        } else {
            throw std::invalid_argument("unknown output token: " + token.toStdString());
        }
    }
}

// Sets the outputs (one layout text each), the input delays (one input per entry,
// none given: the default input stays) and the device output map (none
// given: the description's default).
inline void shape(DevicePreset &preset, const QStringList &outputs,
                  const QList<int> &inputDelays = {}, const QList<int> &outputMap = {})
{
    TreeItem *device = preset.deviceItem();
    device->setChildCount(QStringLiteral("output"), outputs.size());
    for (int i = 0; i < outputs.size(); ++i)
        applyOutput(device->child(QStringLiteral("output"), i), outputs.at(i));
    if (!inputDelays.isEmpty()) {
        device->setChildCount(QStringLiteral("input"), inputDelays.size());
        for (int i = 0; i < inputDelays.size(); ++i) {
            TreeItem *input = device->child(QStringLiteral("input"), i);
            if (input->hasChild(QStringLiteral("delay")))
                input->setChildValue(QStringLiteral("delay"), inputDelays.at(i));
        }
    }
    for (int i = 0; i < outputMap.size(); ++i)
        device->child(QStringLiteral("output-map"), i)->setValue(outputMap.at(i));
}

inline std::unique_ptr<DevicePreset> makePreset(const PresetDescription *description, int presetTypeId,
                                                const QStringList &outputs,
                                                const QList<int> &inputDelays = {},
                                                const QList<int> &outputMap = {})
{
    auto preset = std::make_unique<DevicePreset>(description);
    preset->setPresetTypeId(presetTypeId);
    shape(*preset, outputs, inputDelays, outputMap);
    return preset;
}

} // namespace ResourceFixture
