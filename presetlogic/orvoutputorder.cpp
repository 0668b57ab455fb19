/*
 * Derives counts, names and amplifier channels from the position of the outputs, and changes their
 * number while keeping virtual outputs outside the block of real ones. Nothing is cached: the
 * block limits are recounted from the output items and their "virtual" flags on each call, so an
 * index taken before a structure change may mean another output afterwards. Items inserted or
 * removed directly on the device bypass the value rules; these run again when a value or count is
 * written back unchanged, as reapplyOutputRules() and adaptToAvailableInputs() do.
 */
#include "orvoutputorder.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "orvlockmodel.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QCoreApplication>

#include <algorithm>
#include <QVariant>

namespace Orv {

namespace {

const QString outputTag = QStringLiteral("output");
const QString inputTag = QStringLiteral("input");
const QString virtualTag = QStringLiteral("virtual");
const QString inputTypeTag = QStringLiteral("inputtype");
const QString outputMapTag = QStringLiteral("output-map");
const QString isSpecialTag = QStringLiteral("is-special");

// Output names are translated in the context of the base object class.
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QList<TreeItem *> outputItems(const DevicePreset *preset)
{
    return preset->deviceItem()->children(outputTag);
}


// A new output is not user controllable, so neither are its IIRs nor its
// limiter, as the rule of its "is-special" has it. The element defaults
// alone release the IIRs ("iirs-configurable" is true): on an IIR preset,
// whose crossover type leaves that flag alone, the preset would be stored
// with an inconsistency that only the next read repairs, and sent to a
// device so. Written straight: adding an output runs no rule.
void settleNewOutput(TreeItem *output)
{
    // An output whose "is-special" is true keeps its default flags, and so does one of a
    // description without that element.
    if (!output->hasChild(isSpecialTag) || output->childValue(isSpecialTag).toBool())
        return;
    for (const char *flag : {"iirs-configurable", "limiter-configurable"}) {
        if (output->hasChild(QLatin1String(flag)))
            output->setChildValue(QLatin1String(flag), false);
    }
}

// Settled before the device adopts it, so that it tells no value change.
TreeItem *newOutputItem(const DevicePreset *preset)
{
    // The item has no parent yet; the caller must hand it to the device, which then takes it into
    // its tree.
    auto *output = new TreeItem(preset->itemDescription(outputTag), true, nullptr);
    settleNewOutput(output);
    return output;
}

// "LF n" counted outward from the real block, or "HF n".
QString virtualBranchName(const DevicePreset *preset, int output, int lower)
{
    // With two lower virtual and four real outputs, output 1 is LF 1, output 0 is LF 2 and output
    // 6 is HF 1 (6 - 2 - 4 + 1).
    if (output < lower)
        return tr("LF %1").arg(lower - output);
    return tr("HF %1").arg(output - lower - realOutputCount(preset) + 1);
}

} // namespace

int outputCount(const DevicePreset *preset)
{
    return preset->outputCount();
}

bool isRealOutputItem(const TreeItem *output)
{
    return !output->hasChild(virtualTag) || !output->childValue(virtualTag).toBool();
}

bool isRealOutput(const DevicePreset *preset, int output)
{
    return isRealOutputItem(preset->output(output));
}

int realOutputCount(const DevicePreset *preset)
{
    int count = 0;
    // The index -1 selects the outputs of every index, so real outputs count wherever they stand,
    // even when virtual ones lie between them.
    for (const TreeItem *output : preset->findItems({TreeItemAddress{"device", outputTag, -1}})) {
        if (isRealOutputItem(output))
            ++count;
    }
    return count;
}

int lowerVirtualOutputCount(const DevicePreset *preset)
{
    int count = 0;
    for (const TreeItem *output : outputItems(preset)) {
        if (isRealOutputItem(output))
            break;
        ++count;
    }
    return count;
}

int upperVirtualOutputCount(const DevicePreset *preset)
{
    int count = 0;
    bool realSeen = false;
    // Virtual outputs ahead of the first real one are skipped, as lowerVirtualOutputCount() has
    // them. The two counts therefore never overlap, and their sum is the number of all virtual
    // outputs.
    for (const TreeItem *output : outputItems(preset)) {
        if (isRealOutputItem(output))
            realSeen = true;
        else if (realSeen)
            ++count;
    }
    return count;
}

int amplifierChannel(const DevicePreset *preset, const TreeItemAddress &output)
{
    // With one lower virtual output, output 1 drives channel 0. A lower virtual output itself gets
    // a negative number, so callers must pass a real output to get a usable channel.
    return output.lastIndex() - lowerVirtualOutputCount(preset);
}

bool isOutputInputOff(const DevicePreset *preset, int output)
{
    const TreeItemAddress address = outputAddress(output).subAddress(inputTypeTag);
    if (!preset->description()->isValidAddress(address) || !preset->hasItem(address))
        return false;
    return preset->value(address).toInt() == InputOff;
}

QString outputName(const DevicePreset *preset, int output)
{
    if (!preset->hasItem(outputAddress(output)))
        return QString();
    const int lower = lowerVirtualOutputCount(preset);
    // Real outputs are numbered from 1 at the start of the real block: behind one lower virtual
    // output, output 1 is "Out 1".
    if (isRealOutput(preset, output))
        return tr("Out %1").arg(output - lower + 1);
    return tr("Virtual %1").arg(virtualBranchName(preset, output, lower));
}

QString shortOutputName(const DevicePreset *preset, int output)
{
    // Both bounds are tested before isRealOutput(), which fetches the output item by its index.
    if (output < 0)
        return QStringLiteral("-?-");
    if (output >= outputCount(preset))
        return QStringLiteral("???");
    const int lower = lowerVirtualOutputCount(preset);
    if (isRealOutput(preset, output))
        return tr("%1").arg(output - lower + 1);
    return tr("Virt %1").arg(virtualBranchName(preset, output, lower));
}

QString inputName(const DevicePreset *preset, int input)
{
    const TreeItemAddress address{"device", inputTag, input, inputTypeTag};
    if (!preset->hasItem(address))
        return QString();
    return hardwareInputNames.value(HardwareInput(preset->value(address).toInt()));
}

QString channelName(const DevicePreset *preset, const TreeItemAddress &address)
{
    if (address.lastTag() == inputTag)
        return inputName(preset, address.lastIndex());
    return outputName(preset, address.lastIndex());
}

void insertRealOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    TreeItem *firstUpperVirtual = nullptr;
    bool realSeen = false;
    // Finds the first virtual output behind a real one: for virtual, real, real, virtual that is
    // index 3, and the new output takes its place. If none is found the pointer stays null and the
    // new output goes to the end.
    for (TreeItem *output : device->children(outputTag)) {
        if (isRealOutputItem(output)) {
            realSeen = true;
        } else if (realSeen) {
            firstUpperVirtual = output;
            break;
        }
    }
    device->insertChild(newOutputItem(preset), firstUpperVirtual);
}

