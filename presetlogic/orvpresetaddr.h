#pragma once

#include <QMetaType>

class Device;
class QDebug;

namespace Orv {

// Which stored preset a working preset stands for: a row of a device's
// preset list, or, with no device, a row of the project's preset list (the
// only form the designer makes). Row -1: no stored preset.
struct PresetAddr
{
    Device *device = nullptr;
    int row = -1;

    bool operator==(const PresetAddr &other) const { return device == other.device && row == other.row; }
    bool operator!=(const PresetAddr &other) const { return !(*this == other); }
};

// Registers "Orv::PresetAddr" for queued signals; safe to call any number of
// times.
void registerPresetAddrMetaType();

} // namespace Orv

QDebug operator<<(QDebug debug, const Orv::PresetAddr &addr);

Q_DECLARE_METATYPE(Orv::PresetAddr)
