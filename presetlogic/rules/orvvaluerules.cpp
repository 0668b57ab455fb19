/*
 * Applies the dependencies between preset elements around one element write, with
 * setValueWithRules() as the entry point. It first adapts the surroundings of a new limiter,
 * crossover or input type, then passes the value through matching locks, and then stores it.
 * Marker resets, automatic pre-FIR delays, follow-up writes and the delay sum come after that,
 * because they read the stored state back from the preset. Writes through DevicePreset::setValue()
 * enter the rule set again, whereas writes on a TreeItem or through writeValueWithRules() stay at
 * the element. That choice decides what cascades and what stops, so check it before changing a
 * call.
 */
#include "orvvaluerules.h"

#include "devicepreset.h"
#include "orvderivedvalues.h"
#include "orvlockmodel.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetvalueor.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace Orv {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString outputTag = QStringLiteral("output");
const QString crossoverFirTag = QStringLiteral("crossover-fir");
const QString filterTag = QStringLiteral("filter");
const QString activeTag = QStringLiteral("active");
const QString orderTag = QStringLiteral("order");
const QString maxOrderTag = QStringLiteral("max-order");
const QString isSpecialTag = QStringLiteral("is-special");
const QString algorithmIdTag = QStringLiteral("algorithm-id");
const QString preFirDelayTag = QStringLiteral("pre-fir-delay");
const QString postFirDelayTag = QStringLiteral("post-fir-delay");
const QString delayTag = QStringLiteral("delay");
const QString measurementIdTag = QStringLiteral("measurement-id");

// Crossover FIRs designed by this algorithm carry a pre-FIR delay that the
// design assumed; a change of their crossover settings makes it stale.
constexpr int staleDesignMarker = 2;

constexpr int besselMaxOrder = 10;
constexpr int characteristicBessel = 1;
constexpr int characteristicLinkwitzRiley = 3;

// The tag of the lock elements that can tie a write of `tag`: the lock that
// ties such values, or the lock itself when a lock is written; empty when no
// lock can tie it, so that the write skips the lock step.
QString lockTagFor(const QString &tag)
{
    // Built on the first call. The lock tags also map to themselves, so that switching a lock
    // reaches applyLock(). A tag that is not listed gives a null string, which the caller's
    // isEmpty() test takes as "no lock".
    static const QHash<QString, QString> locks{
        {QStringLiteral("target-delay"), QStringLiteral("delay-locked")},
        {QStringLiteral("target-spl"), QStringLiteral("spl-locked")},
        {QStringLiteral("frequency"), QStringLiteral("frequency-locked")},
        {orderTag, QStringLiteral("order-locked")},
        {QStringLiteral("characteristic"), QStringLiteral("characteristic-locked")},
        {QStringLiteral("delay-locked"), QStringLiteral("delay-locked")},
        {QStringLiteral("spl-locked"), QStringLiteral("spl-locked")},
        {QStringLiteral("frequency-locked"), QStringLiteral("frequency-locked")},
        {QStringLiteral("order-locked"), QStringLiteral("order-locked")},
        {QStringLiteral("characteristic-locked"), QStringLiteral("characteristic-locked")}};
    return locks.value(tag);
}

// The first child with the tag, or none.
TreeItem *childOrNull(const TreeItem *parent, const QString &tag)
{
    for (TreeItem *child : parent->allChildren()) {
        if (child->xmlTag() == tag)
            return child;
    }
    return nullptr;
}

// The output that an address lies in (first "output" segment), -1 for none.
int outputOf(const TreeItemAddress &address)
{
    const int segment = address.indexOfTag(outputTag);
    return segment < 0 ? -1 : address.indexAt(segment);
}

// The algorithm-id item of the output's crossover FIR, or null when the output lacks either
// element; resetMarker() accepts that null.
TreeItem *markerOf(const TreeItem *output)
{
    const TreeItem *crossover = childOrNull(output, crossoverFirTag);
    return crossover ? childOrNull(crossover, algorithmIdTag) : nullptr;
}

// Without force, an id other than 2 is kept; with force, any id becomes 0. The value is set on the
// item itself, so the reset does not run the rules for algorithm-id, which would recompute the
// pre-FIR delays of all outputs.
void resetMarker(TreeItem *marker, bool force)
{
    if (marker && (force || marker->value().toInt() == staleDesignMarker))
        marker->setValue(0);
}

