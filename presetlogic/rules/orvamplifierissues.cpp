/*
 * Compares a preset with its context and returns the differences as issues, each made of a kind
 * and the addresses involved. One check turns the input types of the inputs and outputs into sets
 * and reports what is provided, used or available on one side only. The other looks at the
 * hardware outputs first and then at each real output, and it leaves out the outputs when their
 * number does not match the amplifier. Address and value lists run in parallel, so an index found
 * in one is used in the other.
 */
#include "orvamplifierissues.h"

#include "amplifiercharacteristic.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "orvinputtypes.h"
#include "orvoutputlevels.h"
#include "orvoutputorder.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetboolvalues.h"
#include "presetdescription.h"
#include "treeitem.h"

#include <QSet>

#include <algorithm>

namespace Orv {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString outputTag = QStringLiteral("output");
const QString inputTypeTag = QStringLiteral("inputtype");
const QString hardwareOutputTag = QStringLiteral("hardwareoutput");

TreeItemAddress availableInputsAddress()
{
    return contextAddress().subAddress(QStringLiteral("available-inputs"));
}

TreeItemAddress characteristicAddress()
{
    return contextAddress().subAddress(QStringLiteral("amplifier-characteristic"));
}

// A context value that is no input list gives an empty set, and findInputTypeIssues() then reports
// the input type of every output.
QSet<int> availableInputSet(const DevicePreset *preset)
{
    const QVariant value = preset->value(availableInputsAddress());
    QSet<int> available;
    if (value.canConvert<HardwareInputList>()) {
        for (HardwareInput input : value.value<HardwareInputList>())
            available.insert(input);
    }
    return available;
}

QList<int> sortedList(const QSet<int> &set)
{
    // QSet has no defined order, so sorting is what keeps the order of the issues the same from
    // run to run.
    QList<int> list = set.values();
    std::sort(list.begin(), list.end());
    return list;
}

// The concrete inputtype addresses and their values, in tree order.
void readInputTypes(const DevicePreset *preset, const QString &parentTag,
                    QList<TreeItemAddress> *addresses, QList<int> *types)
{
    *addresses = preset->expandAddresses({TreeItemAddress{deviceTag, parentTag, -1, inputTypeTag}});
    // The values are appended, so the caller has to pass an empty types list for index i to mean
    // the same item in both lists.
    for (const TreeItemAddress &address : *addresses)
        types->append(preset->value(address).toInt());
}

// The output that draws on the single input `input`: the first whose type is
// compatible with it, else the first whose sum type contains it (as with the
// inputs 17 to 25, which have no compatible sum type), so that the issue
// always names an existing output.
int firstOutputTaking(const QList<int> &outputTypes, int input)
{
    const QSet<int> compatible = compatibleInputTypes(input);
    // This pass covers all outputs before the next one starts, so a compatible output 2 wins over
    // an output 0 that merely contains the input in its sum.
    for (int j = 0; j < outputTypes.size(); ++j) {
        if (compatible.contains(outputTypes.at(j)))
            return j;
    }
    for (int j = 0; j < outputTypes.size(); ++j) {
        if (sourceInputs(outputTypes.at(j)).contains(input))
            return j;
    }
    // Not reached for inputs taken from sourceInputs() of these same types, as
    // findInputTypeIssues() does; its at() call relies on that, since -1 is no valid index.
    return -1;
}

void appendHardwareOutputIssues(const DevicePreset *preset, const AmplifierCharacteristic *amplifier,
                                QList<PresetIssue> &issues)
{
    const TreeItemAddress device{deviceTag};
    const TreeItemAddress firstHardwareOutput{deviceTag, hardwareOutputTag, 0};
    const QVector<AmplifierCharacteristic::HardwareOutput> required = amplifier->hardwareOutputMap();
    // Without a required map there is nothing to compare output by output, so only the count is
    // checked: it has to be the description's maximum. Descriptions that know no hardware outputs
    // are passed over.
    if (required.isEmpty()) {
        const PresetDescription *description = preset->description();
        if (description->isValidAddress(firstHardwareOutput)
            && preset->childCount(device, hardwareOutputTag)
                   != description->maxChildren(deviceTag, hardwareOutputTag))
            issues.append(PresetIssue{PresetIssue::DeviceCharacteristicInconsistency,
                                      {characteristicAddress(), firstHardwareOutput}});
        return;
    }

    const TreeItemAddress every{deviceTag, hardwareOutputTag, -1};
    const QVariantList maps = preset->values({every.subAddress(QStringLiteral("output-map"))});
    const QVector<bool> inversions = presetBoolValues(preset, {every.subAddress(QStringLiteral("phase-inversion"))});
    // Equal sizes are needed before the loop below, which reads maps.at(k) for each required
    // entry. The inversions are read with value(k) instead, where a missing entry counts as not
    // inverted.
    if (maps.size() != required.size()) {
        issues.append(PresetIssue{PresetIssue::DeviceCharacteristicInconsistency,
                                  {characteristicAddress(), firstHardwareOutput}});
        return;
    }
    // An entry that differs in both the mapped output and the inversion still gives one issue.
    for (int k = 0; k < required.size(); ++k) {
        if (required.at(k).first != maps.at(k).toInt()
            || required.at(k).second != inversions.value(k))
            issues.append(PresetIssue{PresetIssue::Inconsistency,
                                      {characteristicAddress(),
                                       TreeItemAddress{deviceTag, hardwareOutputTag, k}}});
    }
}

void appendChannelIssues(const DevicePreset *preset, const AmplifierCharacteristic *amplifier,
                         int channel, const TreeItemAddress &output, QList<PresetIssue> &issues)
{
    const TreeItem *item = preset->item(output);
    const double impedance = item->childValue(QStringLiteral("impedance")).toDouble();
    const auto report = [&](const char *tag) {
        issues.append(PresetIssue{PresetIssue::Inconsistency,
                                  {characteristicAddress(), output.subAddress(QLatin1String(tag))}});
    };

    // For a user amplifier these three comparisons are skipped, while maxv below is still
    // compared.
    if (!amplifier->isUserAmp()) {
        // Equality passes: with a minimum of 4, an output at 4 is accepted and one at 2 is
        // reported.
        if (amplifier->minImpedance(channel) > impedance)
            report("impedance");
        // The expected power depends on the output's own impedance, so a changed impedance can
        // make a maxw that matched before differ.
        if (!item->child(QStringLiteral("maxw"))->valueEquals(amplifier->maxPower(channel, impedance)))
            report("maxw");
        if (!item->child(QStringLiteral("extgain"))->valueEquals(amplifier->channelGain(channel)))
            report("extgain");
    }
    const QString maxv = QStringLiteral("maxv");
    if (!amplifier->isEmpty() && item->hasChild(maxv)
        && !item->child(maxv)->valueEquals(amplifier->maxOutputVoltage(channel)))
        report("maxv");
}

} // namespace

