#pragma once

// The project's list of speaker measurements as the ORV preset context reads
// it. The designer's measurement list model implements it; outputs refer to
// measurements by their id.
class AbstractMeasurementList
{
public:
    virtual ~AbstractMeasurementList();

    // Row of the measurement with the id, -1 when the list has none.
    virtual int rowForId(int measurementId) const = 0;
    // The measurement's time offset in ms ("offset_ms").
    virtual double offsetMsForId(int measurementId) const = 0;
    // The voltage the measurement was taken at ("measurement_voltage").
    virtual double measurementVoltageForId(int measurementId) const = 0;
};
