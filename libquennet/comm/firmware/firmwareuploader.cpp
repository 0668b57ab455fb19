/*
 * Takes a device through a firmware update: secure the presets, upload the file, wait for the
 * device to return, write the presets back. The steps are joined by signals, and m_state tells
 * where the update stands: 1 backup, 2 upload, 3 after the upload, 0 ended. The file has to be set
 * before start, because its kind helps to choose the upload strategy. The two preset phases take
 * equal shares of the progress range, and the upload lies between them.
 */
#include "firmwareuploader.h"

#include "abstractdevicecommandfactory.h"
#include "device.h"
#include "firmwareuploadstrategies.h"
#include "presetbackup.h"
#include "versionnumber.h"

#include <QFile>
#include <QTimer>
#include <QtDebug>

namespace {

// Enough for identification, which looks no further than byte 135.
constexpr int identificationSize = 255;
// Two tags of four bytes each; extractFirmware cuts them off.
constexpr int secureHeaderSize = 8;

} // namespace

FirmwareUploader::FirmwareUploader(const QString &temporaryDirectoryName, AbstractBootloaderRepository *repository,
                                   QObject *parent)
    : QObject(parent)
    , m_temporaryDirectoryName(temporaryDirectoryName)
    , m_repository(repository)
    , m_returnTimer(new QTimer(this))
{
    qRegisterMetaType<FirmwareUploader::Status>("FirmwareUploader::Status");
    m_returnTimer->setSingleShot(true);
    m_returnTimer->setInterval(m_deviceReturnTimeout);
    connect(m_returnTimer, &QTimer::timeout, this, &FirmwareUploader::onDeviceNotComingBack);
}

FirmwareUploader::~FirmwareUploader()
{
    disconnectDevice();
    if (m_strategy) {
        // The strategy may be inside one of its own handlers further up.
        m_strategy->setParent(nullptr);
        // Still a child, the strategy would be deleted at once by the QObject destructor;
        // detached, it lives until the event loop runs again.
        m_strategy->deleteLater();
    }
}

Device *FirmwareUploader::device() const
{
    return m_device;
}

void FirmwareUploader::setTimeout(double seconds)
{
    m_deviceReturnTimeout = int(seconds * 1000);
    m_returnTimer->setInterval(m_deviceReturnTimeout);
}

int FirmwareUploader::offlineOnlineWait(const Device *device) const
{
    const QHostAddress ip = device ? device->ipAddress() : QHostAddress();
    const bool linkLocal = !ip.isNull() && ip.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
    return m_deviceReturnTimeout + (linkLocal ? m_linkLocalExtra : 0);
}

void FirmwareUploader::setFirmwareFile(const QString &path)
{
    m_firmwareFilePath = path;
    // Reset first, so that a file that cannot be opened or recognised does not keep the kind and
    // family of the one before.
    m_fileKind = Unidentified;
    m_family = Unknown;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Firmware" << path << "could not be opened.";
        return;
    }
    const QByteArray head = file.read(identificationSize);
    // The size is tested first because at(0) needs a byte to read. A file starting with ")KIB)FWU"
    // is a secure update of family KIB.
    if (head.size() >= secureHeaderSize && head.at(0) == ')' && head.mid(4, 4) == ")FWU") {
        m_fileKind = SecureFirmwareUpdate;
        static const QList<QPair<QByteArray, Family>> tags{
            {")KIB", KIB}, {")YOZ", YOZ}, {")ORV", ORV}, {")WUX", WUX}, {")TEZ", TEZ}};
        for (const auto &tag : tags) {
            // A tag outside the table leaves the family Unknown, though the file still counts as a
            // secure update.
            if (head.startsWith(tag.first))
                m_family = tag.second;
        }
        return;
    }
    if (head.size() >= 36 && head.mid(32, 4) == QByteArray::fromHex("efbeadde")) {
        m_fileKind = PlainImage;
        // Bytes past the end of a short image read as missing, so they compare equal.
        m_family = head.mid(128, 4) == head.mid(132, 4) ? KIB : YOZ;
        return;
    }
    qWarning() << "No magic header found, file remains unidentified.";
}

FirmwareUploader::FileKind FirmwareUploader::identifyFirmwareFile(const QString &path)
{
    // A temporary uploader does the work; identification uses neither the repository nor the
    // directory, so null and an empty name will do.
    FirmwareUploader uploader(QString(), nullptr);
    uploader.setFirmwareFile(path);
    return uploader.fileKind();
}