QList<PresetIssue> findInputTypeIssues(const DevicePreset *preset)
{
    QList<TreeItemAddress> inputAddresses;
    QList<int> inputTypes;
    QList<TreeItemAddress> outputAddresses;
    QList<int> outputTypes;
    readInputTypes(preset, QStringLiteral("input"), &inputAddresses, &inputTypes);
    readInputTypes(preset, outputTag, &outputAddresses, &outputTypes);
    const QSet<int> available = availableInputSet(preset);

    QList<PresetIssue> issues;
    for (int i = 0; i < outputTypes.size(); ++i) {
        if (!available.contains(outputTypes.at(i)))
            issues.append(PresetIssue{PresetIssue::Inconsistency,
                                      {availableInputsAddress(), outputAddresses.at(i)}});
    }

    // The first input of a type is accepted and later ones are reported: for types 3, 5, 3 the
    // issue names the third input.
    QSet<int> provided;
    for (int i = 0; i < inputTypes.size(); ++i) {
        if (provided.contains(inputTypes.at(i)))
            issues.append(PresetIssue{PresetIssue::Inconsistency, {inputAddresses.at(i).parentAddress()}});
        provided.insert(inputTypes.at(i));
    }

    QSet<int> used;
    for (int type : qAsConst(outputTypes))
        used.unite(sourceInputs(type));

    // If the inputs provide 1, 2 and 5 while the outputs draw on 1, 2 and 3, this loop reports 5
    // and the next one reports 3. With a duplicated type, indexOf() picks the first input that has
    // it.
    for (int type : sortedList(provided - used)) {
        issues.append(PresetIssue{PresetIssue::Inconsistency,
                                  {inputAddresses.at(inputTypes.indexOf(type))}});
    }
    for (int input : sortedList(used - provided)) {
        issues.append(PresetIssue{PresetIssue::Inconsistency,
                                  {outputAddresses.at(firstOutputTaking(outputTypes, input))}});
    }
    return issues;
}

QList<PresetIssue> findAmplifierIssues(const DevicePreset *preset)
{
    const AmplifierCharacteristic *amplifier = amplifierCharacteristic(preset);
    if (!amplifier)
        return {};

    QList<PresetIssue> issues;
    appendHardwareOutputIssues(preset, amplifier, issues);

    const int realOutputs = realOutputCount(preset);
    // Channels and outputs cannot be paired one to one when the counts differ, so the check ends
    // here with the hardware output issues found so far. An empty characteristic does not end it.
    if (realOutputs != amplifier->channelCount() && !amplifier->isEmpty()) {
        issues.append(PresetIssue{PresetIssue::DeviceCharacteristicInconsistency,
                                  {characteristicAddress(), outputAddress(0)}});
        return issues;
    }

    // The lower virtual outputs come before the real ones, so channels are shifted by their
    // number: with two of them, channel 0 is output 2.
    const int lower = lowerVirtualOutputCount(preset);
    for (int channel = 0; channel < realOutputs; ++channel) {
        appendChannelIssues(preset, amplifier, channel,
                            outputAddress(channel + lower), issues);
    }
    return issues;
}

} // namespace Orv