void resetMarker(DevicePreset *preset, int output, bool force)
{
    // This also catches the -1 that outputOf() gives for an address outside the outputs, which
    // makes the reset do nothing.
    if (output < 0 || output >= preset->outputCount())
        return;
    resetMarker(markerOf(preset->output(output)), force);
}

void resetEveryMarker(DevicePreset *preset)
{
    for (const TreeItem *output : preset->deviceItem()->children(outputTag))
        resetMarker(markerOf(output), false);
}

// A negative index in the pattern matches any index, while the tags and the depth must agree
// exactly. A pattern for target-spl with output index -1 therefore matches the target-spl of
// output 3, but a pattern with output index 0 does not.
bool patternMatches(const TreeItemAddress &pattern, const TreeItemAddress &address)
{
    if (pattern.size() != address.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const TreeItemAddress::Segment &p = pattern.segment(i);
        const TreeItemAddress::Segment &a = address.segment(i);
        if (p.tag != a.tag || (p.index >= 0 && p.index != a.index))
            return false;
    }
    return true;
}

// Largest entry of the value list of "max-order"; no limit without a list.
int largestMaxOrder(const DevicePreset *preset)
{
    const TreeItemDescription *description = preset->itemDescription(maxOrderTag);
    if (!description || !description->hasValueList())
        return std::numeric_limits<int>::max();
    int largest = std::numeric_limits<int>::min();
    for (const QString &entry : description->valueList())
        largest = std::max(largest, entry.toInt());
    return largest;
}

// A special filter's max-order must allow its order: raised to the order
// rounded up to even, but never past the largest max-order that the element
// accepts. A filter whose order exceeds even that keeps its order and the
// largest max-order, and the preset check reports it; writing the largest
// max-order with rules would cut the user's order instead.
void raiseMaxOrder(DevicePreset *preset, const TreeItemAddress &filter)
{
    const TreeItemAddress maxOrder = filter.subAddress(maxOrderTag);
    // Elements that are not marked special, or that have no max-order, have no limit to raise.
    if (!boolValueOr(preset, filter.subAddress(isSpecialTag), false) || !preset->hasItem(maxOrder))
        return;
    const int order = preset->value(filter.subAddress(orderTag)).toInt();
    const int current = preset->value(maxOrder).toInt();
    if (current >= order)
        return;
    // With a largest max-order of 8, order 7 needs 8, which is written with rules; the nested run
    // finds 7 within 8 and keeps the order. Order 9 would need 10, so the item is set to 8
    // directly and the order stays 9.
    const int needed = order % 2 != 0 ? order + 1 : order;
    const int largest = largestMaxOrder(preset);
    if (needed <= largest)
        preset->setValue(maxOrder, needed);
    else if (current < largest)
        preset->item(maxOrder)->setValue(largest);
}

// Writes that follow from the stored value. They go through preset->setValue() and so bring their
// own follow-ups, which end once order and max-order agree. An is-special flag is handled by its
// parent: on a filter it concerns the order limit, on an output the configurable flags.
void followUpRules(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                   const QVariant &value)
{
    const TreeItemAddress parent = address.parentAddress();
    const QString parentTag = parent.isEmpty() ? QString() : parent.lastTag();

    if (tag == orderTag || (tag == isSpecialTag && parentTag == filterTag)) {
        raiseMaxOrder(preset, parent);
    } else if (tag == maxOrderTag) {
        // Lowering max-order to 6 on a special filter of order 8 writes order 6. That nested write
        // calls raiseMaxOrder(), which finds 6 sufficient and stops.
        const TreeItemAddress order = parent.subAddress(orderTag);
        const int maximum = value.toInt();
        if (boolValueOr(preset, parent.subAddress(isSpecialTag), false)
            && preset->value(order).toInt() > maximum) {
            preset->setValue(order, maximum);
        }
    } else if (tag == activeTag && parentTag == crossoverFirTag) {
        // Runs after automaticPreFirDelay(), so the 0 replaces a delay computed there. Writing it
        // with rules also brings the output's delay sum up to date.
        if (!value.toBool())
            preset->setValue(outputAddress(outputOf(address)).subAddress(preFirDelayTag), 0);
    } else if (tag == isSpecialTag && parentTag == outputTag) {
        // Only switching the flag off has consequences. Clearing iirs-configurable here enters the
        // branch below through the nested write and so clears the is-special flags of the output's
        // EQs and filters too.
        if (!value.toBool()) {
            for (const char *flag : {"iirs-configurable", "limiter-configurable"}) {
                const TreeItemAddress flagAddress = parent.subAddress(QLatin1String(flag));
                if (preset->hasItem(flagAddress))
                    preset->setValue(flagAddress, false);
            }
        }
    } else if (tag == QLatin1String("iirs-configurable")) {
        // Every EQ's, then every filter's is-special, in child order.
        const bool special = value.toBool();
        // The addresses are collected before the first write, because each write runs the whole
        // rule set and the item lists should not be in use meanwhile.
        QList<TreeItemAddress> flags;
        const TreeItem *output = preset->item(parent);
        for (const QString &itemTag : {QStringLiteral("eq"), filterTag}) {
            const QList<TreeItem *> items = output->children(itemTag);
            for (int k = 0; k < items.size(); ++k) {
                // An item without the flag is skipped but still counts in k, so k remains the
                // item's index among the children of its tag.
                if (items.at(k)->hasChild(isSpecialTag))
                    flags.append(TreeItemAddress{parent, itemTag, k, isSpecialTag});
            }
        }
        for (const TreeItemAddress &flag : qAsConst(flags))
            preset->setValue(flag, special);
    }
}

