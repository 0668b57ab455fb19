#pragma once

#include "devicerequest.h"
#include "presetposition.h"

// Asks which preset position is active and whether it has been changed
// since its recall.
class ActivePresetIdRequest : public DeviceRequest
{
    Q_OBJECT

public:
    // What the four bytes of an answer (or of a device's recall notice) say.
    struct Answer
    {
        PresetPosition active;
        PresetPosition second;
        bool dirty = false;
    };
    // Byte 1 flags (bit 0 dirty, bit 1 the active flag, bit 2 a second
    // position in byte 3), byte 2 the active slot; the payload holds at
    // least 4 bytes.
    static Answer decode(const QByteArray &payload);
    static constexpr int answerSize = 4;

    explicit ActivePresetIdRequest(Device *device);
    ~ActivePresetIdRequest() override;

    // All zero until the answer.
    PresetPosition activePosition() const { return m_answer.active; }
    PresetPosition secondPosition() const { return m_answer.second; }
    bool isDirty() const { return m_answer.dirty; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    Answer m_answer{PresetPosition(0, false), PresetPosition(0, false), false};
};
