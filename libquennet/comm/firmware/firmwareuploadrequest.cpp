/*
 * Reads a file into memory when the request is made, has the factory turn it into block-transfer
 * commands, and counts the answers until there are as many as commands.
 */
#include "firmwareuploadrequest.h"

#include "abstractdevicecommandfactory.h"

#include <QFile>
#include <QtDebug>

#include <stdexcept>

FirmwareUploadRequest::FirmwareUploadRequest(Device *device, const QString &filePath, bool bootloader,
                                             uchar component)
    : DeviceRequest(device)
    , m_bootloader(bootloader ? 1 : 0)
    , m_component(component)
    , m_filePath(filePath)
{
    // A failed open leaves m_image empty, which createCommands later reports by throwing.
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly))
        m_image = file.readAll();
}

FirmwareUploadRequest::~FirmwareUploadRequest() = default;

QList<DeviceCommand> FirmwareUploadRequest::createCommands(const AbstractDeviceCommandFactory *factory)
{
    // An empty image would be taken as a complete one by the device.
    if (m_image.isEmpty())
        throw std::runtime_error(QStringLiteral("%1 file %2 cannot be read or is empty")
                                     .arg(m_bootloader ? QStringLiteral("Bootloader") : QStringLiteral("Firmware"),
                                          m_filePath)
                                     .toStdString());
    return factory->uploadFirmwareCmds(m_image, m_bootloader != 0, m_component);
}

void FirmwareUploadRequest::processResponse(const AbstractHeaderPtr &, const QByteArray &)
{
    if (++m_answered >= commandCount())
        emit finished();
}

double FirmwareUploadRequest::scaleProgress(double progress) const
{
    // Guards the division while there are no commands.
    if (commandCount() <= 0)
        return 0.0;
    // With 4 commands, 1 answered and the current one half done, this gives 1.5 / 4 = 0.375. The
    // bound catches a fraction that is added after the last answer.
    return qBound(0.0, (m_answered + progress) / commandCount(), 1.0);
}