bool FirmwareUploader::extractFirmware(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(secureHeaderSize))
        return false;
    const QByteArray image = in.readAll();
    // A source of 8 bytes or fewer has nothing behind its header and is refused before the target
    // is opened and truncated.
    if (image.isEmpty())
        return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 written = out.write(image);
    // Closed before the check, because buffered bytes may be written out only now.
    out.close();
    if (written != image.size() || out.error() != QFileDevice::NoError) {
        qWarning() << "Could not write the firmware image to" << target << ":" << out.errorString();
        return false;
    }
    return written > 0;
}

void FirmwareUploader::start(Device *device, PresetBackup *backup, bool waitForDevice)
{
    m_state = 1;
    m_result = Succeeded;
    m_device = device;
    m_waitForDevice = waitForDevice;
    m_deviceName = device ? device->name() : QString();
    m_presetBackup = backup;
    if (!backup) {
        // With no preset phases the upload's progress runs from 0 to 0.9, and the device's return
        // brings it to 1.
        m_backupShare = 0.0;
        uploadFirmware();
        return;
    }
    connect(backup, &PresetBackup::restoreFinished, this, &FirmwareUploader::finishSucceeded);
    connect(backup, &PresetBackup::restoreFailed, this, &FirmwareUploader::onRestoreFailed);
    connect(backup, &PresetBackup::downloadFinished, this, &FirmwareUploader::uploadFirmware);
    connect(backup, &PresetBackup::downloadFailed, this, &FirmwareUploader::onBackupFailed);
    connect(backup, &PresetBackup::operationProgressed, this, &FirmwareUploader::onPresetBackupProgressed);
    emit logOutputAvailable(tr("Downloading presets from device..."));
    const DevicePresetList list = device->presetList();
    const int presets = list.isFilled() ? list.count(0) : -1;
    const double x = (presets + 1) / 10.0;
    // The weight x grows with the number of presets, against 1 for the upload. With 9 presets x is
    // 1 and the share 1/3, so backup, upload and restore get a third each; with 19 it is 2/5. The
    // share stays below 1/2, which leaves the upload some room.
    m_backupShare = x / (2 * x + 1);
    backup->download(device, AbstractDeviceCommandFactory::allComponents);
}

void FirmwareUploader::uploadFirmware()
{
    qDebug() << "Starting upload of firmware file" << m_firmwareFilePath;
    m_state = 2;
    const QList<const AbstractDeviceCommandFactory *> factories =
        m_device ? m_device->commandFactories() : QList<const AbstractDeviceCommandFactory *>();
    AbstractUploadStrategy *strategy = nullptr;
    // The device's protocol is asked before the file's kind: a first-generation device gets its
    // own strategy with either kind of file, and a plain image means a downgrade only for other
    // devices.
    if (!factories.isEmpty() && factories.first()->protocolVersion() == 0)
        strategy = new V1UploadStrategy(this);
    else if (m_fileKind == PlainImage)
        strategy = new V2toV1DowngradeStrategy(this);
    else
        strategy = new V2UploadStrategy(this);
    // A strategy from an earlier run is deleted from the event loop, so one with a handler still
    // on the stack survives until that returns.
    if (m_strategy)
        m_strategy->deleteLater();
    m_strategy = strategy;
    m_strategy->uploadFirmware();
}

void FirmwareUploader::emitTransferProgress(double p)
{
    // The upload fills only nine tenths of its part; the rest follows when the device is back.
    // With a share of 1/3, a complete upload shows 0.3 + 0.333 = 0.633, and the return lifts it to
    // 0.667.
    emit transferProgressed((1 - 2 * m_backupShare) * 0.9 * p + m_backupShare);
}

void FirmwareUploader::onPresetBackupProgressed(double prog)
{
    // The backup's own 0 to 1 fills the first share during the download and the last one during
    // the restore: with a share of 1/3, a restore half done shows 0.833.
    if (m_state == 1)
        emit transferProgressed(m_backupShare * prog);
    else if (m_state == 3)
        emit transferProgressed(1 - m_backupShare + m_backupShare * prog);
    else
        qCritical() << "Backup progressed (" << prog << ") in unexpected state" << m_state;
}

void FirmwareUploader::reportUploadFinished()
{
    finishUpdate();
}

