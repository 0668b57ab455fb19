/*
 * Downloads, changes and uploads one preset in steps driven by the answers. createCommands() asks
 * for the preset at the position; its answer leads processResponse() into uploadRenamed(), which
 * sets the name in the decoded preset and sends the result back through the device's factories.
 * The request finishes when each of those uploads is answered. Import errors and refused names end
 * it in the state Failed before anything is uploaded.
 */
#include "renamepresetrequest.h"

#include "abstractdevicecommandfactory.h"
#include "binaryconverter.h"
#include "devicepreset.h"
#include "zevexception.h"

#include <QDebug>

RenamePresetRequest::RenamePresetRequest(Device *device, const QString &newName, PresetPosition position)
    : DeviceRequest(device)
    , m_position(position)
    , m_newName(newName)
{
}

RenamePresetRequest::~RenamePresetRequest() = default;

QList<DeviceCommand> RenamePresetRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    return {factory->retrievePresetCmd(m_position.slot, AbstractDeviceCommandFactory::allComponents,
                                       m_position.flag)};
}

void RenamePresetRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &blockData)
{
    // m_membersLeft starts at -1, so the preset's answer takes it to -2 and passes straight on.
    // With uploads sent through two factories it is 2: the first answer leaves 1 and waits, the
    // second reaches 0 and finishes.
    if (--m_membersLeft > 0) {
        qDebug() << m_membersLeft << "members left to answer...";
        return;
    }
    switch (m_state) {
    case WaitingForPreset:
        uploadRenamed(blockData);
        break;
    case Uploading:
        m_state = Done;
        emit finished();
        break;
    default:
        qWarning() << "Received unexpected response in state" << int(m_state);
        break;
    }
}

void RenamePresetRequest::uploadRenamed(const QByteArray &image)
{
    const BinaryConverter *converter = device() ? device()->binaryConverter() : nullptr;
    if (!converter) {
        qWarning() << "Failed to import the received preset: the device has no binary converter.";
        m_state = Failed;
        emit failed(ProcessingError);
        return;
    }
    std::unique_ptr<DevicePreset> preset;
    try {
        preset = converter->toPreset(image);
    } catch (const TreeImportFailure &failure) {
        qWarning().noquote() << "Failed to import the received preset:" << failure.what();
        m_state = Failed;
        emit failed(ProcessingError);
        return;
    }
    m_state = Uploading;
    QByteArray renamed;
    try {
        preset->setName(m_newName);
        renamed = converter->toBinary(*preset);
    } catch (const IllegalPresetName &failure) {
        // A name the preset's rule refuses ends the request, not the caller.
        qWarning().noquote() << "Cannot rename the preset to" << m_newName << ":" << failure.what();
        m_state = Failed;
        emit failed(ProcessingError);
        return;
    }
    const QList<const AbstractDeviceCommandFactory *> factories = device()->commandFactories();
    m_membersLeft = factories.size();
    for (const AbstractDeviceCommandFactory *factory : factories) {
        // A false return means the request has ended or is about to fail, so no further upload is
        // tried.
        if (!sendCommand(factory->submitPresetCmd(m_position.slot, renamed, 0, m_position.flag)))
            return;
    }
}
