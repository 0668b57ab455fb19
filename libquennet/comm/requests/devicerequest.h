#pragma once

#include "basicrequest.h"
#include "device.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>

class AbstractDeviceCommandFactory;

// A request on one device: it goes through the device's communicator, and
// send() builds its commands with each of the device's command factories in
// turn.
class DeviceRequest : public BasicRequest
{
    Q_OBJECT

public:
    explicit DeviceRequest(Device *device);
    ~DeviceRequest() override;

    Device *device() const { return m_device; }
    // Commands sent by the last send().
    int commandCount() const { return m_commandCount; }

    // Asks the communicator ("localIpForIpAddr") for the local address
    // through which it reaches the device's IP, and sends the following
    // commands from it. Keeps nothing for a device without IP (every serial
    // device) or when the communicator does not answer.
    void retainLocalIp();
    // Null unless retainLocalIp found one.
    QHostAddress retainedLocalAddress() const { return m_localAddress; }

public slots:
    // Tells the device (requestSent), then sends the commands of each factory
    // in order. A request that builds no command, or whose building throws,
    // fails with ProcessingError after send() has returned.
    void send() override;

protected:
    // The commands of this request for one command factory of the device. May
    // throw.
    virtual QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) = 0;

private:
    QPointer<Device> m_device;
    QHostAddress m_localAddress;
    int m_commandCount = 0;
};