// Recomputes pre-FIR delays after a write of a value they depend on: for all outputs with the tags
// listed here, or for the written output with its measurement or its crossover FIR's taps and
// active. The "active" of an EQ or a filter does not trigger it.
void automaticPreFirDelay(DevicePreset *preset, const TreeItemAddress &address, const QString &tag)
{
    static const QSet<QString> everyOutputTags{
        QStringLiteral("measurement-mic-distance"), QStringLiteral("samplerate"),
        QStringLiteral("auto-pre-delay"), QStringLiteral("target-delay"),
        QStringLiteral("delay-locked"), QStringLiteral("xover-type"), algorithmIdTag};
    const bool everyOutput = everyOutputTags.contains(tag);
    const bool ownOutput =
        !everyOutput
        && (tag == measurementIdTag
            || (address.containsTag(crossoverFirTag)
                && (tag == QLatin1String("taps") || tag == activeTag)));
    if (!everyOutput && !ownOutput)
        return;
    // Reads the stored switch, so this has to follow the write. Switching auto-pre-delay on thus
    // recomputes the delays at once, while switching it off leaves them as they are.
    if (!preset->deviceItem()->childValue(QStringLiteral("auto-pre-delay")).toBool())
        return;
    if (everyOutput) {
        for (int i = 0; i < preset->outputCount(); ++i)
            updatePreFirDelay(preset, i);
    } else {
        updatePreFirDelay(preset, outputOf(address));
    }
}

// Called only when the write changed something. The order of the tests matters: "active" directly
// below crossover-fir must be caught before the general crossover case, because it clears the
// marker by force and not only at the value 2.
void resetMarkersAfterChange(DevicePreset *preset, const TreeItemAddress &address,
                             const QString &tag)
{
    static const QSet<QString> everyMarkerTags{
        QStringLiteral("measurement-mic-distance"), QStringLiteral("xover-type"),
        QStringLiteral("overlap-active"), QStringLiteral("overlap-ratio")};
    if (everyMarkerTags.contains(tag)) {
        resetEveryMarker(preset);
    } else if (tag == activeTag && address.size() >= 2
               && address.tagAt(address.size() - 2) == crossoverFirTag) {
        resetMarker(preset, outputOf(address), true);
    } else if (tag != algorithmIdTag
               && (address.containsTag(crossoverFirTag) || tag == preFirDelayTag
                   || tag == measurementIdTag)) {
        // The condition leaves out algorithm-id, which itself lies in crossover-fir: a newly
        // written 2 would otherwise be set back to 0 at once.
        resetMarker(preset, outputOf(address), false);
    }
}

} // namespace

