/*
 * Checks a whole preset against the ORV rules and gathers the violations in one list.
 * findPresetIssues starts with the issues of the base description and hands the same list to the
 * append helpers, so the order of its calls is the order of the issues. The helpers turn the
 * yes/no answers of the check functions into issues that carry the offending addresses. What a set
 * lock has to keep equal comes from the lock model. Apart from this, dependentAddresses tells
 * which recommended ranges move when a value changes.
 */
#include "orvpresetissues.h"

#include "devicepreset.h"
#include "orvamplifierissues.h"
#include "orvlockmodel.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetvalueor.h"
#include "treeitem.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace Orv {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString outputTag = QStringLiteral("output");
const QString crossoverFirTag = QStringLiteral("crossover-fir");
const QString filterTag = QStringLiteral("filter");
const QString activeTag = QStringLiteral("active");
const QString isSpecialTag = QStringLiteral("is-special");
const QString iirsConfigurableTag = QStringLiteral("iirs-configurable");
const QString outputMapTag = QStringLiteral("output-map");
const QString xoverLockTag = QStringLiteral("xover-lock");
const QString eqTag = QStringLiteral("eq");
const QString targetDelayTag = QStringLiteral("target-delay");

// These are the stored values of the device's xover-type. checkXoverConsistency takes the first
// and last of them as the bounds of the known types, so they have to stay contiguous.
enum CrossoverType : int {
    CrossoverOff = 0,
    CrossoverFirWithoutCompensation = 1,
    CrossoverFirWithCompensation = 2,
    CrossoverIir = 3,
    CrossoverCustom = 4,
};

PresetIssue issue(PresetIssue::Kind kind, const QList<TreeItemAddress> &addresses)
{
    return PresetIssue{kind, addresses};
}

bool anyFilterActive(const TreeItem *output)
{
    const QList<TreeItem *> filters = output->children(filterTag);
    return std::any_of(filters.cbegin(), filters.cend(),
                       [](const TreeItem *filter) { return filter->childValue(activeTag).toBool(); });
}

// What every crossover type except Custom shares: no IIR the user can
// configure and no active filter where the crossover is a FIR or off.
bool iirsOff(const TreeItem *output)
{
    return !output->childValue(iirsConfigurableTag).toBool() && !anyFilterActive(output);
}

// Compares one output with the device-wide type. The FIR types ask for an active, windowed FIR,
// both the delay and the SPL lock set, and the IIRs off; the IIR type asks only that the FIR is
// inactive, whatever its filters do. The default case lets Custom through.
bool outputFitsCrossoverType(const DevicePreset *preset, const TreeItem *output, int type)
{
    const TreeItem *crossover = output->child(crossoverFirTag);
    const bool firActive = crossover->childValue(activeTag).toBool();
    switch (type) {
    case CrossoverOff:
        return !firActive && iirsOff(output);
    case CrossoverFirWithoutCompensation:
    case CrossoverFirWithCompensation:
        // The equality binds tighter than the surrounding conjunctions, so equalize-measurement
        // has to match the type in both directions: type 1 needs it off, type 2 needs it on.
        return firActive && crossover->childValue(QStringLiteral("ir-windowing")).toBool()
               && crossover->childValue(QStringLiteral("equalize-measurement")).toBool()
                      == (type == CrossoverFirWithCompensation)
               && preset->value(TreeItemAddress{deviceTag, "delay-locked"}).toBool()
               && preset->value(TreeItemAddress{deviceTag, "spl-locked"}).toBool()
               && iirsOff(output);
    case CrossoverIir:
        return !firActive;
    default:
        return true;
    }
}

bool bandActive(const TreeItem *band)
{
    return band->childValue(activeTag).toBool();
}

// A band without an eq child counts as having its eq inactive, which suits a Simple limiter but
// fails a TwoBand one.
bool bandEqActive(const TreeItem *band)
{
    return band->hasChild(eqTag) && band->child(eqTag)->childValue(activeTag).toBool();
}

// The lock that holds `lock` (the address up to its xover-lock segment).
TreeItemAddress crossoverLockOf(const TreeItemAddress &lock)
{
    TreeItemAddress address = lock;
    const int position = lock.indexOfTag(xoverLockTag);
    while (address.size() > position + 1)
        address.removeLast();
    return address;
}

