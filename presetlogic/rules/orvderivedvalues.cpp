/*
 * Computes preset values that depend on other values and writes them back or returns them as
 * ranges. The outputs' input types determine both the device inputs and the crossover locks; a
 * type that is about to change is passed in and takes the place of the stored one. The delay
 * functions share measurementDelayMs() and convert between milliseconds and samples at the fixed
 * preset rate, whereas the FIR latency uses the device's own sample rate. Functions that change a
 * child count do so before they look up the items, so that the items they fill are the current
 * ones.
 */
#include "orvderivedvalues.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "orvinputtypes.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetvalueor.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orv {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString inputTypeTag = QStringLiteral("inputtype");
const QString xoverLockTag = QStringLiteral("xover-lock");
const QString outputMapTag = QStringLiteral("output-map");

const TreeItemAddress &device()
{
    static const TreeItemAddress address{deviceTag};
    return address;
}

// The index -1 stands for every output, so the pattern selects the input types of all of them.
const TreeItemAddress &outputInputTypes()
{
    static const TreeItemAddress pattern{deviceTag, outputTag, -1, inputTypeTag};
    return pattern;
}


TreeItemAddress crossoverFir(int output)
{
    return TreeItemAddress{deviceTag, outputTag, output, "crossover-fir"};
}

// Measurement delay (ms) of the measurement as the output sees it: the
// context's delay minus the sound's travel time over the microphone
// distance; 0 when the context does not know the measurement.
double measurementDelayMs(const DevicePreset *preset, int measurementId)
{
    const TreeItemAddress address{contextAddress(), "measurement-delay", measurementId};
    if (!preset->hasItem(address))
        return 0.0;
    const double micDistance =
        preset->deviceItem()->childValue(QStringLiteral("measurement-mic-distance")).toDouble();
    // A distance of 3.4357 m takes 10 ms, so a context delay of 25 ms becomes 15 ms. The result is
    // negative when the travel time is the longer one.
    return preset->value(address).toDouble() - micDistance / speedOfSound * 1000.0;
}

// Rounds halves away from zero; saturates to the int range (NaN gives 0).
int roundToInt(double x)
{
    if (std::isnan(x))
        return 0;
    const double rounded = std::round(x);
    // Casting a double outside the int range is undefined behaviour, so both limits are tested
    // before the cast.
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

} // namespace

void updateDeviceInputs(DevicePreset *preset, const TreeItemAddress &address, int inputType)
{
    QSet<int> used;
    for (const TreeItemAddress &typeAddress : preset->expandAddresses({outputInputTypes()})) {
        // The new type counts only if the address equals the full inputtype address of an output;
        // otherwise the stored types alone decide.
        const int type = typeAddress == address ? inputType : preset->value(typeAddress).toInt();
        used.unite(sourceInputs(type));
    }
    QList<int> inputs = used.values();
    std::sort(inputs.begin(), inputs.end());
    // Summed input types can draw on more single inputs than the device
    // holds; the lowest ones keep an input.
    const int maxInputs = preset->description()->maxChildren(deviceTag, inputTag);
    // mid() returns the whole list for a negative length, so the maximum is raised to at least 0.
    if (inputs.size() > maxInputs)
        inputs = inputs.mid(0, std::max(maxInputs, 0));

    preset->setChildCount(device(), inputTag, inputs.size());
    const QList<TreeItem *> inputTypes =
        preset->findItems({TreeItemAddress{deviceTag, inputTag, -1, inputTypeTag}});
    // The smaller size guards both at() calls in case the tree holds another number of inputs than
    // was asked for.
    const int n = std::min(inputTypes.size(), inputs.size());
    // The number of the single input serves directly as the position in the value list of the
    // inputtype item.
    for (int i = 0; i < n; ++i)
        inputTypes.at(i)->setValueIndex(inputs.at(i));
}

void updateXoverLocksForInputType(DevicePreset *preset, const TreeItemAddress &address,
                                  int inputType)
{
    QList<int> types;
    for (const QVariant &value : preset->values({outputInputTypes()}))
        types.append(value.toInt());
    // Any address inside an output will do here. Without an output segment, or with an index
    // outside the list, the locks are rebuilt from the stored types.
    const int outputSegment = address.indexOfTag(outputTag);
    if (outputSegment >= 0) {
        const int output = address.indexAt(outputSegment);
        if (output >= 0 && output < types.size())
            types[output] = inputType;
    }
    rebuildXoverLocks(preset, types);
}

