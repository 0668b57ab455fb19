#pragma once

#include "abstractmeasurementlist.h"
#include "abstractprojectdatabase.h"

#include <QHash>
#include <QVector>

// A measurement list of a few rows, each (id, offset in ms, voltage).
class FakeMeasurementList : public AbstractMeasurementList
{
public:
    struct Row
    {
        int id;
        double offsetMs;
        double voltage;
    };

    explicit FakeMeasurementList(const QVector<Row> &rows) : m_rows(rows) {}

    int rowForId(int measurementId) const override
    {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).id == measurementId)
                return row;
        }
        return -1;
    }
    // An unknown id answers -1, as a model answers its own failure value.
    double offsetMsForId(int measurementId) const override
    {
        const int row = rowForId(measurementId);
        return row < 0 ? -1.0 : m_rows.at(row).offsetMs;
    }
    double measurementVoltageForId(int measurementId) const override
    {
        const int row = rowForId(measurementId);
        return row < 0 ? -1.0 : m_rows.at(row).voltage;
    }

private:
    QVector<Row> m_rows;
};

// A project database whose answers a test sets directly.
class FakeProjectDatabase : public AbstractProjectDatabase
{
public:
    int projectDeviceTypeId() const override { return deviceTypeId; }
    const AbstractMeasurementList *measurementList() const override { return measurements; }
    const AmplifierCharacteristic *amplifierCharacteristic() const override { return amplifier; }

    int deviceTypeId = 128;
    const AbstractMeasurementList *measurements = nullptr;
    const AmplifierCharacteristic *amplifier = nullptr;
};
