#pragma once

#include "devicedata.h"

#include <QString>

class AbstractDemoProjectDatabase;
class ORVDeviceConfigRepo;
class OrvMockDevice;
class VersionNumber;

// Builds simulated ORV devices: from its own record, which the setters shape
// (the developer's mock-device dialog), or from the demo-device record of a
// project, whose presets are then installed on the device (demo devices).
class OrvMockDeviceFactory
{
public:
    // The registry is not owned and must outlive the devices built.
    explicit OrvMockDeviceFactory(const ORVDeviceConfigRepo *repository);
    ~OrvMockDeviceFactory();

    void setDeviceTypeId(int deviceTypeId);
    void setFirmwareVersion(const VersionNumber &version);
    void setHwFeatures(quint32 features);
    // Throws IllegalDeviceName for a name without 1 to 31 characters.
    void setName(const QString &name);
    DeviceData deviceData() const { return m_data; }

    // A device with a copy of the record, answering every 500 ms, whose
    // working preset is the default preset of its device type. Null (with a
    // warning) for a device type the registry does not know or cannot
    // convert. The caller owns the device.
    OrvMockDevice *build() const;
    // Takes the demo-device record and the project settings into the
    // factory's own record, builds, and installs the project. Null as for
    // build(); throws IllegalDeviceName, leaving the record as it was, when
    // the demo record's name is empty.
    OrvMockDevice *createFromDb(const AbstractDemoProjectDatabase *database);
    // Stores every preset of the project on the device (only when all are
    // valid), then recalls the first and sends the input selection and the
    // project's model identity through the device's own requests.
    void tryInstallProjectOnDevice(OrvMockDevice *device, const AbstractDemoProjectDatabase *database) const;

private:
    const ORVDeviceConfigRepo *m_repository;
    DeviceData m_data;
};
