#pragma once

#include <QString>

class DeviceData;
class VersionNumber;

// Where the firmware upload finds bootloader files: the manager window's
// firmware repository (the index of the firmware folder) implements it.
// Called in the GUI thread with the device data of the device being updated.
class AbstractBootloaderRepository
{
public:
    virtual ~AbstractBootloaderRepository() = default;

    // True when required and current differ in major, minor or patch;
    // otherwise true exactly when the index holds, for the device's type, a
    // bootloader file of required's major.minor.patch whose version is at
    // least current.
    virtual bool isBootloaderUpdateRequired(const DeviceData &device, const VersionNumber &required,
                                            const VersionNumber &current) = 0;
    // The first indexed bootloader file for the device's type whose
    // major.minor.patch equal required's; empty when none. Version 0.0.0.0
    // asks for the first-generation-compatible bootloader of a downgrade.
    virtual QString bootloaderFilePath(const DeviceData &device, const VersionNumber &required) = 0;
};
