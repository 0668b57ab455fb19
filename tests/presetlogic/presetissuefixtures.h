#pragma once

#include "amplifiercharacteristic.h"
#include "devicepreset.h"
#include "orvrulesfixtures.h"
#include "presetissue.h"
#include "treeitem.h"

#include <QStringList>

#include <memory>

// Fixtures of the ORV check and repair tests: a preset that checks clean
// against a chosen amplifier, and text forms that let data tables state
// setups and issues the way they are printed.

// "1 /device[0]/xover-type[0]", "2 /context[0]/amplifier-characteristic[0] /device[0]/output[0]".
inline QString issueText(const PresetIssue &issue)
{
    QStringList parts{QString::number(issue.kind)};
    for (const TreeItemAddress &address : issue.addresses)
        parts << address.toString();
    return parts.join(QLatin1Char(' '));
}

inline QStringList issueTexts(const QList<PresetIssue> &issues)
{
    QStringList texts;
    for (const PresetIssue &issue : issues)
        texts << issueText(issue);
    return texts;
}

inline PresetIssue issueFromText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PresetIssue issue;
    issue.kind = parts.value(0).toInt();
    for (int i = 1; i < parts.size(); ++i)
        issue.addresses << addressFromText(parts.at(i));
    return issue;
}

inline QList<PresetIssue> issuesFromTexts(const QStringList &texts)
{
    QList<PresetIssue> issues;
    for (const QString &text : texts)
        issues << issueFromText(text);
    return issues;
}

inline QVariant valueFromText(const QString &text)
{
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok)
        return n;
    const double x = text.toDouble(&ok);
    if (ok)
        return x;
    return text;
}

// Applies setup lines straight to the tree, without rules:
//   "/device[0]/output[1]/delay[0]=14"      a value (enumerations as positions)
//   "/device[0]/output[0] filter=2"          the number of children with a tag
inline void applySetup(DevicePreset *preset, const QStringList &lines)
{
    for (const QString &line : lines) {
        const int equals = line.indexOf(QLatin1Char('='));
        const QString left = line.left(equals);
        const QVariant value = valueFromText(line.mid(equals + 1));
        const int blank = left.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            preset->item(addressFromText(left.left(blank)))->setChildCount(left.mid(blank + 1), value.toInt());
        else
            preset->setValues({addressFromText(left)}, value);
    }
}

// An amplifier preset (":/config") whose outputs fit the amplifier: as many
// real outputs as it has channels, after `lowerVirtual` virtual ones, the
// amplifier's hardware outputs, power, gain and voltage, crossover type
// Custom, no configurable IIRs, and measurement 0 (flat) in the context.
struct CleanPreset
{
    TestContext context;
    AmplifierCharacteristic amplifier;
    std::unique_ptr<DevicePreset> preset;

    explicit CleanPreset(int deviceTypeId = 128, int bridgingMode = 0, int lowerVirtual = 0)
    {
        amplifier.setDeviceType(deviceTypeId, bridgingMode);
        context.amplifier = &amplifier;
        context.measurementDelays.insert(0, 0.0);
        preset = std::make_unique<DevicePreset>(rulesDescription(QStringLiteral(":/config")));
        preset->setContext(&context);
        const int outputs = lowerVirtual + amplifier.channelCount();
        preset->setOutputCount(outputs);

        TreeItem *device = preset->deviceItem();
        device->child(QStringLiteral("xover-type"))->setValueIndex(4);
        for (int i = 0; i < outputs; ++i) {
            TreeItem *output = preset->output(i);
            output->setChildValue(QStringLiteral("iirs-configurable"), false);
            output->setChildValue(QStringLiteral("virtual"), i < lowerVirtual);
        }
        const auto map = amplifier.hardwareOutputMap();
        // An amplifier without its own routing wants every hardware output.
        device->setChildCount(QStringLiteral("hardwareoutput"),
                              map.isEmpty() ? rulesDescription(QStringLiteral(":/config"))->maxChildren(QStringLiteral("device"),
                                                                            QStringLiteral("hardwareoutput"))
                                            : map.size());
        for (int k = 0; k < map.size(); ++k) {
            TreeItem *hardwareOutput = device->child(QStringLiteral("hardwareoutput"), k);
            hardwareOutput->setChildValue(QStringLiteral("output-map"), map.at(k).first);
            hardwareOutput->setChildValue(QStringLiteral("phase-inversion"), map.at(k).second);
        }
        for (int channel = 0; channel < amplifier.channelCount(); ++channel) {
            TreeItem *output = preset->output(lowerVirtual + channel);
            const double impedance = output->childValue(QStringLiteral("impedance")).toDouble();
            output->setChildValue(QStringLiteral("maxw"), amplifier.maxPower(channel, impedance));
            output->setChildValue(QStringLiteral("extgain"), amplifier.channelGain(channel));
            output->setChildValue(QStringLiteral("maxv"), amplifier.maxOutputVoltage(channel));
        }
    }
};
