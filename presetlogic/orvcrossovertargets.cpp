/*
 * Finds the crossover locks that tie an output to its neighbours and builds from them the target
 * for the output's FIR design. The target starts with the output's own crossover-fir item; then
 * one lock per side is looked up and, where its overlap is active, the other output's item is
 * added with a ratio. The preset is only read.
 */
#include "orvcrossovertargets.h"

#include "devicepreset.h"

namespace Orv {

namespace {

TreeItemAddress xoverLockAddress(int lock)
{
    return TreeItemAddress{deviceAddress(), "xover-lock", lock};
}

TreeItemAddress crossoverFirAddress(int output)
{
    return TreeItemAddress{deviceAddress(), "output", output, "crossover-fir", 0};
}

} // namespace

TreeItemAddress xoverLockForOutput(const DevicePreset *preset, int output, bool side)
{
    const int mapIndex = side ? 0 : 1;
    // The loop takes the position in this list as the lock index, so the query has to yield one
    // value per lock, in lock order.
    const QVariantList outputs =
        preset->values({TreeItemAddress{xoverLockAddress(-1), "output-map", mapIndex}});
    const QVariant wanted(output);
    for (int lock = 0; lock < outputs.size(); ++lock) {
        if (outputs.at(lock) == wanted)
            return xoverLockAddress(lock);
    }
    return TreeItemAddress();
}

TreeItemAddress lockSideCrossoverFir(const DevicePreset *preset, const TreeItemAddress &lock, bool side)
{
    // Reverse of the index in xoverLockForOutput, because this reads the partner: for a lock that
    // maps outputs 0 and 1, side true gives output 1.
    const int mapIndex = side ? 1 : 0;
    const int output = preset->value(TreeItemAddress{lock, "output-map", mapIndex}).toInt();
    return crossoverFirAddress(output);
}

ZevAlgo::ChannelCrossoverTarget crossoverTargetForOutput(const DevicePreset *preset, int output)
{
    ZevAlgo::ChannelCrossoverTarget target(preset, crossoverFirAddress(output));

    const TreeItemAddress lowerLock = xoverLockForOutput(preset, output, UpperOutputOfLock);
    if (!lowerLock.isEmpty() && preset->value(lowerLock.subAddress(QStringLiteral("overlap-active"))).toBool()) {
        const double ratio = preset->value(lowerLock.subAddress(QStringLiteral("overlap-ratio"))).toDouble();
        target.setSecondOverlap(lockSideCrossoverFir(preset, lowerLock, UpperOutputOfLock), ratio);
    }

    const TreeItemAddress upperLock = xoverLockForOutput(preset, output, LowerOutputOfLock);
    if (!upperLock.isEmpty() && preset->value(upperLock.subAddress(QStringLiteral("overlap-active"))).toBool()) {
        const double ratio = preset->value(upperLock.subAddress(QStringLiteral("overlap-ratio"))).toDouble();
        // The two outputs of a lock use complementary ratios: with 0.3 stored, the upper output
        // gets 0.3 and the lower one 0.7.
        target.setFirstOverlap(lockSideCrossoverFir(preset, upperLock, LowerOutputOfLock), 1.0 - ratio);
    }
    return target;
}

} // namespace Orv
