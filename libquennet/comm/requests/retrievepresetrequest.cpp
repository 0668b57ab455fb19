/*
 * Asks for one preset image and passes the answer to the device's binary converter, which is
 * looked up only when the answer arrives, because the device may have gone by then.
 */
#include "retrievepresetrequest.h"

#include "abstractdevicecommandfactory.h"
#include "binaryconverter.h"
#include "devicepreset.h"
#include "zevexception.h"

#include <QDebug>

RetrievePresetRequest::RetrievePresetRequest(Device *device, PresetPosition position, quint8 component)
    : DeviceRequest(device)
    , m_component(component)
    , m_position(position)
{
}

RetrievePresetRequest::~RetrievePresetRequest() = default;

QList<DeviceCommand> RetrievePresetRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    return {factory->retrievePresetCmd(m_position.slot, m_component, m_position.flag)};
}

void RetrievePresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &blockData)
{
    const BinaryConverter *converter = device() ? device()->binaryConverter() : nullptr;
    if (!converter) {
        qWarning() << "Failed to import the received preset: the device has no binary converter.";
        emit failed(ProcessingError);
        return;
    }
    try {
        // release() gives up the smart pointer's ownership, so nothing owns the preset until
        // setParent() below; put nothing that can throw or return in between.
        m_preset = converter->toPreset(blockData).release();
    } catch (const TreeImportFailure &failure) {
        qWarning().noquote() << "Failed to import the received preset:" << failure.what();
        emit failed(ProcessingError);
        return;
    }
    // Must precede finished(): a handler may re-parent the preset, and a later setParent() would
    // take it back.
    m_preset->setParent(this);
    emit finished();
}