void FirmwareUploader::finishUpdate()
{
    // After a failed upload there is neither a wait nor a restore of presets.
    if (m_result != Succeeded) {
        m_state = 0;
        emit finished(m_result);
        return;
    }
    // Set before the restore can start, since the progress handler tells restore from download by
    // it.
    m_state = 3;
    // Without the wait the update ends here, and a backup is not written back.
    if (!m_waitForDevice) {
        finishSucceeded();
        return;
    }
    // A device that is already on line may send no further signal, and the wait would then run
    // into the time-out.
    if (m_device && m_device->isOnline()) {
        qDebug() << "Device is already online, finishing update immediately.";
        onDeviceBackOnline();
        return;
    }
    emit logOutputAvailable(
        tr("%1 is busy carrying out the update. I'm waiting for it to come back online...").arg(m_deviceName));
    // Drops the connections of an earlier wait, so that one signal is not handled twice.
    disconnectDevice();
    if (m_device) {
        // A network device that restarts at its address comes back on line
        // without new device data: its on-line state ends the wait as well.
        m_deviceConnection =
            connect(m_device, &Device::deviceDataChanged, this, &FirmwareUploader::onDeviceReturnSignal);
        m_deviceOnlineConnection =
            connect(m_device, &Device::onlineStateChanged, this, &FirmwareUploader::onDeviceReturnSignal);
    }
    m_returnTimer->start();
}

void FirmwareUploader::onDeviceReturnSignal()
{
    qDebug() << "Device is back online, finishing update.";
    // A device that announces new data while still off line keeps the return
    // timer running.
    if (!m_device || !m_device->isOnline())
        return;
    // The timer and both connections go before the update continues; otherwise the second signal
    // or the time-out could end it again.
    m_returnTimer->stop();
    disconnectDevice();
    onDeviceBackOnline();
}

void FirmwareUploader::onDeviceBackOnline()
{
    emit transferProgressed(1 - m_backupShare);
    if (m_presetBackup && !m_presetBackup->isEmpty() && m_device) {
        emit logOutputAvailable(tr("Uploading Presets back to device..."));
        // The end now comes from the backup: restoreFinished leads to finishSucceeded,
        // restoreFailed to onRestoreFailed.
        m_presetBackup->restore(m_device);
        return;
    }
    finishSucceeded();
}

void FirmwareUploader::finishSucceeded()
{
    // Cleared before the signal, so that a slot that calls start at once keeps the state start
    // sets.
    m_state = 0;
    if (m_waitForDevice)
        emit logOutputAvailable(tr("%1 is now up and running with the new firmware.").arg(m_deviceName));
    emit finished(Succeeded);
}

void FirmwareUploader::onBackupFailed()
{
    m_state = 0;
    emit logOutputAvailable(tr("<b>Error:</b> Securing presets from device failed."));
    // No firmware has been sent at this point, so the result is NotStarted.
    emit finished(NotStarted);
}

void FirmwareUploader::onRestoreFailed()
{
    m_state = 0;
    emit logOutputAvailable(
        tr("<b>Error:</b> The firmware update worked, but not all Presets on %1 could be restored.").arg(m_deviceName));
    emit finished(SucceededWithProblems);
}

void FirmwareUploader::onDeviceNotComingBack()
{
    // A device that returns after this must not start a restore once the end has been reported.
    disconnectDevice();
    qDebug().noquote() << m_deviceName << "is not coming back. Giving up waiting.";
    if (m_presetBackup && !m_presetBackup->isEmpty())
        emit logOutputAvailable(tr("<b>Error:</b> Presets on device cannot be restored. The firmware update seems to "
                                   "have worked, but the device cannot be found back on the network."));
    else
        emit logOutputAvailable(tr("<b>Warning:</b> The firmware update seems to have worked, but the device cannot "
                                   "be found back on the network."));
    m_state = 0;
    emit finished(SucceededWithProblems);
}

void FirmwareUploader::disconnectDevice()
{
    if (m_deviceConnection)
        disconnect(m_deviceConnection);
    // The handles are emptied as well, so a further call, such as the destructor's, finds nothing
    // to disconnect.
    m_deviceConnection = QMetaObject::Connection();
    if (m_deviceOnlineConnection)
        disconnect(m_deviceOnlineConnection);
    m_deviceOnlineConnection = QMetaObject::Connection();
}
