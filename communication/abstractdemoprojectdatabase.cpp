/*
 * Reads the vendor id out of optional project settings in two forms, as stored or fitted to one
 * byte.
 */
#include "abstractdemoprojectdatabase.h"

namespace {

constexpr quint8 vendorNotSet = 255;

} // namespace

AbstractDemoProjectDatabase::~AbstractDemoProjectDatabase() = default;

int AbstractDemoProjectDatabase::plainVendorId(const std::optional<DeviceSettings> &settings)
{
    return settings && settings->hasVendorColumns ? settings->vendorId : 0;
}

quint8 AbstractDemoProjectDatabase::clampedVendorId(const std::optional<DeviceSettings> &settings)
{
    // The range check comes first because the cast would turn 256 into 0.
    if (!settings || !settings->hasVendorColumns || settings->vendorId < 0 || settings->vendorId > 255)
        return vendorNotSet;
    return quint8(settings->vendorId);
}