void appendVirtualOutput(DevicePreset *preset)
{
    const int n = outputCount(preset);
    preset->setOutputCount(n + 1);
    // The new output has index n, the old count. It is settled only if the count really grew,
    // since the count is set through the preset and not by inserting an item here.
    if (outputCount(preset) > n)
        settleNewOutput(preset->output(n));
    preset->setValue(outputAddress(n).subAddress(virtualTag), true);
}

void prependVirtualOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    TreeItem *first = device->hasChild(outputTag) ? device->child(outputTag, 0) : nullptr;
    TreeItem *output = newOutputItem(preset);
    if (first)
        device->insertChild(output, first);
    else
        device->appendChild(output);
    // Address 0 means the new output only after the insertion, which moves the others up by one.
    // Written through the preset, unlike the flags in settleNewOutput(), so that the value rules
    // see the output as virtual.
    preset->setValue(outputAddress(0).subAddress(virtualTag), true);
}

void removeLastRealOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    TreeItem *lastReal = nullptr;
    // The first virtual output behind a real one ends the real block, so the scan can stop there.
    // No rule runs after the removal; that is left to the caller.
    for (TreeItem *output : device->children(outputTag)) {
        if (isRealOutputItem(output))
            lastReal = output;
        else if (lastReal)
            break;
    }
    if (lastReal)
        device->removeChild(lastReal);
}

void removeLastOutput(DevicePreset *preset)
{
    const int n = outputCount(preset);
    if (n == 0)
        return;
    TreeItem *device = preset->deviceItem();
    device->removeChild(device->child(outputTag, n - 1));
    // When the only output was removed, output 0 has no input type any more and the rules run
    // through the child count of 0 instead.
    reapplyOutputRules(preset);
}

