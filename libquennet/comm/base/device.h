#pragma once

#include "devicedata.h"
#include "devicedataextension.h"

#include <QList>
#include <QObject>
#include <QString>

class AbstractDeviceCommandFactory;
class DeviceRequest;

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
    // One command factory per protocol generation the device speaks, owned
    // by the device; a request sends the commands of each in this order.
    virtual QList<const AbstractDeviceCommandFactory *> commandFactories() const = 0;
    // The transport the device's requests go through (a DeviceCommunicator);
    // not owned.
    virtual QObject *communicator() const = 0;

    // The device type id of the current device data.
    quint16 deviceTypeId() const;

signals:
    // A request on this device is about to build and send its commands.
    void requestSent(DeviceRequest *req);
};
