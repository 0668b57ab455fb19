#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QtGlobal>

// Where a preset lies on a device component: an 8-bit slot and a flag (bit 0
// of byte 1 of a directory entry). Slot 255 with the flag clear is the working
// preset, the one the device runs; it is no stored preset. The component byte
// that commands carry beside a position (254: all components, 255: the device)
// is not part of it.
struct PresetPosition
{
    quint8 slot = workingSlot;
    bool flag = false;

    static constexpr quint8 workingSlot = 255;

    constexpr PresetPosition() = default;
    constexpr PresetPosition(quint8 slot, bool flag) : slot(slot), flag(flag) {}

    // The working preset's position (255, false); also the default.
    static constexpr PresetPosition workingPreset() { return PresetPosition(); }
    constexpr bool isWorkingPreset() const { return slot == workingSlot && !flag; }

    constexpr bool operator==(const PresetPosition &other) const
    {
        return slot == other.slot && flag == other.flag;
    }
    constexpr bool operator!=(const PresetPosition &other) const { return !(*this == other); }
};

inline uint qHash(const PresetPosition &position, uint seed = 0) noexcept
{
    return ::qHash((uint(position.slot) << 1) | uint(position.flag), seed);
}

Q_DECLARE_TYPEINFO(PresetPosition, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(PresetPosition)