void removeFirstOutput(DevicePreset *preset)
{
    TreeItem *device = preset->deviceItem();
    if (!device->hasChild(outputTag))
        return;
    device->removeChild(device->child(outputTag, 0));
    reapplyOutputRules(preset);
}

// Changes "virtual" flags before it creates anything, so existing outputs keep their settings and
// their place in the list. Growing takes the lower virtual outputs first, from the real block
// outward, then the upper ones. With two lower, two real and one upper output and n = 5, the
// indices 1, 0 and 4 turn real in that order, and nothing is inserted.
void setRealOutputCount(DevicePreset *preset, int n)
{
    int real = realOutputCount(preset);
    const int lower = lowerVirtualOutputCount(preset);
    const int upper = upperVirtualOutputCount(preset);

    // Negative when the count shrinks, in which case the loop does not run.
    const int turnReal = std::min(n - real, lower + upper);
    for (int k = 0; k < turnReal; ++k) {
        // Counted again in each round because the previous one may have shortened the lower block.
        // Once that is empty, the real block starts at 0 and index "real" is the first upper
        // virtual output.
        const int currentLower = lowerVirtualOutputCount(preset);
        const int index = currentLower > 0 ? currentLower - 1 : real;
        preset->setValue(outputAddress(index).subAddress(virtualTag), false);
        ++real;
    }
    while (real > n && real > 0) {
        // The last real output becomes the first upper virtual one. With one lower and four real
        // outputs and n = 2, these are the indices 4 and 3. The lower block does not change here,
        // so its initial count still holds.
        preset->setValue(outputAddress(lower - 1 + real).subAddress(virtualTag), true);
        --real;
    }
    // Reached only when no virtual output is left to convert. The inserted outputs have run no
    // rule yet, so the inputs, crossover type and locks are applied once after the last insertion.
    if (real < n) {
        for (int k = real; k < n; ++k)
            insertRealOutput(preset);
        adaptToAvailableInputs(preset);
    }
}

void realignOutputMap(DevicePreset *preset)
{
    const TreeItemAddress device{"device"};
    const int maps = preset->childCount(device, outputMapTag);
    const int outputs = outputCount(preset);
    // Six outputs and four maps give 2, 3, 4, 5; two outputs and four maps give -1, -1, 0, 1.
    for (int i = 0; i < maps; ++i)
        preset->setValue(TreeItemAddress{device, outputMapTag, i}, std::max(outputs - maps + i, -1));
}

void reapplyOutputRules(DevicePreset *preset)
{
    const TreeItemAddress firstInputType = outputAddress(0).subAddress(inputTypeTag);
    // The value stays the same; it is written for the rules that the write sets off.
    if (preset->hasItem(firstInputType))
        preset->setValue(firstInputType, preset->value(firstInputType));
    else
        preset->setChildCount(TreeItemAddress{"device"}, outputTag, outputCount(preset));
}

bool adaptToAvailableInputs(DevicePreset *preset)
{
    const QVariant availableValue = preset->value(TreeItemAddress{contextAddress(), "available-inputs"});
    // A context without the value counts as an empty list, which means no restriction and not that
    // every input is forbidden.
    const HardwareInputList available = availableValue.canConvert<HardwareInputList>()
                                            ? availableValue.value<HardwareInputList>()
                                            : HardwareInputList();
    const QList<TreeItemAddress> inputTypes =
        preset->expandAddresses({TreeItemAddress{"device", outputTag, -1, inputTypeTag}});
    for (const TreeItemAddress &address : inputTypes) {
        // Read inside the loop, not collected beforehand, because the rules of an earlier write
        // may have changed this output's type.
        int type = preset->value(address).toInt();
        if (!available.isEmpty() && !available.contains(HardwareInput(type)))
            type = available.first();
        preset->setValue(address, type);
    }
    // From here on values are written back unchanged to run their rules. This follows the input
    // types, so the rules work on types that are already adapted.
    preset->setOutputCount(outputCount(preset));
    const TreeItemAddress xoverType{"device", "xover-type"};
    preset->setValue(xoverType, preset->value(xoverType));
    for (const TreeItemAddress &lock : preset->expandAddresses(lockAddresses()))
        preset->setValue(lock, preset->value(lock));
    return !available.isEmpty();
}

} // namespace Orv
