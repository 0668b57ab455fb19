#include "retrievepresetlistrequest.h"

#include "abstractdevicecommandfactory.h"

namespace {

// A V2 answer: bytes 0-3 a head whose byte 2 is the component's active slot
// (255 for none), then the entries.
constexpr int v2HeadSize = 4;
constexpr int v2ActiveSlotByte = 2;
// What a first-generation answer gives as its active slot.
constexpr int v1ActiveSlot = -2;

} // namespace

RetrievePresetListRequest::RetrievePresetListRequest(Device *device)
    : DeviceRequest(device)
{
}

RetrievePresetListRequest::~RetrievePresetListRequest() = default;

QList<DeviceCommand> RetrievePresetListRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    return factory->retrievePresetListCmds();
}

void RetrievePresetListRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData)
{
    if (header->protocolVersion() == 0) {
        m_presetList.addComponent(blockData, v1ActiveSlot);
    } else if (blockData.size() < v2HeadSize) {
        // No head to read an active slot from: an empty component, active
        // slot unknown.
        m_presetList.addComponent(QByteArray(), -1);
    } else {
        const quint8 active = quint8(blockData.at(v2ActiveSlotByte));
        m_presetList.addComponent(blockData.mid(v2HeadSize), active == 255 ? -1 : int(active));
    }
    if (++m_answered == commandCount())
        emit finished();
}
