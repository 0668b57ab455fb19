/*
 * Registers the types that transports and requests exchange, and supplies default slots that drop
 * the command without emitting a signal.
 */
#include "devicecommunicator.h"

#include "serialportinfo.h"

DeviceCommunicator::DeviceCommunicator(QObject *parent)
    : QObject(parent)
{
    // A queued call copies its arguments by their registered type; without registration it would
    // not be delivered.
    qRegisterMetaType<DeviceCommand>("DeviceCommand");
    qRegisterMetaType<AbstractHeaderPtr>("AbstractHeaderPtr");
    qRegisterMetaType<BasicHeader>("BasicHeader");
    qRegisterMetaType<SerialPortInfo>("SerialPortInfo");
    qRegisterMetaType<QHostAddress>("QHostAddress");
}

DeviceCommunicator::~DeviceCommunicator() = default;

void DeviceCommunicator::queueCmd(DeviceCommand)
{
}

void DeviceCommunicator::cancelCmd(DeviceCommand)
{
}