// A set crossover lock must name two existing outputs. The lock model lets
// such a lock tie nothing, so that the rules never spread a value to every
// output; the check still reports it, so that it gets switched off.
bool crossoverLockNamesOutputs(const DevicePreset *preset, const TreeItemAddress &lock)
{
    // The device-wide delay and SPL locks have no xover-lock segment and no outputs to name, so
    // they pass here.
    if (lock.indexOfTag(xoverLockTag) < 0)
        return true;
    const TreeItemAddress crossoverLock = crossoverLockOf(lock);
    const int outputs = preset->outputCount();
    for (int side = 0; side < 2; ++side) {
        const TreeItemAddress map = crossoverLock.subAddress(outputMapTag, side);
        if (!preset->hasItem(map))
            return false;
        const int output = preset->value(map).toInt();
        if (output < 0 || output >= outputs)
            return false;
    }
    return true;
}

// A lock holds when its outputs exist, the values it ties are equal and its extra requirements are
// met. The outputs come first: a crossover lock with a bad output-map gets an empty group and no
// requirements from the lock model, and would otherwise pass.
bool lockHolds(const DevicePreset *preset, const TreeItemAddress &lock)
{
    if (!crossoverLockNamesOutputs(preset, lock))
        return false;
    // An empty group has nothing to differ from.
    const QList<TreeItem *> group = preset->findItems(lockedAddresses(lock, preset));
    // Comparing each member with the first is enough to show that all are equal. With an empty
    // group the loop body does not run, so first() is not called on an empty list.
    for (const TreeItem *member : group) {
        if (member->binaryValue() != group.first()->binaryValue())
            return false;
    }
    // A required item that is missing fails the lock just as a differing value does.
    for (const LockRequirement &requirement : lockRequirements(lock, preset)) {
        if (!preset->hasItem(requirement.first)
            || preset->value(requirement.first) != requirement.second)
            return false;
    }
    return true;
}

// Collects the issues of a single output. The tests are independent of each other, so one output
// can add several issues; each names the value that is reported, not every value that took part in
// the comparison.
void appendOutputIssues(const DevicePreset *preset, int output, QList<PresetIssue> &issues)
{
    const TreeItemAddress out = outputAddress(output);

    // The limiter check reads the RMS bands as direct children, so it is run just for outputs that
    // have them.
    if (preset->hasItem(out.subAddress(QStringLiteral("band-rmslimiter")))
        && !checkLimiterConsistency(preset, output))
        issues.append(issue(PresetIssue::Inconsistency, {out.subAddress(QStringLiteral("limiter-type"))}));

    const TreeItemAddress measurementId = out.subAddress(QStringLiteral("measurement-id"));
    const int measurement = preset->value(measurementId).toInt();
    // The measurement-id serves as the index of a measurement-delay entry in the context: id 3
    // resolves only if measurement-delay[3] is there.
    if (!preset->hasItem(contextAddress().subAddress(QStringLiteral("measurement-delay"), measurement)))
        issues.append(issue(PresetIssue::UnresolvedRef, {measurementId}));

    const TreeItemAddress delay = out.subAddress(QStringLiteral("delay"));
    const int preFir = preset->value(out.subAddress(QStringLiteral("pre-fir-delay"))).toInt();
    const int postFir = preset->value(out.subAddress(QStringLiteral("post-fir-delay"))).toInt();
    // The two partial delays have to add up to the whole: 100 before and 20 after the FIR fit a
    // delay of 120, while a delay of 130 is reported.
    if (preFir + postFir != preset->value(delay).toInt())
        issues.append(issue(PresetIssue::Inconsistency, {delay}));

    const TreeItemAddress isSpecial = out.subAddress(isSpecialTag);
    // An output whose IIRs are configurable has to be special itself. The reverse is allowed: a
    // special output may have iirs-configurable off. Both flags read as false when missing.
    if (boolValueOr(preset, out.subAddress(iirsConfigurableTag), false)
        && !boolValueOr(preset, isSpecial, false))
        issues.append(issue(PresetIssue::Inconsistency, {isSpecial}));

    if (!checkIirsConsistency(preset, out))
        issues.append(issue(PresetIssue::Inconsistency, {out.subAddress(iirsConfigurableTag)}));

    // The -1 is expanded to the filters that the output really has, so each bad filter gets an
    // issue with its own max-order address.
    for (const TreeItemAddress &filter : preset->expandAddresses({TreeItemAddress{out, filterTag, -1}})) {
        if (!checkFilterOrderConsistency(preset, filter))
            issues.append(issue(PresetIssue::Inconsistency, {filter.subAddress(QStringLiteral("max-order"))}));
    }
}

