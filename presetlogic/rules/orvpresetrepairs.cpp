/*
 * Repairs a preset from a list of reported issues, one after the other and in the order given.
 * fixPresetIssues first records which addresses of each issue exist, then passes each issue to
 * repair, which picks a fixer by the issue's kind; the fixers in turn decide by the tags of the
 * addresses. Since one repair can remove items that a later issue names, such issues are skipped.
 * Fixers report whether they dealt with the issue, and only those that did end up in the returned
 * list.
 */
#include "orvpresetrepairs.h"

#include "amplifiercharacteristic.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "orvlockmodel.h"
#include "orvoutputlevels.h"
#include "orvoutputorder.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QDebug>
#include <QVector>

#include <algorithm>

namespace Orv {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString outputTag = QStringLiteral("output");
const QString hardwareOutputTag = QStringLiteral("hardwareoutput");
const QString impedanceTag = QStringLiteral("impedance");
const QString maxwTag = QStringLiteral("maxw");
const QString extgainTag = QStringLiteral("extgain");
const QString maxvTag = QStringLiteral("maxv");

TreeItemAddress availableInputsAddress()
{
    return contextAddress().subAddress(QStringLiteral("available-inputs"));
}

TreeItemAddress characteristicAddress()
{
    return contextAddress().subAddress(QStringLiteral("amplifier-characteristic"));
}

// Context addresses stand for the surroundings of the preset, such as the amplifier or the
// available inputs, so they are kept out of the test for removed items.
bool isTreeAddress(const TreeItemAddress &address)
{
    return !address.isEmpty() && address.firstTag() != QLatin1String("context");
}

// Only a -1 in the pattern is a wildcard, and the lengths have to agree. The pattern
// /device[0]/xover-lock[-1]/order-locked[0] matches that flag in xover-lock[1], but not
// xover-lock[1] itself.
bool matchesPattern(const TreeItemAddress &pattern, const TreeItemAddress &address)
{
    if (pattern.size() != address.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const TreeItemAddress::Segment &p = pattern.segment(i);
        const TreeItemAddress::Segment &a = address.segment(i);
        if (p.tag != a.tag || (p.index != -1 && p.index != a.index))
            return false;
    }
    return true;
}

void setHardwareOutputMap(DevicePreset *preset,
                          const QVector<AmplifierCharacteristic::HardwareOutput> &map)
{
    // The children have to exist before their values are written, so the count is set first.
    preset->setChildCount(TreeItemAddress{deviceTag}, hardwareOutputTag, map.size());
    for (int i = 0; i < map.size(); ++i) {
        const TreeItemAddress hardwareOutput{deviceTag, hardwareOutputTag, i};
        preset->setValue(hardwareOutput.subAddress(QStringLiteral("output-map")), map.at(i).first);
        preset->setValue(hardwareOutput.subAddress(QStringLiteral("phase-inversion")), map.at(i).second);
    }
}

// An amplifier with a map of its own decides both the number and the contents of the hardware
// outputs. Without one, just the count is set, to the most the description allows, and only if the
// description knows hardware outputs at all.
void applyHardwareOutputs(DevicePreset *preset, const AmplifierCharacteristic *amplifier)
{
    const QVector<AmplifierCharacteristic::HardwareOutput> map = amplifier->hardwareOutputMap();
    if (!map.isEmpty()) {
        setHardwareOutputMap(preset, map);
        return;
    }
    const PresetDescription *description = preset->description();
    if (description->isValidAddress(TreeItemAddress{deviceTag, hardwareOutputTag, 0})) {
        preset->setChildCount(TreeItemAddress{deviceTag}, hardwareOutputTag,
                              description->maxChildren(deviceTag, hardwareOutputTag));
    }
}

// Writes the amplifier's values into every real output, straight to the
// items; an impedance below the channel's minimum is raised first, so that
// maxw is the power into the load that the output will see.
void applyAmplifierValues(DevicePreset *preset, const AmplifierCharacteristic *amplifier)
{
    // The lower virtual outputs come before the real ones, so amplifier channels are shifted by
    // their number: with 2 of them, channel 0 is output[2].
    const int lower = lowerVirtualOutputCount(preset);
    for (int channel = 0; channel < amplifier->channelCount(); ++channel) {
        TreeItem *output = preset->item(outputAddress(lower + channel));
        double impedance = output->childValue(impedanceTag).toDouble();
        const double minimum = amplifier->minImpedance(channel);
        // With a minimum of 4, an impedance of 2 becomes 4 and maxw is then computed for 4; an
        // impedance of 8 stays as it is.
        if (minimum > impedance) {
            impedance = minimum;
            output->setChildValue(impedanceTag, minimum);
        }
        output->setChildValue(maxwTag, amplifier->maxPower(channel, impedance));
        output->setChildValue(extgainTag, amplifier->channelGain(channel));
        // Not every description gives outputs a maximum voltage; the check
        // compares it only where there is one.
        if (output->hasChild(maxvTag))
            output->setChildValue(maxvTag, amplifier->maxOutputVoltage(channel));
    }
}

// Repairs whole groups of items: the tag tells whether the outputs or the hardware outputs are
// brought in line with the amplifier. Returns false without an amplifier or for another tag.
bool applyCharacteristicToAddress(DevicePreset *preset, const TreeItemAddress &address)
{
    const AmplifierCharacteristic *amplifier = amplifierCharacteristic(preset);
    if (!amplifier || address.isEmpty())
        return false;
    const QString tag = address.lastTag();
    if (tag == outputTag) {
        // The count comes first, because applyAmplifierValues looks up an output for each channel.
        // A user amplifier sets just the count and leaves the values of the outputs alone.
        setRealOutputCount(preset, amplifier->channelCount());
        if (!amplifier->isUserAmp())
            applyAmplifierValues(preset, amplifier);
        return true;
    }
    if (tag == hardwareOutputTag) {
        applyHardwareOutputs(preset, amplifier);
        return true;
    }
    return false;
}

// Repairs one value that disagrees with the amplifier, in contrast to
// applyCharacteristicToAddress, which works on whole groups. The last tag picks the value, and the
// output in the address picks the channel.
bool fixPresetDeviceCharacteristicInconsistency(DevicePreset *preset, const TreeItemAddress &address)
{
    const AmplifierCharacteristic *amplifier = amplifierCharacteristic(preset);
    if (!amplifier || address.isEmpty())
        return false;
    const QString tag = address.lastTag();
    // Has to come before the search for an output segment: the hardwareoutput tag is a different
    // one, and such an address would be turned away there.
    if (tag == hardwareOutputTag) {
        applyHardwareOutputs(preset, amplifier);
        return true;
    }

    const int outputSegment = address.indexOfTag(outputTag);
    if (outputSegment < 0)
        return false;
    // The reverse of the shift in applyAmplifierValues: with 2 lower virtual outputs, output[3] is
    // channel 1.
    const int channel = address.indexAt(outputSegment) - lowerVirtualOutputCount(preset);
    if (tag == impedanceTag) {
        TreeItem *item = preset->item(address);
        const double current = item->value().toDouble();
        const double minimum = amplifier->minImpedance(channel);
        // An impedance is only ever raised here. One that already meets the minimum is left as it
        // is, logged and not counted as repaired.
        if (minimum > current) {
            item->setValue(minimum);
            return true;
        }
        qWarning().noquote() << "Got an error report about" << address.toString()
                             << ", but it seems to be fine:" << current << ">" << minimum;
        return false;
    }
    if (tag == maxwTag) {
        // Takes the impedance as it is stored now, so if an earlier issue in the list raised it,
        // the power is computed for the raised value.
        const double load =
            preset->value(address.parentAddress().subAddress(impedanceTag)).toDouble();
        preset->item(address)->setValue(amplifier->maxPower(channel, load));
        return true;
    }
    if (tag == extgainTag) {
        preset->item(address)->setValue(amplifier->channelGain(channel));
        return true;
    }
    if (tag == maxvTag) {
        preset->item(address)->setValue(amplifier->maxOutputVoltage(channel));
        return true;
    }
    return false;
}

// Moves a value to the nearer limit of its description: with a maximum of 20, a 25 becomes 20. A
// value already within the limits is only logged, and without a description nothing happens.
void fixHardRangeViolation(DevicePreset *preset, const TreeItemAddress &address)
{
    const TreeItemDescription *description = preset->itemDescription(address.lastTag());
    if (!description)
        return;
    const double value = preset->value(address).toDouble();
    const QString text = address.toString();
    if (value > description->max()) {
        qWarning().noquote() << "Value" << text << "to high:" << value << ", max =" << description->max()
                             << ". Repairing.";
        preset->setValue(address, description->max());
    } else if (description->min() > value) {
        qWarning().noquote() << "Value" << text << "to low:" << value << ", min =" << description->min()
                             << ". Repairing.";
        preset->setValue(address, description->min());
    } else {
        qWarning().noquote() << "Despite error report," << text << "=" << value << "is in proper range";
    }
}

// Replaces an input type that the hardware does not offer with the first one that it does. Returns
// false if the type turns out to be available, leaving the preset untouched.
bool fixInputType(DevicePreset *preset, const TreeItemAddress &inputType)
{
    const QVariant value = preset->value(availableInputsAddress());
    // A context value that is no input list is treated as an empty one, which ends below without a
    // change.
    const HardwareInputList available =
        value.canConvert<HardwareInputList>() ? value.value<HardwareInputList>() : HardwareInputList();
    const int type = preset->value(inputType).toInt();
    if (available.contains(HardwareInput(type))) {
        qWarning().noquote() << "Seemingly false positive for" << inputType.toString() << ":" << type;
        return false;
    }
    // Without available inputs there is nothing to move the type to.
    if (available.isEmpty())
        return false;
    preset->setValue(inputType, int(available.first()));
    return true;
}

// Finds the fixer from the addresses alone, testing from the most specific case to the general
// one. Only the xover-type and lock flag tests look at all addresses; the others go by the first.
// Returns false if no case fits.
bool fixInconsistency(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    if (addresses.isEmpty())
        return false;
    const TreeItemAddress xoverType{deviceTag, "xover-type"};
    // A crossover type that does not fit the outputs goes back to its default, converted to the
    // stored form, instead of the outputs being changed to fit the type.
    if (addresses.contains(xoverType)) {
        const TreeItemDescription *description = preset->itemDescription(xoverType.lastTag());
        preset->setValue(xoverType, description->binaryValueFromVariant(description->defaultValue()));
        return true;
    }

    const TreeItemAddress &first = addresses.first();
    // A context address in front says what the preset disagrees with; the address after it is the
    // value to repair. Without that second address there is nothing to change.
    if (first == characteristicAddress())
        return addresses.size() > 1
               && fixPresetDeviceCharacteristicInconsistency(preset, addresses.at(1));
    if (first == availableInputsAddress())
        return addresses.size() > 1 && fixInputType(preset, addresses.at(1));

    const QString tag = first.isEmpty() ? QString() : first.lastTag();
    if (tag == QLatin1String("delay")) {
        // The delay is what the device applies; split it so that a FIR
        // output keeps its latency ahead of the FIR.
        const TreeItemAddress output = first.parentAddress();
        const bool firActive =
            preset->value(TreeItemAddress{output, "crossover-fir", "active"}).toBool();
        const int delay = preset->value(first).toInt();
        // One part gets the whole delay and the other gets 0, so their sum matches again: a delay
        // of 480 becomes 480 and 0 with an active FIR, and 0 and 480 without.
        preset->item(output.subAddress(QStringLiteral("pre-fir-delay")))->setValue(firActive ? delay : 0);
        preset->item(output.subAddress(QStringLiteral("post-fir-delay")))->setValue(firActive ? 0 : delay);
        return true;
    }
    // This is the lock element itself, reported when both of its map entries are equal. Its flags
    // end in tags of their own and are handled by the loop below.
    if (tag == QLatin1String("xover-lock")) {
        reapplyOutputRules(preset);
        return true;
    }
    // A set lock that does not hold is switched off rather than its values being made equal, so
    // none of the tied values changes its setting at this point. The first address that matches a
    // lock pattern ends the search.
    for (const TreeItemAddress &address : addresses) {
        for (const TreeItemAddress &lock : lockAddresses()) {
            if (matchesPattern(lock, address)) {
                preset->setValue(address, false);
                return true;
            }
        }
    }
    // Just the flag directly under an output is meant. An eq or a filter also has an is-special,
    // but there the tag before it is eq or filter.
    if (tag == QLatin1String("is-special") && first.size() >= 2
        && first.tagAt(first.size() - 2) == outputTag) {
        preset->setValue(first, preset->value(first));
        return true;
    }
    return false;
}

// Handles mismatches in the number of items, whereas single values that disagree with the
// amplifier arrive through fixInconsistency. An issue that names xover-lock[0] is answered by
// setting the output count anew, before the amplifier case is considered.
bool fixAmplifierStructure(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    if (addresses.contains(TreeItemAddress{deviceTag, "xover-lock", 0})) {
        preset->setOutputCount(outputCount(preset));
        return true;
    }
    if (!addresses.isEmpty() && addresses.first() == characteristicAddress())
        return addresses.size() > 1 && applyCharacteristicToAddress(preset, addresses.at(1));
    return false;
}

// Only measurement references can be repaired: the first one found is set to 0. Other references,
// such as an output map that points past the last output, yield false and stay as they are.
bool fixUnresolvedRef(DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    for (const TreeItemAddress &address : addresses) {
        if (!address.isEmpty() && address.lastTag() == QLatin1String("measurement-id")) {
            qWarning() << "Preset pointed to non-existing measurement. Setting to Flat.";
            preset->setValue(address, 0);
            return true;
        }
    }
    return false;
}

// Per issue, its tree addresses that resolved when the pass began.
QVector<QList<TreeItemAddress>> resolvedTreeAddresses(const DevicePreset *preset,
                                                      const QList<PresetIssue> &issues)
{
    // One entry per issue, in the same order, so that fixPresetIssues can use the same index for
    // both. Addresses that did not exist from the start are left out; otherwise an issue about a
    // missing item would look as if an earlier repair had removed it.
    QVector<QList<TreeItemAddress>> resolved;
    resolved.reserve(issues.size());
    for (const PresetIssue &issue : issues) {
        QList<TreeItemAddress> addresses;
        for (const TreeItemAddress &address : issue.addresses) {
            if (isTreeAddress(address) && preset->hasItem(address))
                addresses.append(address);
        }
        resolved.append(addresses);
    }
    return resolved;
}

bool anyGone(const DevicePreset *preset, const QList<TreeItemAddress> &addresses)
{
    return std::any_of(addresses.cbegin(), addresses.cend(),
                       [preset](const TreeItemAddress &address) { return !preset->hasItem(address); });
}

// The result decides whether the issue is returned as repaired. A hard range issue with an address
// counts as such even if the value proved to be in range, while a recommended range is never
// enforced.
bool repair(DevicePreset *preset, const PresetIssue &issue)
{
    switch (issue.kind) {
    case PresetIssue::HardRangeViolation:
        if (issue.addresses.isEmpty())
            return false;
        fixHardRangeViolation(preset, issue.addresses.first());
        return true;
    case PresetIssue::Inconsistency:
        return fixInconsistency(preset, issue.addresses);
    case PresetIssue::DeviceCharacteristicInconsistency:
        return fixAmplifierStructure(preset, issue.addresses);
    case PresetIssue::UnresolvedRef:
        return fixUnresolvedRef(preset, issue.addresses);
    case PresetIssue::RecommendedRangeViolation:
    default:
        return false;
    }
}

} // namespace

QList<PresetIssue> fixPresetIssues(DevicePreset *preset, const QList<PresetIssue> &issues)
{
    // Has to be taken before the first repair, since it is the state that later lookups are
    // compared with.
    const QVector<QList<TreeItemAddress>> resolved = resolvedTreeAddresses(preset, issues);
    QList<PresetIssue> repaired;
    for (int i = 0; i < issues.size(); ++i) {
        const PresetIssue &issue = issues.at(i);
        // If an earlier repair cut the outputs from 8 to 4, for example, an issue about output[6]
        // has lost its item. It is passed over here, before a fixer tries to reach that item, and
        // is not returned as repaired.
        if (anyGone(preset, resolved.at(i))) {
            qDebug() << "Skipping a preset issue whose items an earlier repair removed:"
                     << issue.addresses;
            continue;
        }
        if (repair(preset, issue))
            repaired.append(issue);
    }
    return repaired;
}

} // namespace Orv
