/*
 * Gathers vendor, type and model from a device or from project settings into one comparable form,
 * and decides whether a DDD fits a device. Both sources fill the same fields, so dddFitsDevice()
 * need not know where an identity came from.
 */
#include "modelidentity.h"

#include "device.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "projectsettings.h"

namespace {

// The vendor ids an unassigned device takes any DDD of its type from.
constexpr int openVendorId = 1;

QString hex(int value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

} // namespace

ModelIdentity ModelIdentity::ofDevice(const ORVDeviceConfigRepo &registry, const Device &device)
{
    ModelIdentity identity;
    const DeviceData data = device.deviceData();
    identity.vendorId = data.vendorId();
    identity.deviceTypeId = data.deviceTypeId();
    identity.modelId = Orv::modelId(device.deviceDataExtension());
    identity.modelName = Orv::modelNameForDevice(registry, &device);
    return identity;
}

ModelIdentity ModelIdentity::ofProject(const ProjectSettings &settings)
{
    ModelIdentity identity;
    identity.vendorId = settings.vendorId();
    identity.deviceTypeId = settings.deviceTypeId();
    identity.modelId = settings.modelId();
    identity.modelName = settings.modelName();
    return identity;
}

// Example: vendor 1, type 140 and model 5 give "0x01:008c:0005".
QString ModelIdentity::identityText() const
{
    return QStringLiteral("0x%1:%2:%3").arg(hex(vendorId, 2), hex(deviceTypeId, 4), hex(modelId, 4));
}

// Maps anything outside one byte, such as -1 or 256, to noVendorId, so all such values compare as
// equal.
int ModelIdentity::effectiveVendorId() const
{
    return vendorId >= 0 && vendorId <= 255 ? vendorId : noVendorId;
}

bool ModelIdentity::dddFitsDevice(const ModelIdentity &device, const ModelIdentity &ddd)
{
    if (device.deviceTypeId != ddd.deviceTypeId)
        return false;
    const int deviceVendor = device.effectiveVendorId();
    const int dddVendor = ddd.effectiveVendorId();
    if (deviceVendor == dddVendor && device.modelId == ddd.modelId)
        return true;
    // From here the models or vendors differ. An assigned device accepts nothing but the exact
    // match above; an unassigned one may take another model.
    if (device.isAssigned())
        return false;
    return deviceVendor == dddVendor || deviceVendor == noVendorId || deviceVendor == openVendorId;
}