bool writeValueWithRules(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    const QString tag = address.lastTag();
    if (tag == QLatin1String("characteristic")) {
        // The order belonging to a characteristic has the same parent and the same index, so
        // characteristic 1 adapts order 1 and leaves order 0 alone.
        const TreeItemAddress order =
            address.parentAddress().subAddress(orderTag, address.lastIndex());
        if (preset->hasItem(order)) {
            const int characteristic = value.toInt();
            const int current = preset->value(order).toInt();
            // A Bessel order of 12 becomes 10 and a Linkwitz-Riley order of 5 becomes 6, before
            // the characteristic is stored. The order is written with the full rules, so order
            // locks and max-order follow it.
            if (characteristic == characteristicBessel && current > besselMaxOrder)
                preset->setValue(order, besselMaxOrder);
            else if (characteristic == characteristicLinkwitzRiley && current % 2 != 0)
                preset->setValue(order, current + 1);
        }
    }
    QVariant stored = value;
    if (tag == QLatin1String("taps") || tag == delayTag) {
        // Taps and delays are even sample counts on the device.
        bool ok = false;
        // A value that does not convert to an integer is stored as given. 511 becomes 512 and -3
        // becomes -2; the largest int is odd and goes down by one, since adding one would
        // overflow.
        const int n = value.toInt(&ok);
        if (ok && n % 2 != 0)
            stored = n < std::numeric_limits<int>::max() ? n + 1 : n - 1;
    }
    // The class-qualified call picks the base implementation and bypasses an override, which keeps
    // this write from starting the rule set again.
    return preset->description()->PresetDescription::setValue(preset, address, stored);
}

bool writeValuesWithRules(DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                          const QVariant &value)
{
    bool changed = false;
    // The write stands to the left of ||, so it is carried out for every address. The other way
    // round, the first change would end the writing.
    for (const TreeItemAddress &address : preset->expandAddresses(patterns))
        changed = writeValueWithRules(preset, address, value) || changed;
    return changed;
}

bool applyLock(DevicePreset *preset, const TreeItemAddress &written, const TreeItemAddress &lock,
               const QVariant &value)
{
    const QList<TreeItemAddress> group = lockedAddresses(lock, preset);
    // The lock itself is not stored yet at this point; setValueWithRules() does that after the
    // lock step. Switching a lock off does not enter this branch and equalises nothing.
    if (written == lock && value.toBool()) {
        for (const auto &requirement : lockRequirements(lock, preset)) {
            // A crossover lock that names no output has nothing to require.
            if (preset->hasItem(requirement.first))
                writeValueWithRules(preset, requirement.first, requirement.second);
        }
        // Expanded after the requirements are written, so the value copied to the group is the one
        // that holds then. With values 5, 7, 7 in the group, all become 5.
        const QList<TreeItemAddress> members = preset->expandAddresses(group);
        if (members.isEmpty())
            return false;
        return writeValuesWithRules(preset, group, preset->value(members.first()));
    }
    for (const TreeItemAddress &pattern : group) {
        if (patternMatches(pattern, written)) {
            // The stored state of the lock decides. When it is set, the group write includes the
            // written element itself.
            if (!preset->value(lock).toBool())
                return false;
            return writeValuesWithRules(preset, group, value);
        }
    }
    return false;
}

// Needed after structural changes such as a new input type, when a lock may still be set although
// its group no longer agrees.
void releaseBrokenLocks(DevicePreset *preset)
{
    for (const TreeItemAddress &lock : preset->expandAddresses(lockAddresses())) {
        TreeItem *lockItem = preset->item(lock);
        if (!lockItem->value().toBool())
            continue;
        bool broken = false;
        // Members are compared with the first one by binary value. An empty group skips the loop,
        // so first() is not called on an empty list and the requirements alone decide.
        const QList<TreeItem *> group = preset->findItems(lockedAddresses(lock, preset));
        for (const TreeItem *member : group) {
            if (member->binaryValue() != group.first()->binaryValue()) {
                broken = true;
                break;
            }
        }
        if (!broken) {
            for (const auto &requirement : lockRequirements(lock, preset)) {
                // A requirement whose element does not exist counts as unmet here, whereas
                // applyLock() passes over it.
                if (!preset->hasItem(requirement.first)
                    || preset->value(requirement.first) != requirement.second) {
                    broken = true;
                    break;
                }
            }
        }
        if (broken)
            lockItem->setValue(false);
    }
}

