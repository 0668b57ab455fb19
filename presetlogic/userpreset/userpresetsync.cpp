/*
 * Moves values between a small user preset and a full preset in which flags mark the parts
 * released to the user. Pairing goes by position: the k-th special EQ or filter of a channel
 * matches user item k, and the shaping, copying, reset and slot code must all count the same way.
 * adaptStructureToBasePreset has to come before the copies, because they fetch user items by
 * index. Gains, mutes, delays and links travel through copyValues, while EQs, filters and limiters
 * are copied directly between tree items.
 */
#include "userpresetsync.h"

#include "devicepreset.h"
#include "orvpresetcopy.h"
#include "orvpresethelpers.h"
#include "presetdescription.h"
#include "presetaddresses.h"
#include "presetboolvalues.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemsearch.h"

#include <QtDebug>

namespace Orv {

namespace {

const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString eqTag = QStringLiteral("eq");
const QString filterTag = QStringLiteral("filter");
const QString stereoLinkTag = QStringLiteral("stereo-link");
const QString isSpecialTag = QStringLiteral("is-special");
const QString limiterConfigurableTag = QStringLiteral("limiter-configurable");
const QString activeTag = QStringLiteral("active");

// These lists name what is copied between paired items. is-special and max-order are left out on
// purpose of the pairing: copying user values back must not change which items are released or how
// many slots a filter reserves.
const QStringList eqParameterTags = {"eqtype", "frequency", "gain", "quality", "active"};
const QStringList filterParameterTags = {"characteristic", "filtertype", "frequency", "order", "active"};
const QStringList amplifierParameterTags = {"impedance", "extgain", "maxw"};
const QStringList peakLimiterParameterTags = {"powerthreshold", "active"};
const QStringList rmsLimiterParameterTags = {"powerthreshold", "timeconstant", "release-rate", "active"};
const QStringList inputParameterTags = {"mute", "gain", "delay"};

const QList<TreeItemAddress> &channelPatterns()
{
    // Index -1 stands for all indexes, so expanding these patterns gives the inputs and outputs a
    // preset actually has.
    static const QList<TreeItemAddress> patterns = {inputAddress(-1), outputAddress(-1)};
    return patterns;
}

// The values that the user changes with the preset's rules; the stereo links
// come last, so that they take their values after the channels.
const QList<TreeItemAddress> &userControllablePatterns()
{
    static const QList<TreeItemAddress> patterns = {
        inputAddress(-1).subAddress(QStringLiteral("gain")),
        inputAddress(-1).subAddress(QStringLiteral("mute")),
        inputAddress(-1).subAddress(QStringLiteral("delay")),
        outputAddress(-1).subAddress(QStringLiteral("mute")),
        outputAddress(-1).subAddress(QStringLiteral("post-fir-delay")),
        outputAddress(-1).subAddress(QStringLiteral("gain")),
        outputAddress(-1).subAddress(QStringLiteral("phase-inversion")),
        TreeItemAddress{QStringLiteral("device"), stereoLinkTag, -1},
    };
    return patterns;
}

// Counts the set flags among the channel's items with this tag: flags true, false, true give 2,
// which becomes the number of user items.
int countSpecial(const DevicePreset *preset, const TreeItemAddress &channel, const QString &tag)
{
    return int(presetBoolValues(preset, {channel + TreeItemAddress{tag, -1, isSpecialTag}}).count(true));
}

// A flag of the preset; false when the preset lacks it.
bool flagAt(const DevicePreset *preset, const TreeItemAddress &address)
{
    return preset->hasItem(address) && preset->value(address).toBool();
}

// Writes straight into the tree items, so the rules of a preset description, such as stereo
// linking, do not run. Source and target must both have the tags.
void copyChildValues(const TreeItem *source, TreeItem *target, const QStringList &tags)
{
    for (const QString &tag : tags)
        target->setChildValue(tag, source->childValue(tag));
}

// Pairs each special item (tag under the channel) of the full preset with the
// user item that stands for it.
template <typename Copy>
void forEachSpecialItem(const QString &tag, const TreeItemAddress &channel, const DevicePreset *userPreset,
                        const DevicePreset *fullPreset, Copy copy)
{
    // Any tag other than "eq" is treated as a filter here.
    const QStringList &parameters = tag == eqTag ? eqParameterTags : filterParameterTags;
    int k = 0;
    for (TreeItem *fullItem : fullPreset->findItems({channel + TreeItemAddress{tag, -1}})) {
        if (!fullItem->childValue(isSpecialTag).toBool())
            continue;
        // k advances on special items alone. If base EQs 1 and 3 are special, user EQ 0 pairs with
        // base EQ 1 and user EQ 1 with base EQ 3. A missing user item raises an error at this
        // point, after earlier pairs have already been copied.
        copy(userPreset->item(channel + TreeItemAddress{tag, k}), fullItem, parameters);
        ++k;
    }
}

void copySpecialItemsToUserPreset(const QString &tag, const TreeItemAddress &channel, DevicePreset *userPreset,
                                  const DevicePreset *basePreset)
{
    forEachSpecialItem(tag, channel, userPreset, basePreset,
                       [](TreeItem *user, const TreeItem *base, const QStringList &parameters) {
                           copyChildValues(base, user, parameters);
                       });
}

// Uses the same pairing as the copy to the user preset with the direction reversed, so the flags
// are still read from the full preset.
void copyUserItemsToBasePreset(const QString &tag, const TreeItemAddress &channel,
                               const DevicePreset *userPreset, DevicePreset *basePreset)
{
    forEachSpecialItem(tag, channel, userPreset, basePreset,
                       [](const TreeItem *user, TreeItem *base, const QStringList &parameters) {
                           copyChildValues(user, base, parameters);
                       });
}

} // namespace

void adaptStructureToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset)
{
    const TreeItemAddress device = deviceAddress();
    const int baseInputs = basePreset->childCount(device, inputTag);
    const int outputs = basePreset->childCount(device, outputTag);
    qDebug() << "Adapting User Preset to preset" << basePreset->name() << "with" << baseInputs << "Inputs";

    // A device preset may hold more inputs than a user preset can; creating
    // them would throw out of the controller, so the user preset covers the
    // first ones only.
    const PresetDescription *userDescription = userPreset->description();
    const QString deviceTag = QStringLiteral("device");
    const int maxInputs = userDescription->maxChildren(deviceTag, inputTag);
    const int inputs = qMin(baseInputs, maxInputs);
    if (inputs < baseInputs)
        qWarning() << "User preset covers" << inputs << "of the" << baseInputs << "inputs of" << basePreset->name();
    // n inputs have n - 1 neighbouring pairs: 4 inputs give 3 links. The lower bound turns the -1
    // of an empty input list into 0.
    const int links = qBound(0, inputs - 1, userDescription->maxChildren(deviceTag, stereoLinkTag));

    // Inputs must exist before their EQ counts can be set in the loop below.
    userPreset->setChildCount(device, inputTag, inputs);
    userPreset->setChildCount(device, stereoLinkTag, links);
    for (int i = 0; i < inputs; ++i) {
        const int eqs = countSpecial(basePreset, inputAddress(i), eqTag);
        userPreset->setChildCount(inputAddress(i), eqTag, eqs);
        qDebug() << "Setting" << eqs << "Room EQs on input" << i;
    }

    userPreset->setOutputCount(outputs);
    for (int j = 0; j < outputs; ++j) {
        const TreeItemAddress output = outputAddress(j);
        // An output without the flag counts as not released and becomes inactive in the user
        // preset.
        const bool userControllable = flagAt(basePreset, output.subAddress(isSpecialTag));
        userPreset->setValue(output.subAddress(activeTag), userControllable);
        const int eqs = countSpecial(basePreset, output, eqTag);
        const int filters = countSpecial(basePreset, output, filterTag);
        userPreset->setChildCount(output, eqTag, eqs);
        userPreset->setChildCount(output, filterTag, filters);
        // A count of 0 removes elements left from an earlier base preset. The copy functions test
        // the same flag before they touch these five children, so both sides must agree on it.
        const bool limitersControllable = flagAt(basePreset, output.subAddress(limiterConfigurableTag));
        for (const char *tag : {"peaklimiter", "rmslimiter", "impedance", "maxw", "extgain"})
            userPreset->setChildCount(output, QLatin1String(tag), limitersControllable ? 1 : 0);
        qDebug() << "Setting" << eqs << "EQs +" << filters << "Filters on output" << j
                 << ", userControllable =" << userControllable << ", limitersControllable = " << limitersControllable;
    }
}