// A type shared by k outputs needs k - 1 locks: A, A, B, A gives two for A and none for B. The set
// has to hold only types from the list, because an absent one would count as -1.
int sharedInputTypePairs(const QSet<int> &distinctTypes, const QList<int> &outputInputTypes)
{
    int pairs = 0;
    for (int type : distinctTypes) {
        if (type != InputOff)
            pairs += outputInputTypes.count(type) - 1;
    }
    return pairs;
}

void rebuildXoverLocks(DevicePreset *preset, const QList<int> &outputInputTypes)
{
    const QSet<int> distinct(outputInputTypes.cbegin(), outputInputTypes.cend());
    preset->setChildCount(device(), xoverLockTag,
                          sharedInputTypePairs(distinct, outputInputTypes));

    // Each lock takes up the walk through the outputs where the previous one stopped. For the
    // types A, B, A, A the first lock stops at position 0 with B, A, A remaining and gets 0 and 0
    // + 1 + 1 = 2. The second passes over B, stops at position 2 and gets 2 and 3.
    QList<int> remaining = outputInputTypes;
    int position = -1;
    for (TreeItem *lock : preset->findItems({TreeItemAddress{deviceTag, xoverLockTag, -1}})) {
        int type = InputOff;
        bool found = false;
        while (!remaining.isEmpty()) {
            ++position;
            type = remaining.takeFirst();
            if (type != InputOff && remaining.contains(type)) {
                found = true;
                break;
            }
        }
        // The list is used up, so any lock items left over keep their values.
        if (!found)
            break;
        lock->child(outputMapTag, 0)->setValue(position);
        lock->child(outputMapTag, 1)->setValue(position + 1 + remaining.indexOf(type));
    }
}

UnitConverters::DelayTime autoPreFirDelay(const DevicePreset *preset, int output)
{
    // Read through the items: this runs for every output on many writes.
    const TreeItem *device = preset->deviceItem();
    const TreeItem *out = preset->output(output);
    const TreeItem *fir = out->child(QStringLiteral("crossover-fir"));
    const bool active = fir->childValue(QStringLiteral("active")).toBool();
    const int measurementId = out->childValue(QStringLiteral("measurement-id")).toInt();
    // A measurement-id of 0 means that no measurement is chosen, so there is no measurement delay
    // to subtract.
    const bool equalize =
        fir->childValue(QStringLiteral("equalize-measurement")).toBool() && measurementId != 0;
    const double taps = fir->childValue(QStringLiteral("taps")).toInt();
    const double target = fir->childValue(QStringLiteral("target-delay")).toDouble();
    const double sampleRate = device->childValue(QStringLiteral("samplerate")).toInt();

    // With a target of 20 ms, a measurement delay of 3 ms and 960 taps at 48000 Hz, the FIR takes
    // 10 ms and 7 ms remain, returned as 0.007 s.
    const double measurementMs = equalize ? measurementDelayMs(preset, measurementId) : 0.0;
    // Half the FIR length is its own latency. A sample rate of 0 makes it
    // infinite (or NaN for 0 taps); both end as a delay of 0 below.
    const double firMs = active ? taps * 1000.0 / (2.0 * sampleRate) : 0.0;
    // The maximum with 0 first also turns NaN into 0.
    const double seconds = std::max(0.0, target - measurementMs - firMs) / 1000.0;
    return UnitConverters::DelayTime{seconds, 20.0, presetDelaySampleRate};
}

void updatePreFirDelay(DevicePreset *preset, int output)
{
    const TreeItem *fir = preset->output(output)->child(QStringLiteral("crossover-fir"));
    // With an inactive FIR or another algorithm the stored pre-FIR delay is left as it is, not
    // reset to 0.
    if (!fir->childValue(QStringLiteral("active")).toBool())
        return;
    const int algorithmId = fir->childValue(QStringLiteral("algorithm-id")).toInt();
    if (algorithmId != 0 && algorithmId != 2)
        return;
    const UnitConverters::DelayTime delay = autoPreFirDelay(preset, output);
    // A delay of 0.007 s becomes 336 samples; the rounding matters because the product of two
    // doubles may fall just below the whole number.
    const int samples = roundToInt(delay.time * delay.sampleRate);
    preset->setValue(TreeItemAddress{deviceTag, outputTag, output, "pre-fir-delay"}, samples);
}

