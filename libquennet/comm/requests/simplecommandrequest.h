#pragma once

#include "devicerequest.h"

#include <functional>

// A request whose commands come from a builder, and which finishes once every
// command sent has been answered, whatever the answers hold. Device
// operations build recall, delete, erase, firmware-mode and pulse commands
// with it, and live records go to the device with it.
class SimpleCommandRequest : public DeviceRequest
{
    Q_OBJECT

public:
    using CommandBuilder = std::function<QList<DeviceCommand>(const AbstractDeviceCommandFactory *)>;

    SimpleCommandRequest(Device *device, CommandBuilder builder);
    ~SimpleCommandRequest() override;

    int answered() const { return m_answered; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    CommandBuilder m_builder;
    int m_answered = 0;
};
