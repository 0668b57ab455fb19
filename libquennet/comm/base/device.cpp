/*
 * Answers queries about a device from the records, directory and online bits that subclasses
 * supply, and keeps the active preset state and reserved positions itself. Both functions that
 * change the active state store the new values before emitting, so a connected slot reading the
 * device back sees what the signal announced.
 */
#include "device.h"

#include "versionnumber.h"

#include <QDebug>

Device::Device(QObject *parent) : QObject(parent)
{
    // For queued connections and signal spies.
    qRegisterMetaType<MonitoringData>("MonitoringData");
}

Device::~Device() = default;

QString Device::name() const
{
    return deviceData().name();
}

int Device::unitCount() const
{
    return 1;
}

int Device::activePresetIndex() const
{
    if (!m_activePosition)
        return -1;
    return presetList().indexOf(*m_activePosition);
}

bool Device::isOnline() const
{
    const QBitArray online = onlineComponents();
    return online.count(true) == online.size();
}

VersionNumber Device::firmwareVersion() const
{
    return deviceData().firmwareVersion();
}

quint16 Device::deviceTypeId() const
{
    return deviceData().deviceTypeId();
}

QHostAddress Device::ipAddress() const
{
    return address().ipAddress();
}

void Device::markActivePresetDirty()
{
    if (m_dirty)
        return;
    m_dirty = true;
    emit activePresetPositionChanged(activePresetIndex(), true);
}

void Device::applyActivePreset(PresetPosition active, PresetPosition second, bool dirty)
{
    // Both optionals must hold a value to count as a repeat, so the first report is announced even
    // when it says clean.
    if (m_activePosition && *m_activePosition == active && m_secondPosition && *m_secondPosition == second
        && m_dirty == dirty)
        return;
    m_activePosition = active;
    m_secondPosition = second;
    m_dirty = dirty;
    emit activePresetPositionChanged(activePresetIndex(), dirty);
}

PresetPosition Device::listedPosition(int index, int component) const
{
    const DevicePresetList list = presetList();
    if (!list.isFilled() || component < 0 || component >= list.componentCount() || index < 0
        || index >= list.count(component))
        return PresetPosition::workingPreset();
    return list.positionAt(index, component);
}

std::optional<quint8> Device::freeSlot(bool flag) const
{
    QSet<int> taken;
    const DevicePresetList list = presetList();
    for (int i = 0; i < list.count(0); ++i) {
        const PresetPosition position = list.positionAt(i, 0);
        if (position.flag == flag)
            taken.insert(position.slot);
    }
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never end
    // when no slot is free. With 0 and 1 listed and 2 reserved under the same flag, the result is
    // 3.
    for (int slot = 0; slot <= 255; ++slot) {
        const PresetPosition candidate(quint8(slot), flag);
        // Slot 255 is the working preset's with either flag: a preset sent
        // there with the user flag is run, not stored.
        if (candidate.slot == PresetPosition::workingSlot || taken.contains(slot)
            || m_scheduledPositions.contains(candidate))
            continue;
        return quint8(slot);
    }
    return std::nullopt;
}

void Device::cleanUpScheduledPosOnDevices()
{
    // Only positions also recorded as uploaded are released; other reservations stay. Clearing the
    // uploaded set first would release nothing.
    m_scheduledPositions -= m_uploadedPositions;
    m_uploadedPositions.clear();
}
