/*
 * Turns one device record, kept in m_data, into simulated ORV devices. The setters and
 * createFromDb() write to that record, and build() copies it into a new device after looking up
 * its device type in the registry. createFromDb() runs the whole path: it merges the project's
 * demo data into the record, builds, then installs the project's presets on the result. The record
 * outlives each build, so later builds start from whatever the last project or setter left there.
 */
#include "orvmockdevicefactory.h"

#include "abstractdemoprojectdatabase.h"
#include "devicepreset.h"
#include "identityitems.h"
#include "orvdeviceconfigrepo.h"
#include "orvmockdevice.h"
#include "versionnumber.h"

#include <QDebug>

#include <cstring>

namespace {

constexpr int answerInterval = 500;

// The record of a device the factory has not been told about.
DeviceData defaultRecord()
{
    DeviceData data;
    tDeviceData &record = data.data();
    // Zeroing must come first: fields not set below stay 0, and values written earlier would be
    // wiped.
    std::memset(&record, 0, sizeof record);
    record.deviceTypeId = 0x0084;
    record.firmwareVersion = 0x00090A00;
    record.serial = 12345;
    record.reserved26 = 0xFF;
    record.vendorId = 1;
    data.setName(QStringLiteral("Mock Device"));
    return data;
}

} // namespace

OrvMockDeviceFactory::OrvMockDeviceFactory(const ORVDeviceConfigRepo *repository)
    : m_repository(repository)
    , m_data(defaultRecord())
{
}

OrvMockDeviceFactory::~OrvMockDeviceFactory() = default;

void OrvMockDeviceFactory::setDeviceTypeId(int deviceTypeId)
{
    m_data.data().deviceTypeId = quint16(deviceTypeId);
}

void OrvMockDeviceFactory::setFirmwareVersion(const VersionNumber &version)
{
    m_data.data().firmwareVersion = (quint32(quint8(version.major())) << 24) | (quint32(quint8(version.minor())) << 16)
                                    | (quint32(quint8(version.patch())) << 8) | quint32(quint8(version.build()));
}

void OrvMockDeviceFactory::setHwFeatures(quint32 features)
{
    m_data.data().hwFeatures = features;
}

void OrvMockDeviceFactory::setName(const QString &name)
{
    m_data.setName(name);
}

OrvMockDevice *OrvMockDeviceFactory::build() const
{
    const int deviceTypeId = m_data.deviceTypeId();
    const PresetDescription *description = m_repository->descriptionForDeviceType(deviceTypeId);
    if (!description) {
        qWarning() << "No simulated device of the unknown device type" << deviceTypeId;
        return nullptr;
    }
    // A local preset is enough, since the device stores the preset's image and not the object.
    DevicePreset preset(description);
    preset.setPresetTypeId(m_repository->presetTypeForDeviceType(deviceTypeId));
    auto device = std::make_unique<OrvMockDevice>(m_data, m_repository->binaryConverter(),
                                                  m_repository->presetPreprocessor(deviceTypeId));
    device->setResponseInterval(answerInterval);
    if (!device->setWorkingPreset(&preset)) {
        qWarning() << "No simulated device of device type" << deviceTypeId << ": its presets have no image.";
        return nullptr;
    }
    return device.release();
}

OrvMockDevice *OrvMockDeviceFactory::createFromDb(const AbstractDemoProjectDatabase *database)
{
    const AbstractDemoProjectDatabase::DemoDeviceRecord demo = database->demoDeviceRecord();
    // A record without a name cannot name a device: the file is refused
    // before the factory's record changes. A name too long for the record
    // leaves the name it had.
    if (demo.name.isEmpty())
        throw IllegalDeviceName(demo.name);
    // Bit 3 is set for every project and bits 0 to 2 are set or cleared from the demo record, so
    // an earlier project's inputs do not linger; higher bits stay. Starting from 0, analog 2 and
    // Dante without AES give 0x0D.
    quint32 features = m_data.hwFeatures() | (1u << 3);
    const auto setBit = [&features](int bit, bool on) {
        features = on ? (features | (1u << bit)) : (features & ~(1u << bit));
    };
    setBit(0, demo.hasAnalog2);
    setBit(1, demo.hasAes);
    setBit(2, demo.hasDante);
    m_data.data().hwFeatures = features;
    if (DeviceData::validateName(demo.name) == DeviceData::Acceptable)
        m_data.setName(demo.name);

    const std::optional<AbstractDemoProjectDatabase::DeviceSettings> settings = database->deviceSettings();
    // Without settings the device keeps the factory's device type.
    if (settings)
        setDeviceTypeId(settings->deviceTypeId);
    m_data.setVendorId(AbstractDemoProjectDatabase::clampedVendorId(settings));

    OrvMockDevice *device = build();
    if (device)
        tryInstallProjectOnDevice(device, database);
    return device;
}

void OrvMockDeviceFactory::tryInstallProjectOnDevice(OrvMockDevice *device,
                                                     const AbstractDemoProjectDatabase *database) const
{
    // A refusal leaves the device as built, still running its default preset.
    if (!database->allProjectPresetsValid()) {
        qCritical().noquote() << "Project file used for MockDevice" << database->databaseName()
                              << "contains broken presets. Ignoring.";
        return;
    }
    // Order matters: addPreset() takes the lowest free slot, so on a fresh device row 0 gets slot
    // 0. A row that yields no copy is skipped, and the presets after it move down one slot.
    for (int row = 0; row < database->projectPresetCount(); ++row) {
        const std::unique_ptr<DevicePreset> preset = database->projectPresetCopy(row);
        if (preset)
            device->addPreset(preset.get(), false);
    }
    // Slot 0 is filled only by the loop above, so the recall has to follow it.
    device->recallPresetAt(0, 0);
    device->submitDeviceDataExtension(QByteArray::fromHex("01040100"));
    const std::optional<AbstractDemoProjectDatabase::DeviceSettings> settings = database->deviceSettings();
    if (settings && settings->hasVendorColumns)
        device->submitDeviceDataExtension(IdentityItems::modelIdentity(settings->modelName, quint16(settings->modelId)));
}
