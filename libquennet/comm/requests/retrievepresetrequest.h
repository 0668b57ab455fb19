#pragma once

#include "devicerequest.h"
#include "presetposition.h"

class DevicePreset;

// Downloads the preset at one position and turns the image into a preset
// with the device's binary converter.
class RetrievePresetRequest : public DeviceRequest
{
    Q_OBJECT

public:
    RetrievePresetRequest(Device *device, PresetPosition position, quint8 component);
    ~RetrievePresetRequest() override;

    PresetPosition position() const { return m_position; }
    quint8 component() const { return m_component; }
    // Null until finished; a Qt child of the request, so it dies with it
    // unless the finished handler takes it over (re-parents it).
    DevicePreset *preset() const { return m_preset; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    quint8 m_component;
    PresetPosition m_position;
    DevicePreset *m_preset = nullptr;
};
