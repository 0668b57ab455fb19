#pragma once

class AbstractMeasurementList;
class AmplifierCharacteristic;

// What the ORV preset context reads of the project database that owns it. The
// project database object implements it and answers from its project settings
// row, its measurement list and its amplifier characteristic at the moment it
// is asked; nothing is cached.
class AbstractProjectDatabase
{
public:
    virtual ~AbstractProjectDatabase();

    // The project's "device_type_id".
    virtual int projectDeviceTypeId() const = 0;
    // The project's measurement list; none while no project is open.
    virtual const AbstractMeasurementList *measurementList() const = 0;
    // The amplifier data selected for the project's device type and bridging
    // mode, owned by the database object.
    virtual const AmplifierCharacteristic *amplifierCharacteristic() const = 0;
};
