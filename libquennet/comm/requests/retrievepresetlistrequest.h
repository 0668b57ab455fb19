/*
 * Counts one answer for each command sent; the derived class supplies the commands and fills the
 * list, and finished() follows the last answer.
 */
#pragma once

#include "devicepresetlist.h"
#include "devicerequest.h"

// Reads the preset directory, one component per answer.
class RetrievePresetListRequest : public DeviceRequest
{
    Q_OBJECT

public:
    explicit RetrievePresetListRequest(Device *device);
    ~RetrievePresetListRequest() override;

    // Holds only the components answered so far until finished() is emitted.
    DevicePresetList presetList() const { return m_presetList; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    DevicePresetList m_presetList;
    int m_answered = 0;
};
