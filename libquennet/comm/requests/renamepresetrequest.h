/*
 * Keeps the new name, the position and the progress of a rename across its two rounds of answers,
 * first the preset and then the uploads.
 */
#pragma once

#include "devicerequest.h"
#include "presetposition.h"

#include <QString>

// Renames a stored preset: downloads it, gives it the new name and uploads
// it to the same position.
class RenamePresetRequest : public DeviceRequest
{
    Q_OBJECT

public:
    // Failed covers import and naming errors; a rejection, time-out or abort emits failed()
    // without changing the state.
    enum State {
        WaitingForPreset = 0,
        Uploading = 1,
        Done = 2,
        Failed = 3,
    };

    RenamePresetRequest(Device *device, const QString &newName, PresetPosition position);
    ~RenamePresetRequest() override;

    PresetPosition position() const { return m_position; }
    QString newName() const { return m_newName; }
    State state() const { return m_state; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    void uploadRenamed(const QByteArray &image);

    PresetPosition m_position;
    State m_state = WaitingForPreset;
    QString m_newName;
    // Counts down the upload answers; below zero while no upload has been sent.
    int m_membersLeft = -1;
};
