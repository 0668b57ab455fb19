#pragma once

#include "basicrequest.h"
#include "presetposition.h"

#include <QList>
#include <QPointer>

class Device;
class DevicePreset;

// Turns a preset into its binary image and uploads it to one position. The
// device's preset preprocessor may split it into member presets, one per
// component; they go one after the other, member n to component n, and
// progress runs once from 0 to 1 over all of them.
class SubmitPresetRequest : public BasicRequest
{
    Q_OBJECT

public:
    // The preset is not owned and must live until the request has sent it.
    SubmitPresetRequest(Device *device, const DevicePreset *preset, PresetPosition position);
    ~SubmitPresetRequest() override;

    PresetPosition position() const { return m_position; }
    bool isValid() const { return m_valid; }
    // Makes the request fail with ProcessingError once sent (after send()
    // has returned), e.g. when there is no position to send to.
    void invalidate() { m_valid = false; }

public slots:
    void send() override;

protected:
    double scaleProgress(double progress) const override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private slots:
    void fail();

private:
    void sendMember();

    const DevicePreset *m_preset;
    QPointer<Device> m_device;
    PresetPosition m_position;
    QList<DevicePreset *> m_members; // Qt children
    int m_index = 0;
    int m_membersLeft = -1;
    bool m_valid = true;
};