void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset)
{
    qDebug() << "Applying user preset" << userPreset->name() << "to base preset" << basePreset->name();
    copyValues(userPreset, basePreset, userControllablePatterns());
    // The channels come from the user preset, so base inputs beyond the ones it covers keep their
    // EQs.
    for (const TreeItemAddress &channel : userPreset->expandAddresses(channelPatterns())) {
        copyUserItemsToBasePreset(eqTag, channel, userPreset, basePreset);
        copyUserItemsToBasePreset(filterTag, channel, userPreset, basePreset);
        // Inputs have no limiters, and an output without this flag has no limiter or amplifier
        // elements in the user preset, so fetching them would fail.
        if (channel.lastTag() != outputTag || !flagAt(basePreset, channel.subAddress(limiterConfigurableTag)))
            continue;
        const TreeItem *user = userPreset->item(channel);
        TreeItem *base = basePreset->item(channel);
        copyChildValues(user, base, amplifierParameterTags);
        copyChildValues(user->child(QStringLiteral("rmslimiter")), base->child(QStringLiteral("band-rmslimiter")),
                        rmsLimiterParameterTags);
        copyChildValues(user->child(QStringLiteral("peaklimiter")), base->child(QStringLiteral("band-peaklimiter")),
                        peakLimiterParameterTags);
    }
}