// Covers the device's own output maps and those inside the crossover locks. With 8 outputs, an
// entry of 7 is fine and an entry of 8 is an unresolved reference.
void appendOutputMapIssues(const DevicePreset *preset, QList<PresetIssue> &issues)
{
    static const QList<TreeItemAddress> maps{
        TreeItemAddress{deviceTag, outputMapTag, -1},
        TreeItemAddress{deviceTag, xoverLockTag, -1, outputMapTag, -1},
    };
    const int outputs = preset->outputCount();
    for (const TreeItem *map : preset->findItems(maps)) {
        // -1 stands for an unmapped output.
        if (map->value().toInt() >= outputs)
            issues.append(issue(PresetIssue::UnresolvedRef, {preset->addressOf(map)}));
    }
}

// A crossover lock joins two different outputs, so equal entries are reported whether or not any
// of its flags is set. Two unmapped entries, both -1, count as equal too.
void appendCrossoverLockPairIssues(const DevicePreset *preset, QList<PresetIssue> &issues)
{
    static const QList<TreeItemAddress> locks{TreeItemAddress{deviceTag, xoverLockTag, -1}};
    for (const TreeItem *lock : preset->findItems(locks)) {
        if (lock->child(outputMapTag, 0)->value().toInt() == lock->child(outputMapTag, 1)->value().toInt())
            issues.append(issue(PresetIssue::Inconsistency, {preset->addressOf(lock)}));
    }
}

void appendLockIssues(const DevicePreset *preset, QList<PresetIssue> &issues)
{
    // Expanding the patterns gives one address per existing lock flag, so each flag of a crossover
    // lock is judged and reported by itself. Flags that are off are skipped, however much their
    // values differ.
    for (const TreeItemAddress &lock : preset->expandAddresses(lockAddresses())) {
        if (preset->value(lock).toBool() && !lockHolds(preset, lock))
            issues.append(issue(PresetIssue::Inconsistency, {lock}));
    }
}

void appendTargetDelayIssues(const DevicePreset *preset, QList<PresetIssue> &issues)
{
    for (const TreeItemAddress &target : preset->expandAddresses(targetDelayAddresses())) {
        // Both ends of the range belong to it: with a range of 0 to 10, a target of exactly 10
        // raises no issue.
        const QPair<double, double> range = preset->recommendedRange(target);
        const double value = preset->value(target).toDouble();
        // NaN compares false both ways and is no violation.
        if (range.first > value || value > range.second)
            issues.append(issue(PresetIssue::RecommendedRangeViolation, {target}));
    }
}

} // namespace

const QList<TreeItemAddress> &targetDelayAddresses()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<TreeItemAddress> addresses{
        TreeItemAddress{deviceTag, outputTag, -1, crossoverFirTag, targetDelayTag}};
    return addresses;
}

QList<PresetIssue> findPresetIssues(const DevicePreset *preset)
{
    // The qualified name calls the base class's implementation directly, without virtual dispatch,
    // so an override that itself leads to findPresetIssues cannot send the call round in a circle.
    QList<PresetIssue> issues = preset->description()->PresetDescription::findIssues(preset);

    if (!checkXoverConsistency(preset))
        issues.append(issue(PresetIssue::Inconsistency, {TreeItemAddress{deviceTag, "xover-type"}}));

    const int outputs = preset->outputCount();
    for (int i = 0; i < outputs; ++i)
        appendOutputIssues(preset, i, issues);

    issues.append(findInputTypeIssues(preset));
    appendOutputMapIssues(preset, issues);
    appendCrossoverLockPairIssues(preset, issues);
    appendLockIssues(preset, issues);
    appendTargetDelayIssues(preset, issues);
    issues.append(findAmplifierIssues(preset));
    return issues;
}

// Sorts the changed value by its last tag into three cases: it moves the target delay of every
// output, that of its own output, or the other half of a split delay. Other tags move nothing.
QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed)
{
    if (changed.isEmpty())
        return {};
    static const QSet<QString> everyOutputTags{
        QStringLiteral("measurement-mic-distance"), QStringLiteral("auto-pre-delay"),
        QStringLiteral("samplerate"), QStringLiteral("delay-locked")};
    static const QSet<QString> ownOutputTags{
        QStringLiteral("measurement-id"), QStringLiteral("equalize-measurement"),
        QStringLiteral("delay"), QStringLiteral("taps")};

    const QString tag = changed.lastTag();
    if (everyOutputTags.contains(tag))
        return targetDelayAddresses();
    const int outputSegment = changed.indexOfTag(outputTag);
    // The output is looked up anywhere in the address, so values right under the output and deeper
    // ones, such as those of its crossover-fir, are treated alike. A change in output[3] yields
    // the target-delay of output[3] alone; outside an output these tags do not match.
    if (outputSegment >= 0 && ownOutputTags.contains(tag)) {
        return {TreeItemAddress{outputAddress(changed.indexAt(outputSegment)), crossoverFirTag,
                                targetDelayTag}};
    }
    // The two partial delays share a parent, and a change to one shifts the recommended range of
    // the other.
    if (tag == QLatin1String("pre-fir-delay"))
        return {changed.parentAddress().subAddress(QStringLiteral("post-fir-delay"))};
    if (tag == QLatin1String("post-fir-delay"))
        return {changed.parentAddress().subAddress(QStringLiteral("pre-fir-delay"))};
    return {};
}

