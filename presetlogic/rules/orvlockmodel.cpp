/*
 * Works out, from the address of a lock element, which preset values it ties together and what
 * else it needs while set. The delay and SPL locks yield patterns over every output, while a
 * crossover lock first has its two outputs looked up in its output-map entries. When that lookup
 * fails, the result is an empty list. Nothing here writes to the preset.
 */
#include "orvlockmodel.h"

#include "devicepreset.h"

namespace Orv {

namespace {

const QString xoverLockTag = QStringLiteral("xover-lock");

// An `output` of -1 gives a pattern over every output, any other number names just that one;
// `index` belongs to the last segment.
TreeItemAddress crossoverFirValue(int output, const QString &tag, int index)
{
    return TreeItemAddress{QStringLiteral("device"), QStringLiteral("output"), output,
                           QStringLiteral("crossover-fir"), tag, index};
}

// The lower and the upper output of the crossover lock at `lock`, both valid
// outputs of the preset; false when the lock does not name two such outputs.
// The stored -1 means "unmapped" and must not turn into a pattern that selects
// every output.
bool crossoverOutputs(const TreeItemAddress &lock, const DevicePreset *preset, int *lower,
                      int *upper)
{
    const TreeItemAddress lowerMap = lock.subAddress(QStringLiteral("output-map"), 0);
    const TreeItemAddress upperMap = lock.subAddress(QStringLiteral("output-map"), 1);
    if (!preset->hasItem(lowerMap) || !preset->hasItem(upperMap))
        return false;
    *lower = preset->value(lowerMap).toInt();
    *upper = preset->value(upperMap).toInt();
    const int outputs = preset->outputCount();
    return *lower >= 0 && *lower < outputs && *upper >= 0 && *upper < outputs;
}

} // namespace

const QList<TreeItemAddress> &lockAddresses()
{
    static const QList<TreeItemAddress> addresses = [] {
        const TreeItemAddress device = deviceAddress();
        const TreeItemAddress everyLock{device, xoverLockTag, -1};
        return QList<TreeItemAddress>{
            device.subAddress(QStringLiteral("delay-locked")),
            device.subAddress(QStringLiteral("spl-locked")),
            everyLock.subAddress(QStringLiteral("frequency-locked")),
            everyLock.subAddress(QStringLiteral("order-locked")),
            everyLock.subAddress(QStringLiteral("characteristic-locked")),
        };
    }();
    return addresses;
}

QList<TreeItemAddress> lockedAddresses(const TreeItemAddress &lockAddress,
                                       const DevicePreset *preset)
{
    if (lockAddress.isEmpty())
        return {};
    const QString tag = lockAddress.lastTag();
    if (tag == QLatin1String("delay-locked"))
        return {crossoverFirValue(-1, QStringLiteral("target-delay"), 0)};
    if (tag == QLatin1String("spl-locked"))
        return {crossoverFirValue(-1, QStringLiteral("target-spl"), 0)};

    QString edgeTag;
    if (tag == QLatin1String("frequency-locked"))
        edgeTag = QStringLiteral("frequency");
    else if (tag == QLatin1String("order-locked"))
        edgeTag = QStringLiteral("order");
    else if (tag == QLatin1String("characteristic-locked"))
        edgeTag = QStringLiteral("characteristic");
    else
        return {};

    int lower = 0;
    int upper = 0;
    // The flag sits directly under its xover-lock, so the parent address is the lock whose
    // output-map names the outputs.
    if (!crossoverOutputs(lockAddress.parentAddress(), preset, &lower, &upper))
        return {};
    // Index 1 is the upper edge and index 0 the lower one. With an output-map of 2 and 3,
    // frequency-locked ties frequency[1] of output 2 to frequency[0] of output 3.
    return {crossoverFirValue(lower, edgeTag, 1), crossoverFirValue(upper, edgeTag, 0)};
}

QList<LockRequirement> lockRequirements(const TreeItemAddress &lockAddress,
                                        const DevicePreset *preset)
{
    // Accepts the lock itself or an address below it and cuts it back to the xover-lock segment:
    // with that segment at position 1, an address of size 3 shrinks to size 2.
    const int position = lockAddress.indexOfTag(xoverLockTag);
    if (position < 0)
        return {};
    TreeItemAddress lock = lockAddress;
    while (lock.size() > position + 1)
        lock.removeLast();

    int lower = 0;
    int upper = 0;
    if (!crossoverOutputs(lock, preset, &lower, &upper))
        return {};
    return {{crossoverFirValue(upper, QStringLiteral("low-pass-only"), 0), false}};
}

} // namespace Orv