void restoreDefaultValues(DevicePreset *userPreset, const DevicePreset *defaults)
{
    qDebug() << "Restore default values on" << userPreset->name() << "from" << defaults->name();
    // Unlinked first, so that the input values that follow stay on their inputs.
    userPreset->setValues({TreeItemAddress{QStringLiteral("device"), stereoLinkTag, -1}}, false);
    copyValues(defaults, userPreset, userControllablePatterns());
    // Stereo links may be set again by now. The EQ values still stay on their own inputs, because
    // these copies write to the tree without the link rule.
    for (const TreeItemAddress &channel : userPreset->expandAddresses(channelPatterns())) {
        copySpecialItemsToUserPreset(eqTag, channel, userPreset, defaults);
        copySpecialItemsToUserPreset(filterTag, channel, userPreset, defaults);
        // The flag is read from the defaults, while the target elements were created from the base
        // preset's flag. The two must match, or the user output lacks the children fetched below.
        if (channel.lastTag() != outputTag || !flagAt(defaults, channel.subAddress(limiterConfigurableTag)))
            continue;
        const TreeItem *full = defaults->item(channel);
        TreeItem *user = userPreset->item(channel);
        copyChildValues(full, user, amplifierParameterTags);
        copyChildValues(full->child(QStringLiteral("band-rmslimiter")), user->child(QStringLiteral("rmslimiter")),
                        rmsLimiterParameterTags);
        copyChildValues(full->child(QStringLiteral("band-peaklimiter")), user->child(QStringLiteral("peaklimiter")),
                        peakLimiterParameterTags);
    }
}

void setPresetReference(DevicePreset *userPreset, const QString &name, int presetIndex)
{
    qDebug() << "Setting base preset name to" << name;
    const TreeItemAddress base{QStringLiteral("device"), QStringLiteral("base")};
    userPreset->setValue(base.subAddress(QStringLiteral("name")), name);
    userPreset->setValue(base.subAddress(QStringLiteral("preset-idx")), presetIndex);
}

PresetPosition basePresetReference(const DevicePreset *userPreset)
{
    const int index =
        userPreset->value(TreeItemAddress{QStringLiteral("device"), QStringLiteral("base"), QStringLiteral("preset-idx")})
            .toInt();
    // Keeps the low byte, so a stored index of 260 would come back as 4.
    return PresetPosition(quint8(index & 0xFF), false);
}