bool checkXoverConsistency(const DevicePreset *preset)
{
    const int type = preset->value(TreeItemAddress{deviceTag, "xover-type"}).toInt();
    if (type < CrossoverOff || type > CrossoverCustom) {
        qCritical() << "Unknown xoverType" << type;
        return false;
    }
    // Custom allows any setup, so the outputs are not even looked at.
    if (type == CrossoverCustom)
        return true;
    const QList<TreeItem *> outputItems = preset->deviceItem()->children(outputTag);
    return std::all_of(outputItems.cbegin(), outputItems.cend(), [&](const TreeItem *output) {
        return outputFitsCrossoverType(preset, output, type);
    });
}

// Reads the limiter type and compares it with the active flags of the bands. Simple wants peak and
// RMS band 0 active without eq and band 1 of both inactive, TwoBand wants every band active with
// its eq, Off wants none active, and Custom takes anything.
bool checkLimiterConsistency(const DevicePreset *preset, int output)
{
    enum { Simple = 0, TwoBand = 1, Custom = 2, Off = 3 };
    const TreeItemAddress out = outputAddress(output);
    const int type = preset->value(out.subAddress(QStringLiteral("limiter-type"))).toInt();
    const TreeItem *outputItem = preset->item(out);
    const QString peak = QStringLiteral("band-peaklimiter");
    const QString rms = QStringLiteral("band-rmslimiter");
    const QList<TreeItem *> bands = outputItem->children(peak) + outputItem->children(rms);

    switch (type) {
    case Simple: {
        const TreeItem *peak0 = outputItem->child(peak, 0);
        const TreeItem *peak1 = outputItem->child(peak, 1);
        const TreeItem *rms0 = outputItem->child(rms, 0);
        const TreeItem *rms1 = outputItem->child(rms, 1);
        return bandActive(peak0) && !bandEqActive(peak0) && bandActive(rms0) && !bandEqActive(rms0)
               && !bandActive(peak1) && !bandActive(rms1);
    }
    case TwoBand:
        return std::all_of(bands.cbegin(), bands.cend(), [](const TreeItem *band) {
            return bandActive(band) && bandEqActive(band);
        });
    case Custom:
        return true;
    case Off:
        return std::none_of(bands.cbegin(), bands.cend(), bandActive);
    default:
        qCritical() << "Unknown limiterType" << type;
        return false;
    }
}

// Passes unless a special filter goes beyond its limit: with a max-order of 4, order 4 passes and
// order 5 fails.
bool checkFilterOrderConsistency(const DevicePreset *preset, const TreeItemAddress &filter)
{
    const TreeItemAddress maxOrder = filter.subAddress(QStringLiteral("max-order"));
    // The description is asked first, because a filter without max-order has nothing to be
    // compared with and its values must not be read.
    if (!preset->description()->isValidAddress(maxOrder))
        return true;
    // Only special filters can be changed in the controller, within max-order.
    if (!preset->value(filter.subAddress(isSpecialTag)).toBool())
        return true;
    return preset->value(filter.subAddress(QStringLiteral("order"))).toInt()
           <= preset->value(maxOrder).toInt();
}

bool checkIirsConsistency(const DevicePreset *preset, const TreeItemAddress &output)
{
    const bool configurable = boolValueOr(preset, output.subAddress(iirsConfigurableTag), false);
    // Looks for a counterexample: one eq or filter whose is-special differs from the output's flag
    // is enough to fail. With iirs-configurable off, a single special filter fails the output;
    // with it on, a single ordinary one does.
    return !anyValueMatches(preset,
                            {TreeItemAddress{output, eqTag, -1, isSpecialTag},
                             TreeItemAddress{output, filterTag, -1, isSpecialTag}},
                            [configurable](const QVariant &special) {
                                return special.toBool() != configurable;
                            });
}

} // namespace Orv