// Runs before the caller stores the new xover-type, so nested rule writes still read the old type
// from the preset. The type must therefore come from the parameter.
void adaptToCrossoverType(DevicePreset *preset, int crossoverType)
{
    enum { Off = 0, FirWithoutCompensation = 1, FirWithCompensation = 2, Iir = 3 };
    if (crossoverType < Off || crossoverType > Iir)
        return;
    TreeItem *device = preset->deviceItem();
    const QList<TreeItem *> outputs = device->children(outputTag);
    const QString iirsConfigurable = QStringLiteral("iirs-configurable");
    for (int i = 0; i < outputs.size(); ++i) {
        TreeItem *output = outputs.at(i);
        TreeItem *crossover = output->child(crossoverFirTag);
        const TreeItemAddress out = outputAddress(i);
        const TreeItemAddress crossoverActive = TreeItemAddress{out, crossoverFirTag, activeTag};
        // IIR switches the crossover FIR off and goes on to the next output, leaving the filters
        // and their flags as they are.
        if (crossoverType == Iir) {
            preset->setValue(crossoverActive, false);
            continue;
        }
        const bool fir = crossoverType != Off;
        // Written with rules: for type Off this also sets the pre-FIR delay to 0 through
        // followUpRules().
        preset->setValue(crossoverActive, fir);
        if (output->hasChild(iirsConfigurable))
            preset->setValue(out.subAddress(iirsConfigurable), false);
        for (TreeItem *filter : output->children(filterTag))
            filter->setChildValue(activeTag, false);
        if (!fir)
            continue;
        crossover->setChildValue(QStringLiteral("ir-windowing"), true);
        crossover->setChildValue(QStringLiteral("equalize-measurement"),
                                 crossoverType == FirWithCompensation);
        device->setChildValue(QStringLiteral("spl-locked"), true);
        device->setChildValue(QStringLiteral("delay-locked"), true);
        // Both locks have just been set and demand equal targets, so the values of output 0 are
        // copied to all outputs; index -1 in the address stands for every output.
        for (const char *target : {"target-spl", "target-delay"}) {
            const TreeItemAddress every{deviceTag, outputTag, -1, crossoverFirTag, QLatin1String(target)};
            const TreeItemAddress first{deviceTag, outputTag, 0, crossoverFirTag, QLatin1String(target)};
            preset->setValues({every}, preset->value(first));
        }
    }
}

// The steps depend on their order: groups are adapted before the value is stored, derived values
// are computed after it.
bool setValueWithRules(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    const QString tag = address.lastTag();

    if (tag == QLatin1String("limiter-type")) {
        adaptPresetToLimiterType(preset, address.parentAddress(), value.toInt());
    } else if (tag == QLatin1String("xover-type")) {
        adaptToCrossoverType(preset, value.toInt());
    } else if (tag == QLatin1String("inputtype")) {
        updateDeviceInputs(preset, address, value.toInt());
        updateXoverLocksForInputType(preset, address, value.toInt());
        // Comes after the inputs and their crossover locks are adapted and before the lock step
        // below, so that a lock that no longer holds does not spread values.
        releaseBrokenLocks(preset);
    }

    bool changed = false;
    const QString lockTag = lockTagFor(tag);
    if (!lockTag.isEmpty()) {
        for (const TreeItemAddress &lock : preset->expandAddresses(lockAddresses())) {
            // A lock of another kind neither ties this value nor is it.
            if (lock.lastTag() != lockTag)
                continue;
            const bool tied = applyLock(preset, address, lock, value);
            // A tied write may have changed several outputs, so all markers are checked and not
            // just that of the written output.
            if (tied)
                resetEveryMarker(preset);
            changed = changed || tied;
        }
    }

    // Still needed after the lock step, which does not store the lock itself or a value that no
    // set lock ties. If the group write already stored this element, `changed` keeps that result.
    changed = writeValueWithRules(preset, address, value) || changed;

    if (changed)
        resetMarkersAfterChange(preset, address, tag);
    // From here on the steps run even when nothing changed, so writing the same value again
    // refreshes the derived values.
    automaticPreFirDelay(preset, address, tag);
    followUpRules(preset, address, tag, value);

    if (tag == preFirDelayTag || tag == postFirDelayTag) {
        const TreeItemAddress output = address.parentAddress();
        // Both parts are read back after the write: 100 before and 24 after the FIR give a delay
        // of 124. The sum is set on the item, without another run of the rules.
        const int sum = preset->value(output.subAddress(preFirDelayTag)).toInt()
                        + preset->value(output.subAddress(postFirDelayTag)).toInt();
        preset->item(output.subAddress(delayTag))->setValue(sum);
    }
    return changed;
}

} // namespace Orv