QVector<int> intValues(const DevicePreset *preset, const QList<TreeItemAddress> &patterns)
{
    QVector<int> result;
    for (const QVariant &value : preset->values(patterns))
        result.append(value.toInt());
    return result;
}

void setChildCountWithRules(DevicePreset *preset, const TreeItemAddress &parentAddress,
                            const QString &childTag, int n)
{
    // Without input types every output counts as fed by the same input.
    if (childTag == outputTag
        && !preset->description()->isValidAddress(
            TreeItemAddress{deviceTag, inputTag, 0, inputTypeTag})) {
        // Only equality matters to rebuildXoverLocks(), apart from Off, which it skips. As long as
        // 0 is not Off, three outputs give the locks 0 with 1 and 1 with 2.
        QList<int> sameInput;
        for (int i = 0; i < n; ++i)
            sameInput.append(0);
        rebuildXoverLocks(preset, sameInput);
    }
    // The qualified name calls PresetDescription's own implementation even when the description
    // overrides it, so an override can delegate to this function without calling itself again.
    preset->description()->PresetDescription::setChildCount(preset, parentAddress, childTag, n);
}

// The lower end starts from the measurement delay, and the upper end from the delay plus the full
// FIR length. With a delay of 480 samples, 960 taps and a measurement delay of 5 ms, the range is
// 10 + 5 = 15 ms to 1440 / 48 = 30 ms.
QPair<double, double> targetDelayRange(const DevicePreset *preset, int output)
{
    const TreeItemAddress out = outputAddress(output);
    const TreeItemAddress fir = crossoverFir(output);
    const int measurementId = preset->value(out.subAddress("measurement-id")).toInt();
    if (measurementId < 1 || !preset->value(fir.subAddress("equalize-measurement")).toBool()
        || !preset->value(fir.subAddress("active")).toBool()) {
        return {0.0, std::numeric_limits<double>::max()};
    }
    const double base = measurementDelayMs(preset, measurementId);
    const double taps = preset->value(fir.subAddress("taps")).toDouble();
    double delay = 0.0;
    double low = base;
    // With the automatic delay on, the current delay does not bind the target: the upper end uses
    // the largest delay the description allows, or 0 without a description, and the lower end is
    // the measurement delay alone.
    if (preset->value(TreeItemAddress{deviceTag, "auto-pre-delay"}).toBool()) {
        const TreeItemDescription *delayDescription = preset->itemDescription("delay");
        delay = delayDescription ? delayDescription->max() : 0.0;
    } else {
        delay = preset->value(out.subAddress("delay")).toInt();
        low = delay / presetDelaySampleRate * 1000.0 + base;
    }
    return {low, (delay + taps) / presetDelaySampleRate * 1000.0};
}

QPair<double, double> recommendedRangeWithRules(const DevicePreset *preset,
                                                const TreeItemAddress &address)
{
    // As in setChildCountWithRules(), the qualified call reaches the base range without going
    // through an override.
    QPair<double, double> range =
        preset->description()->PresetDescription::recommendedRange(preset, address);
    if (address.isEmpty())
        return range;
    const QString tag = address.lastTag();
    if (tag == QLatin1String("target-delay")) {
        QList<int> outputs;
        // Locked delays need one target that suits all outputs, so their ranges are intersected: 5
        // to 30 and 12 to 25 leave 12 to 25. Otherwise only the output in the address counts.
        if (preset->value(TreeItemAddress{deviceTag, "delay-locked"}).toBool()) {
            for (int i = 0; i < preset->outputCount(); ++i)
                outputs.append(i);
        } else {
            const int segment = address.indexOfTag(outputTag);
            if (segment >= 0)
                outputs.append(address.indexAt(segment));
        }
        for (int output : qAsConst(outputs)) {
            const QPair<double, double> outputRange = targetDelayRange(preset, output);
            range.first = std::max(range.first, outputRange.first);
            range.second = std::min(range.second, outputRange.second);
        }
    } else if (tag == QLatin1String("pre-fir-delay")) {
        // The pre- and post-FIR delays share one maximum, so each is limited by what the other
        // leaves: of 1000 samples, a post-FIR delay of 300 leaves 700.
        range.second -= preset->value(address.parentAddress().subAddress("post-fir-delay")).toInt();
    } else if (tag == QLatin1String("post-fir-delay")) {
        range.second -= preset->value(address.parentAddress().subAddress("pre-fir-delay")).toInt();
    }
    return range;
}

} // namespace Orv
