#pragma once

#include "devicerequest.h"

#include <QByteArray>
#include <QString>

// Sends a firmware or bootloader image to a second-generation device by
// block transfer (the factory's uploadFirmwareCmds): one command per
// component, or one for each component when the component is 255. It
// finishes once every command has been answered.
//
// The image is the whole file, read once when the request is made. A file
// that cannot be read or is empty sends nothing: the request fails with
// ProcessingError once send() has returned.
class FirmwareUploadRequest : public DeviceRequest
{
    Q_OBJECT

public:
    FirmwareUploadRequest(Device *device, const QString &filePath, bool bootloader, uchar component);
    ~FirmwareUploadRequest() override;

    QByteArray image() const { return m_image; }
    int answered() const { return m_answered; }

protected:
    QList<DeviceCommand> createCommands(const AbstractDeviceCommandFactory *factory) override;
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;
    // (answers + fraction of the current command) / commands.
    double scaleProgress(double progress) const override;

private:
    int m_bootloader;
    int m_answered = 0;
    uchar m_component;
    QByteArray m_image;
    QString m_filePath;
};
