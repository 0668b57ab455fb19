#pragma once

#include <QByteArray>

class AbstractDEProtocol;
class DeviceCommand;

// What a protocol engine needs of its transport: moving its bytes to its
// device and telling listeners about commands that failed for good.
class AbstractDataExchanger
{
public:
    virtual ~AbstractDataExchanger();

    // Sends bytes to the engine's device; false when the way there is closed.
    virtual bool transmit(AbstractDEProtocol *engine, const QByteArray &bytes) = 0;
    // Whether bytes can be sent to the engine's device now.
    virtual bool reachable(AbstractDEProtocol *engine) = 0;
    // A command has failed for good; the transport tells its listeners
    // (cmdTimedOut).
    virtual void reportCmdTimeout(const DeviceCommand &command) = 0;
    // Called with each command just before it is sent, so that a transport
    // with several ways out picks the one for the command's device.
    virtual void rememberRoute(AbstractDEProtocol *engine, const DeviceCommand &command) = 0;
};
