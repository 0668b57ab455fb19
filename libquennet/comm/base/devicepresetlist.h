#pragma once

#include "presetposition.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

// One 26-byte entry of a device's preset directory, as it travels on the wire.
#pragma pack(push, 1)
struct tPresetListEntry
{
    static constexpr int size = 26;
    static constexpr int nameSize = 23;

    quint8 slot;            // 0
    quint8 flags;           // 1: bit 0 is the position's flag
    quint8 reserved2;       // 2
    char name[nameSize];    // 3: Latin-1, zero-terminated
};
#pragma pack(pop)

static_assert(sizeof(tPresetListEntry) == tPresetListEntry::size, "tPresetListEntry is a 26-byte wire record");

// The preset directory of a device: per component the list of its entries, and
// the active slot. Entries are never changed once added, so copies of a
// directory share them.
// An index or component out of range reads as a missing entry (an empty
// name, the working preset's position), in every build type.
class DevicePresetList
{
public:
    using EntryPtr = QSharedPointer<const tPresetListEntry>;

    // Appends a component made of `count` consecutive entries of `entries` (at
    // most as many as the bytes hold) and folds `activeSlot` into activeSlot().
    void addComponent(const QByteArray &entries, int count, int activeSlot);
    // The same with as many entries as the bytes hold; a remainder is ignored.
    void addComponent(const QByteArray &entries, int activeSlot);

    // -1 until a component brings one; each component's value replaces a
    // negative one, else the smaller of the two is kept.
    int activeSlot() const { return m_activeSlot; }
    // True once a component has been added.
    bool isFilled() const { return m_filled; }
    int componentCount() const { return m_components.size(); }

    int count(int component = 0) const;
    PresetPosition positionAt(int i, int component = 0) const;
    // The entry's name: Latin-1 up to its first zero byte, at most 23 bytes.
    QString nameAt(int i, int component = 0) const;
    QStringList names(int component = 0) const;

    // Index in component 0 of the first entry with the position's slot and
    // flag; -1 when there is none.
    int indexOf(const PresetPosition &position) const;
    // The name of that entry, a null text when there is none.
    QString nameOf(const PresetPosition &position) const;

    // The entries of component 0, 26 bytes each, back to back.
    QByteArray toByteArray() const;

private:
    EntryPtr entryAt(int i, int component) const;

    QVector<QVector<EntryPtr>> m_components;
    int m_activeSlot = -1;
    bool m_filled = false;
};

Q_DECLARE_METATYPE(DevicePresetList)
