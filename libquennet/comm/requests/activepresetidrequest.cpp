/*
 * Sends one command per factory and turns the answer into preset positions and a dirty flag. The
 * header's protocol version picks the layout: version 0 is read in place, any other goes through
 * decode(). Either way the length is checked first, and a short payload ends the request with
 * ProcessingError.
 */
#include "activepresetidrequest.h"

#include "abstractdevicecommandfactory.h"

#include <QDebug>

ActivePresetIdRequest::Answer ActivePresetIdRequest::decode(const QByteArray &payload)
{
    const quint8 flags = quint8(payload.at(1));
    Answer answer;
    answer.active = PresetPosition(quint8(payload.at(2)), flags & 0x02);
    // For example, bytes 00 05 0A 0B set bits 0 and 2: active slot 10 with flag false, second slot
    // 11, dirty true. Without bit 2, second repeats active.
    answer.second = (flags & 0x04) ? PresetPosition(quint8(payload.at(3)), false) : answer.active;
    answer.dirty = flags & 0x01;
    return answer;
}

ActivePresetIdRequest::ActivePresetIdRequest(Device *device)
    : DeviceRequest(device)
{
}

ActivePresetIdRequest::~ActivePresetIdRequest() = default;

QList<DeviceCommand> ActivePresetIdRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    return {factory->activePresetIdCmd()};
}

void ActivePresetIdRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &)
{
    const QByteArray payload = header->payload();
    if (header->protocolVersion() == 0) {
        // A first-generation answer: slot, then the dirty bit.
        if (payload.size() < 2) {
            qWarning() << "Size of received msg too small" << payload.size();
            emit failed(ProcessingError);
            return;
        }
        m_answer.active = PresetPosition(quint8(payload.at(0)), false);
        m_answer.dirty = payload.at(1) & 0x01;
        emit finished();
        return;
    }
    if (payload.size() < answerSize) {
        qWarning() << "Size of received msg too small" << payload.size();
        emit failed(ProcessingError);
        return;
    }
    m_answer = decode(payload);
    emit finished();
}
