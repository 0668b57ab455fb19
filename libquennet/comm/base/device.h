#pragma once

#include "devicedata.h"
#include "devicedataextension.h"

#include <QObject>
#include <QString>

// An amplifier device as the rest of the program sees it. Implementations
// answer from what they already hold; none of these reads sends a request.
class Device : public QObject
{
    Q_OBJECT

public:
    explicit Device(QObject *parent = nullptr);
    ~Device() override;

    // A copy of the device's identity records.
    virtual DeviceData deviceData() const = 0;
    // A copy of the extension bytes the device sent with its identity record;
    // empty when it sent none.
    virtual DeviceDataExtension deviceDataExtension() const = 0;
    // The name held in the device data.
    virtual QString name() const;

    // The device type id of the current device data.
    quint16 deviceTypeId() const;
};
