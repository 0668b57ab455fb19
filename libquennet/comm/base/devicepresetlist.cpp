/*
 * Copies the raw directory bytes of a device into shared entries and answers lookups by index,
 * name and position. Entries come in through addComponent(), one call per component, and keep the
 * order of the bytes. The readers go through QVector::value(), which gives an empty list or a null
 * pointer for a bad index, so they need no range checks of their own. Searching by position and
 * writing back to bytes use component 0 alone.
 */
#include "devicepresetlist.h"

#include <cstring>

namespace {

QString entryName(const tPresetListEntry &entry)
{
    // A name that fills all 23 bytes has no terminator; qstrnlen() then stops at the field's end
    // instead of running into the next memory.
    return QString::fromLatin1(entry.name, int(qstrnlen(entry.name, tPresetListEntry::nameSize)));
}

PresetPosition entryPosition(const tPresetListEntry &entry)
{
    return PresetPosition(entry.slot, (entry.flags & 0x01) != 0);
}

} // namespace

void DevicePresetList::addComponent(const QByteArray &entries, int count, int activeSlot)
{
    // The count comes with a device's answer: never read past its bytes.
    count = qBound(0, count, entries.size() / tPresetListEntry::size);
    QVector<EntryPtr> component;
    component.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto entry = QSharedPointer<tPresetListEntry>::create();
        // The struct is packed to the wire layout, so a plain byte copy fills it; entry 2 starts
        // at byte 52.
        std::memcpy(entry.data(), entries.constData() + i * tPresetListEntry::size,
                    tPresetListEntry::size);
        component.append(entry);
    }
    m_components.append(component);

    // Values 5, 3 and 7 from three components leave 5, then 3, then still 3.
    m_activeSlot = m_activeSlot < 0 ? activeSlot : qMin(m_activeSlot, activeSlot);
    m_filled = true;
}

void DevicePresetList::addComponent(const QByteArray &entries, int activeSlot)
{
    addComponent(entries, entries.size() / tPresetListEntry::size, activeSlot);
}

int DevicePresetList::count(int component) const
{
    return m_components.value(component).size();
}

DevicePresetList::EntryPtr DevicePresetList::entryAt(int i, int component) const
{
    return m_components.value(component).value(i);
}

PresetPosition DevicePresetList::positionAt(int i, int component) const
{
    const EntryPtr entry = entryAt(i, component);
    return entry ? entryPosition(*entry) : PresetPosition();
}

QString DevicePresetList::nameAt(int i, int component) const
{
    const EntryPtr entry = entryAt(i, component);
    return entry ? entryName(*entry) : QString();
}

QStringList DevicePresetList::names(int component) const
{
    QStringList result;
    const QVector<EntryPtr> entries = m_components.value(component);
    result.reserve(entries.size());
    for (const EntryPtr &entry : entries)
        result.append(entryName(*entry));
    return result;
}

int DevicePresetList::indexOf(const PresetPosition &position) const
{
    const QVector<EntryPtr> entries = m_components.value(0);
    for (int i = 0; i < entries.size(); ++i) {
        // The pointer needs no null check, as addComponent() stores entries made by create().
        if (entryPosition(*entries.at(i)) == position)
            return i;
    }
    return -1;
}

QString DevicePresetList::nameOf(const PresetPosition &position) const
{
    const int i = indexOf(position);
    return i < 0 ? QString() : nameAt(i);
}

QByteArray DevicePresetList::toByteArray() const
{
    const QVector<EntryPtr> entries = m_components.value(0);
    QByteArray bytes;
    bytes.reserve(entries.size() * tPresetListEntry::size);
    for (const EntryPtr &entry : entries)
        bytes.append(reinterpret_cast<const char *>(entry.data()), tPresetListEntry::size);
    return bytes;
}
