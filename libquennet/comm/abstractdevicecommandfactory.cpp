/*
 * Picks the command factory for a protocol generation and holds the device address and component
 * count that both kinds of factory share. Both values can be replaced later through the setters,
 * without building a new factory.
 */
#include "abstractdevicecommandfactory.h"

#include "v1devicecommandfactory.h"
#include "v2devicecommandfactory.h"

UnsupportedCommand::UnsupportedCommand(const QString &message)
    : ZevException(message)
{
}

AbstractDeviceCommandFactory::AbstractDeviceCommandFactory(const DeviceAddress &deviceAddress, int componentCount)
    : m_componentCount(componentCount)
    , m_deviceAddress(deviceAddress)
{
}

AbstractDeviceCommandFactory::~AbstractDeviceCommandFactory() = default;

std::unique_ptr<AbstractDeviceCommandFactory> AbstractDeviceCommandFactory::create(int protocolVersion,
                                                                                   const DeviceAddress &deviceAddress,
                                                                                   int componentCount,
                                                                                   quint16 firstSeqNo)
{
    // Versions count from 0, so 1 selects the second generation; 0 and any other number, such as
    // 7, fall through to the first, and firstSeqNo is then ignored.
    if (protocolVersion == 1)
        return std::make_unique<V2DeviceCommandFactory>(deviceAddress, componentCount, firstSeqNo);
    return std::make_unique<V1DeviceCommandFactory>(deviceAddress, componentCount);
}

void AbstractDeviceCommandFactory::setDeviceAddress(const DeviceAddress &address)
{
    m_deviceAddress = address;
}

void AbstractDeviceCommandFactory::setComponentCount(int count)
{
    m_componentCount = count;
}

DeviceAddress AbstractDeviceCommandFactory::deviceAddress() const
{
    return m_deviceAddress;
}
