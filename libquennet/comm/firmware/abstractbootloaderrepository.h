#pragma once

#include <QString>

class DeviceData;
class VersionNumber;

// Where the firmware upload finds bootloader files: the manager window's
// firmware repository (the index of the firmware folder) implements it.
// Called in the GUI thread with the device data of the device being updated.
//
// The uploader only borrows an implementation and never deletes it through
// this interface, so the destructor is protected and not virtual.
class AbstractBootloaderRepository
{
public:
    // True when required and current differ in major, minor or patch;
    // otherwise true exactly when the index holds, for the device's type, a
    // bootloader of required's major.minor.patch that is greater than
    // current (a later build).
    virtual bool isBootloaderUpdateRequired(const DeviceData &device, const VersionNumber &required,
                                            const VersionNumber &current) = 0;
    // The most recently indexed bootloader file for the device's type whose
    // major.minor.patch equal required's; empty when none. Version 0.0.0.0
    // asks for the first-generation-compatible bootloader of a downgrade.
    virtual QString bootloaderFile(const DeviceData &device, const VersionNumber &required) = 0;

protected:
    ~AbstractBootloaderRepository() = default;
};