// An unset or missing link returns before the inputs are fetched, so input + 1 needs to exist only
// when the link is set.
bool linkedInputsDiffer(const DevicePreset *preset, int input)
{
    if (!flagAt(preset, TreeItemAddress{QStringLiteral("device"), stereoLinkTag, input}))
        return false;
    const TreeItem *a = preset->item(inputAddress(input));
    const TreeItem *b = preset->item(inputAddress(input + 1));
    for (const QString &tag : inputParameterTags) {
        // Comparing the binary form means that two values with the same encoding count as equal.
        if (a->child(tag)->binaryValue() != b->child(tag)->binaryValue())
            return true;
    }
    const QList<TreeItem *> eqsA = a->children(eqTag);
    const QList<TreeItem *> eqsB = b->children(eqTag);
    const int shared = qMin(eqsA.size(), eqsB.size());
    const QList<TreeItem *> &longer = eqsA.size() > eqsB.size() ? eqsA : eqsB;
    // With 5 and 3 EQs, shared is 3 and the tail holds EQs 3 and 4 of the longer list. Inactive
    // ones there are no difference, since the other input merely lacks them.
    if (!noItemActive(longer.mid(shared)))
        return true;
    for (int k = 0; k < shared; ++k) {
        for (const QString &tag : eqParameterTags) {
            if (eqsA.at(k)->child(tag)->binaryValue() != eqsB.at(k)->child(tag)->binaryValue())
                return true;
        }
    }
    return false;
}

// Leaves the two inputs in a state that linkedInputsDiffer accepts as equal: the shared values
// match and no EQ beyond them is active.
void copyInputSettings(DevicePreset *preset, int sourceInput, int targetInput)
{
    const TreeItem *source = preset->item(inputAddress(sourceInput));
    TreeItem *target = preset->item(inputAddress(targetInput));
    copyChildValues(source, target, inputParameterTags);
    const QList<TreeItem *> sourceEqs = source->children(eqTag);
    const QList<TreeItem *> targetEqs = target->children(eqTag);
    const int shared = qMin(sourceEqs.size(), targetEqs.size());
    for (int k = 0; k < shared; ++k)
        copyChildValues(sourceEqs.at(k), targetEqs.at(k), eqParameterTags);
    // The longer list may be the source's, so this can change the source as well: copying from 5
    // EQs to 3 switches off source EQs 3 and 4.
    const QList<TreeItem *> &longer = sourceEqs.size() > targetEqs.size() ? sourceEqs : targetEqs;
    for (TreeItem *surplus : longer.mid(shared))
        surplus->setChildValue(activeTag, false);
}

void resetEqToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset,
                         const TreeItemAddress &eqAddress)
{
    int remaining = eqAddress.lastIndex();
    for (const TreeItem *baseEq : basePreset->findItems({eqAddress.withLastIndex(-1)})) {
        if (!baseEq->childValue(isSpecialTag).toBool())
            continue;
        // Counts down over special EQs. For user EQ 1 with base EQs 0 and 2 special, base EQ 0
        // lowers the counter from 1 to 0, base EQ 1 is skipped, and base EQ 2 finds 0 and is
        // copied.
        if (remaining-- == 0) {
            copyChildValues(baseEq, userPreset->item(eqAddress), eqParameterTags);
            return;
        }
    }
    // No special EQ of the base channel stands for it: it keeps its values.
}

// Walks the special base filters and adds up their reservations until it reaches the wanted one.
// With 4 user EQs and special filters of max-order 8 and 5, filter 0 gets slots 4 to 7 and filter
// 1 gets slots 8 to 10.
QVector<int> filterEqSlots(const DevicePreset *userPreset, const TreeItemAddress &filterAddress)
{
    // The pointer is borrowed from the preset's context and must not be kept or deleted here. An
    // invalid value converts to null, which the next check handles.
    const DevicePreset *basePreset =
        userPreset->value(contextAddress().subAddress(QStringLiteral("base-preset")))
            .value<DevicePreset *>();
    if (!basePreset)
        return {};
    int slot = userPreset->childCount(filterAddress.parentAddress(), eqTag);
    int k = 0;
    for (const TreeItem *baseFilter : basePreset->findItems({filterAddress.withLastIndex(-1)})) {
        if (!baseFilter->childValue(isSpecialTag).toBool())
            continue;
        // Half the maximum order, rounded up; a negative result counts as no slots. The base
        // filter's max-order is used rather than the user's current order, so changing an order
        // does not move the slots of later filters.
        const int reserved = qMax(0, (baseFilter->childValue(QStringLiteral("max-order")).toInt() + 1) / 2);
        if (k == filterAddress.lastIndex()) {
            QVector<int> result(reserved);
            for (int s = 0; s < reserved; ++s)
                result[s] = slot + s;
            return result;
        }
        // Unreleased filters were skipped above and take no slots in this count.
        slot += reserved;
        ++k;
    }
    return {};
}

} // namespace Orv
