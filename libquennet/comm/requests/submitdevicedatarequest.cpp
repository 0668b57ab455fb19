/*
 * Sends the record and extension through each command factory in turn and adds up the commands
 * sent, so that finished() comes with the last answer over all factories.
 */
#include "submitdevicedatarequest.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"

#include <cstring>

SubmitDeviceDataRequest::SubmitDeviceDataRequest(Device *device, const tDeviceData &record,
                                                 const QByteArray &extension)
    : BasicRequest(device->communicator())
    , m_device(device)
    , m_record(record)
    , m_extension(extension)
    , m_itemsOnly(false)
{
}

SubmitDeviceDataRequest::SubmitDeviceDataRequest(Device *device, const QByteArray &extension)
    : BasicRequest(device->communicator())
    , m_device(device)
    , m_extension(extension)
    , m_itemsOnly(true)
{
    // The record is passed on in items-only mode too, so it is zeroed rather than left
    // indeterminate.
    std::memset(&m_record, 0, sizeof m_record);
}

SubmitDeviceDataRequest::~SubmitDeviceDataRequest() = default;

void SubmitDeviceDataRequest::send()
{
    m_expected = 0;
    if (!m_device) {
        failLater(ProcessingError);
        return;
    }
    const QList<const AbstractDeviceCommandFactory *> factories = m_device->commandFactories();
    for (int i = 0; i < factories.size(); ++i) {
        // Asked for anew with each factory's index, so the record sent may differ from one factory
        // to the next.
        const tDeviceData record = m_device->deviceDataMessage(m_record, i);
        const QList<DeviceCommand> commands = factories.at(i)->submitDeviceDataCmds(record, m_extension, m_itemsOnly);
        for (const DeviceCommand &command : commands) {
            if (!sendCommand(command))
                return;
        }
        // Two factories giving 1 and 3 commands make 4 expected answers.
        m_expected += commands.size();
    }
    // With no factory, or none that gave a command, no answer would ever come to end the request.
    if (m_expected == 0)
        failLater(ProcessingError);
}

void SubmitDeviceDataRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    if (++m_answered == m_expected)
        emit finished();
}
