/*
 * Brings firmware onto a device in one of three ways and hands the outcome to the
 * FirmwareUploader. Each strategy is a chain of signals in which the completion of one step starts
 * the next. The first outcome marks the strategy ended, and later ones are dropped by checking
 * that mark. The result is stored before the uploader is told of the end. Once the TFTP server has
 * its thread, the end of that thread tells the uploader, while block transfers call
 * reportUploadFinished directly. The downgrade sends a bootloader by block transfer and then runs
 * the TFTP strategy.
 */
#include "firmwareuploadstrategies.h"

#include "abstractbootloaderrepository.h"
#include "abstractdevicecommandfactory.h"
#include "device.h"
#include "firmwareuploadrequest.h"
#include "firmwareversionrequest.h"
#include "simplecommandrequest.h"
#include "tftpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtDebug>

namespace {

// Makes a request that is not sent yet. The TFTP way sends it with true before the transfer, the
// block-transfer way with false after it. The flag is captured by value because the factory
// arrives only when the commands are created, after this function has returned.
SimpleCommandRequest *switchRequest(Device *device, bool on)
{
    return new SimpleCommandRequest(device, [on](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand>{factory->switchToFirmwareUploadCmd(on)};
    });
}

} // namespace

// --- AbstractUploadStrategy --------------------------------------------------

FirmwareUploader::AbstractUploadStrategy::AbstractUploadStrategy(FirmwareUploader *uploader)
    : QObject(uploader)
    , m_uploader(uploader)
{
}

FirmwareUploader::AbstractUploadStrategy::~AbstractUploadStrategy() = default;

// Ends the strategy as Failed. Several requests may fail one after another, for example bootloader
// uploads to different components, but only the first error is shown and reported.
void FirmwareUploader::AbstractUploadStrategy::reportError(const QString &text)
{
    if (m_ended)
        return;
    m_ended = true;
    m_uploader->setResult(Failed);
    emit m_uploader->logOutputAvailable(tr("<b>Error:</b> %1").arg(text));
    m_uploader->reportUploadFinished();
}

// --- V1UploadStrategy -----------------------------------------------------------

FirmwareUploader::V1UploadStrategy::V1UploadStrategy(FirmwareUploader *uploader)
    : AbstractUploadStrategy(uploader)
    , m_initTimer(new QTimer(this))
    , m_temporaryDir(QDir(QDir::tempPath()).filePath(uploader->temporaryDirectoryName()))
{
    m_initTimer->setSingleShot(true);
    connect(m_initTimer, &QTimer::timeout, this, &V1UploadStrategy::onFirmwareUploadInitFailed);
}

FirmwareUploader::V1UploadStrategy::~V1UploadStrategy()
{
    // An unsent switch request still belongs to this strategy; once sent it is left alone.
    if (!m_switchSent)
        delete m_switchRequest;
    // The thread object is a child of this strategy, and destroying a QThread that still runs
    // aborts the program, so the destructor blocks here until the thread has ended.
    if (m_thread && m_thread->isRunning()) {
        if (m_server)
            QMetaObject::invokeMethod(m_server, "stop");
        m_thread->quit();
        m_thread->wait();
    }
}

QString FirmwareUploader::V1UploadStrategy::servedFilePath() const
{
    return m_temporaryDir.filePath(QStringLiteral("firmware.bin"));
}

// Prepares everything in the GUI thread, then starts the server in a thread of its own. The device
// is not told anything yet: onServerStarted sends the switch request made here.
void FirmwareUploader::V1UploadStrategy::uploadFirmware()
{
    Device *device = m_uploader->device();
    m_switchRequest = switchRequest(device, true);
    // The request is made this early because its local address, the one used to reach the device,
    // decides where the server listens.
    m_switchRequest->retainLocalIp();
    m_bindAddress = m_switchRequest->retainedLocalAddress();
    if (m_bindAddress.isNull()) {
        qDebug() << "No local address known for the device; the TFTP server listens on every IPv4 address";
        m_bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    }
    // No thread exists yet whose end could report the outcome, so this path calls
    // reportUploadFinished itself. The unsent switch request is left to the destructor.
    if (!dropFirmwareToServerDir()) {
        m_uploader->setResult(NotStarted);
        emit m_uploader->logOutputAvailable(tr("<b>Error:</b> Failed to initialize the server for firmware update."));
        markEnded();
        m_uploader->reportUploadFinished();
        return;
    }
    // Created without a parent, since a QObject that has one cannot be moved to another thread.
    auto *server = new TftpServer(servedFilePath(), m_bindAddress, m_uploader->tftpPort());
    // The device being updated is the only client served.
    server->setClientAddress(device ? device->ipAddress() : QHostAddress());
    m_server = server;
    m_thread = new QThread(this);
    // The end runs through this chain: the server's finished signal quits the thread, and the
    // thread's finished signal calls reportUploadFinished. The handlers below therefore only store
    // a result and stop the server. Whether a slot runs directly or is queued is decided when the
    // signal is emitted, so connecting before moveToThread still brings the server's signals to
    // the GUI thread.
    connect(m_thread, &QThread::started, server, &TftpServer::start);
    connect(server, &TftpServer::finished, m_thread, &QThread::quit);
    connect(server, &TftpServer::started, this, &V1UploadStrategy::onServerStarted);
    connect(m_thread, &QThread::finished, m_uploader, &FirmwareUploader::reportUploadFinished);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, server, &QObject::deleteLater);
    connect(server, &TftpServer::startingTransfer, this, &V1UploadStrategy::onTransferStarted);
    connect(server, &TftpServer::transferFinished, this, &V1UploadStrategy::onTransferFinished);
    connect(server, &TftpServer::transferFailed, this, &V1UploadStrategy::onFirmwareUploadFailed);
    // The uploader is given as context so that the lambda runs in its thread and not in the
    // server's.
    connect(server, &TftpServer::transferProgressed, m_uploader,
            [uploader = m_uploader](double progress) { uploader->emitTransferProgress(progress); });
    connect(server, &TftpServer::startFailed, this, &V1UploadStrategy::onServerInitFailed);
    server->moveToThread(m_thread);
    m_thread->start(QThread::LowPriority);
    // One wait covers the start of the server, the switch of the device and its first request for
    // the image. Only onTransferStarted or a failed server start stops it.
    m_initTimer->start(m_uploader->tftpStartTimeout());
}

// Puts the image where the server will read it. False means that there is nothing fit to serve,
// and the update must not go on.
bool FirmwareUploader::V1UploadStrategy::dropFirmwareToServerDir()
{
    if (!m_temporaryDir.isValid()) {
        qWarning() << "Cannot make a temporary folder for the TFTP server:" << m_temporaryDir.errorString();
        return false;
    }
    const QString target = servedFilePath();
    // QFile::copy does not overwrite, so a file left at the target would make it fail.
    QFile::remove(target);
    const QString source = m_uploader->firmwareFile();
    bool dropped = false;
    // Only the secure kind loses its 8-byte header: a file of 1008 bytes is served as 1000. Any
    // other kind, Unidentified included, is served whole.
    if (m_uploader->fileKind() == SecureFirmwareUpdate) {
        qDebug() << "Copying SFWU file without header to" << target;
        dropped = extractFirmware(source, target);
    } else {
        qDebug() << "Copying FWU file to" << target;
        dropped = QFile::copy(source, target);
    }
    // An empty image would be fetched as a complete one.
    if (!dropped || QFileInfo(target).size() == 0) {
        qWarning() << "The firmware file" << source << "cannot be read or holds no image";
        return false;
    }
    return true;
}

// Asks the server to stop, at most once. The call goes through invokeMethod because the server
// lives in another thread: it is queued there instead of running in the GUI thread.
void FirmwareUploader::V1UploadStrategy::stopServer()
{
    if (m_serverStopping || !m_server)
        return;
    m_serverStopping = true;
    QMetaObject::invokeMethod(m_server, "stop");
}

// The device is switched only now because it starts asking for the image once in bootloader mode,
// and the server has to be listening by then.
void FirmwareUploader::V1UploadStrategy::onServerStarted()
{
    qDebug() << "Switching device to bootloader mode...";
    emit m_uploader->logOutputAvailable(
        tr("The firmware upload server is running, now switching device to bootloader mode..."));
    if (m_switchRequest && !m_switchSent) {
        // Set before sending, so that from here on neither the destructor nor onServerInitFailed
        // deletes the request.
        m_switchSent = true;
        m_switchRequest->send();
    }
}

void FirmwareUploader::V1UploadStrategy::onTransferStarted()
{
    // The device has asked for the image, so the start time-out no longer applies; the end now
    // comes from the server's finished or failed signal.
    m_initTimer->stop();
    qDebug() << "Upload of firmware has started...";
    emit m_uploader->logOutputAvailable(tr("Uploading firmware to device..."));
}

// Stores the success but does not report it: reportUploadFinished follows when the stopped
// server's thread ends. Marking the end first makes a late failure signal harmless.
void FirmwareUploader::V1UploadStrategy::onTransferFinished()
{
    if (hasEnded())
        return;
    markEnded();
    m_uploader->setResult(Succeeded);
    qDebug() << "The firmware upload is complete. Shutting down the server...";
    emit m_uploader->logOutputAvailable(tr("The firmware upload is finished."));
    stopServer();
}

void FirmwareUploader::V1UploadStrategy::onFirmwareUploadFailed()
{
    if (hasEnded())
        return;
    markEnded();
    // Failed, unlike the NotStarted of the two handlers below, because here a transfer was tried
    // and broke off.
    m_uploader->setResult(Failed);
    qWarning() << "The firmware upload could not be completed. Shutting down the server...";
    emit m_uploader->logOutputAvailable(tr("<b>Error:</b> The firmware update could not be completed."));
    stopServer();
}

// Runs when no transfer began within the start time-out, whether the server was slow to start or
// the device never got through to it.
void FirmwareUploader::V1UploadStrategy::onFirmwareUploadInitFailed()
{
    if (hasEnded())
        return;
    markEnded();
    m_uploader->setResult(NotStarted);
    qWarning() << "The firmware upload could not be initialized. Shutting down the server...";
    emit m_uploader->logOutputAvailable(
        tr("<b>Error:</b> The firmware update could not be initialized.\nThis may have happened because of a "
           "conflict with your system's firewall."));
    stopServer();
}

void FirmwareUploader::V1UploadStrategy::onServerInitFailed()
{
    if (hasEnded())
        return;
    markEnded();
    m_uploader->setResult(NotStarted);
    qWarning() << "The TFTP server for the firmware update could not be initialized.";
    emit m_uploader->logOutputAvailable(tr("<b>Error:</b> Failed to initialize the server for firmware update."));
    // The server never ran, so the request was normally not sent and is still owned here. Setting
    // the pointer to null keeps the destructor from deleting it again.
    if (!m_switchSent) {
        delete m_switchRequest;
        m_switchRequest = nullptr;
    }
    m_initTimer->stop();
    // Needed even though the start failed, as the outcome is reported only when the server's
    // thread ends.
    stopServer();
}

// --- V2UploadStrategy -----------------------------------------------------------

FirmwareUploader::V2UploadStrategy::V2UploadStrategy(FirmwareUploader *uploader)
    : AbstractUploadStrategy(uploader)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &V2UploadStrategy::onOfflineOnlineTimeout);
}

FirmwareUploader::V2UploadStrategy::~V2UploadStrategy() = default;

void FirmwareUploader::V2UploadStrategy::uploadFirmware()
{
    readVersions([this] { updateFirmware(); });
}

// Reads the bootloader versions of the components, updates the bootloaders that need it and then
// calls the continuation. It is used twice: before the upload, to go on with updateFirmware, and
// after the restart, to go on with succeed. The continuation is copied into the lambda because the
// answer comes after this method has returned.
void FirmwareUploader::V2UploadStrategy::readVersions(const std::function<void()> &continuation)
{
    auto *request = new FirmwareVersionRequest(m_uploader->device());
    connect(request, &BasicRequest::finished, this, [this, request, continuation] {
        Versions versions;
        // The position in the list is the component number, which updateBlIfRequired relies on.
        for (int i = 0; i < request->count(); ++i)
            versions << qMakePair(request->currentBootloaderVersion(i), request->requiredBootloaderVersion(i));
        updateBlIfRequired(versions, continuation);
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qWarning() << "Firmware version request failed, reason =" << int(reason);
        reportError(tr("The bootloader version could not be determined."));
    });
    request->send();
}

// Calls the continuation once every component is settled. A component counts down m_pending at
// once if its bootloader will do, otherwise when its upload finishes. With three components of
// which only #1 needs an upload, the loop takes the count from 3 to 1, and the finished upload
// takes it to 0 and continues.
void FirmwareUploader::V2UploadStrategy::updateBlIfRequired(const Versions &versions,
                                                            const std::function<void()> &continuation)
{
    if (hasEnded())
        return;
    Device *device = m_uploader->device();
    if (!device) {
        reportError(tr("The device is gone."));
        return;
    }
    // The full count is set before the loop, so an upload that finishes early cannot bring it to
    // zero while other components are still unchecked.
    m_pending = device->componentCount();
    if (m_pending < 1) {
        // Nothing would ever call the continuation.
        qWarning() << "The device reports" << m_pending << "components; no bootloader can be checked";
        reportError(tr("%1 reports no components, so its bootloader cannot be checked.").arg(m_uploader->deviceName()));
        return;
    }
    AbstractBootloaderRepository *repository = m_uploader->repository();
    for (int i = 0; i < device->componentCount(); ++i) {
        // Components for which the answer held no entry are judged with default version numbers.
        const VersionNumber current = i < versions.size() ? versions.at(i).first : VersionNumber();
        const VersionNumber required = i < versions.size() ? versions.at(i).second : VersionNumber();
        const DeviceData data = device->deviceData();
        // Without a repository no component is updated and the loop just counts down.
        if (repository && repository->isBootloaderUpdateRequired(data, required, current)) {
            const QString path = repository->bootloaderFile(data, required);
            if (path.isEmpty()) {
                qWarning().noquote() << "No appropriate bootloader available: Current is" << current.toString()
                                     << ", we require" << required.toString() << "for firmware"
                                     << device->firmwareVersion().toString();
                reportError(tr("No bootloader available for firmware %1.").arg(device->firmwareVersion().toString()));
                // Uploads already sent to lower components may still finish, but the continuation
                // stays out of reach: the strategy has ended, and this component is never counted
                // down.
                return;
            }
            qDebug().noquote() << "Starting upload of bootloader" << path << "to component #" << i << "(current is"
                               << current.toString() << ")";
            auto *request = new FirmwareUploadRequest(device, path, true, uchar(i));
            connect(request, &BasicRequest::finished, this, [this, continuation] {
                // The count goes down even after an error; only the continuation is held back.
                if (--m_pending == 0 && !hasEnded())
                    continuation();
            });
            connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
                qWarning() << "Bootloader update failed, reason =" << int(reason);
                reportError(tr("Bootloader update failed."));
            });
            request->send();
            emit m_uploader->logOutputAvailable(tr("Updating the bootloader..."));
        } else if (--m_pending == 0) {
            continuation();
            return;
        }
    }
}

// Sends the firmware file as it is, with no header removed as the TFTP way does, to the whole
// device in one request. Then it triggers the installation and begins to watch the device.
void FirmwareUploader::V2UploadStrategy::updateFirmware()
{
    auto *request = new FirmwareUploadRequest(m_uploader->device(), m_uploader->firmwareFile(), false,
                                              AbstractDeviceCommandFactory::wholeDevice);
    connect(request, &BasicRequest::progressed, this, [this](double progress) {
        if (progress > 0)
            emit m_uploader->logOutputAvailable(tr("Uploading firmware to device..."));
        m_uploader->emitTransferProgress(progress);
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qWarning() << "Firmware update failed, reason =" << int(reason);
        reportError(tr("The firmware update could not be completed."));
    });
    // At this point the image has only been transferred. The device starts installing it on the
    // switch command, and the watch begins when that command has been answered.
    connect(request, &BasicRequest::finished, this, [this] {
        if (hasEnded())
            return;
        emit m_uploader->logOutputAvailable(tr("Upload complete. Triggering update..."));
        SimpleCommandRequest *trigger = switchRequest(m_uploader->device(), false);
        connect(trigger, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
            qWarning() << "Switch to bootloader failed, reason =" << int(reason);
            reportError(tr("Could not switch the device to bootloader."));
        });
        connect(trigger, &BasicRequest::finished, this, &V2UploadStrategy::watchOfflineOnline);
        trigger->send();
    });
    request->send();
    emit m_uploader->logOutputAvailable(
        tr("%1 is preparing for firmware update. This may take a minute...").arg(m_uploader->deviceName()));
}

// Waits for the device to leave and return. A single timer covers both: 30 s by default, or 30 +
// 30 = 60 s for a link-local device. The connection kept in the uploader also serves as the sign
// that the wait is still on.
void FirmwareUploader::V2UploadStrategy::watchOfflineOnline()
{
    if (hasEnded())
        return;
    emit m_uploader->logOutputAvailable(tr("%1 is initiating the update...").arg(m_uploader->deviceName()));
    m_timer->start(m_uploader->offlineOnlineWait(m_uploader->device()));
    // Drops an earlier connection before its handle is overwritten; otherwise it could no longer
    // be disconnected.
    m_uploader->disconnectDevice();
    if (Device *device = m_uploader->device())
        m_uploader->m_deviceConnection =
            connect(device, &Device::onlineStateChanged, this, &V2UploadStrategy::onOnlineStateChanged);
}

void FirmwareUploader::V2UploadStrategy::onOnlineStateChanged()
{
    Device *device = m_uploader->device();
    if (!device)
        return;
    // Going offline is the expected first half, so the connection and the timer stay as they are.
    if (!device->isOnline()) {
        qDebug() << "Device detected going offline...";
        emit m_uploader->logOutputAvailable(
            tr("%1 is updating itself, waiting for it to come back online...").arg(m_uploader->deviceName()));
        return;
    }
    qDebug() << "Device is back online, continuing v2 update procedure.";
    // The timer is not stopped; dropping the connection is what makes its later time-out do
    // nothing.
    m_uploader->disconnectDevice();
    // The versions are read again because the new firmware may require another bootloader than the
    // old one did. Success is declared only after any such update is done.
    readVersions([this] { succeed(); });
}

void FirmwareUploader::V2UploadStrategy::onOfflineOnlineTimeout()
{
    // A time-out after the device came back does nothing.
    if (!m_uploader->m_deviceConnection || !disconnect(m_uploader->m_deviceConnection))
        return;
    m_uploader->m_deviceConnection = QMetaObject::Connection();
    Device *device = m_uploader->device();
    // The state at the time-out tells which half is missing: still online means the device was not
    // seen leaving, offline means it has not returned. A device object that is gone counts as
    // offline.
    const bool online = device && device->isOnline();
    qWarning() << "Device stays" << (online ? "online" : "offline");
    if (online)
        reportError(tr("%1 cannot be detected going offline.").arg(m_uploader->deviceName()));
    else
        reportError(tr("%1 is not coming back online.").arg(m_uploader->deviceName()));
}

// The end of the block-transfer way. An error reported earlier keeps its result, because the check
// comes before setResult.
void FirmwareUploader::V2UploadStrategy::succeed()
{
    if (hasEnded())
        return;
    markEnded();
    m_uploader->setResult(Succeeded);
    emit m_uploader->logOutputAvailable(
        tr("%1 is now up and running with the new firmare").arg(m_uploader->deviceName()));
    m_uploader->reportUploadFinished();
}

// --- V2toV1DowngradeStrategy ----------------------------------------------------

FirmwareUploader::V2toV1DowngradeStrategy::V2toV1DowngradeStrategy(FirmwareUploader *uploader)
    : AbstractUploadStrategy(uploader)
    , m_v1Strategy(new V1UploadStrategy(uploader))
{
    // The base constructor made the uploader its parent. Moving it here makes it go away together
    // with this strategy.
    m_v1Strategy->setParent(this);
}

FirmwareUploader::V2toV1DowngradeStrategy::~V2toV1DowngradeStrategy() = default;

void FirmwareUploader::V2toV1DowngradeStrategy::uploadFirmware()
{
    downgradeBootloader();
}

void FirmwareUploader::V2toV1DowngradeStrategy::downgradeBootloader()
{
    Device *device = m_uploader->device();
    AbstractBootloaderRepository *repository = m_uploader->repository();
    const QString path = repository && device ? repository->bootloaderFile(device->deviceData(),
                                                                               VersionNumber(0, 0, 0, 0))
                                              : QString();
    if (path.isEmpty()) {
        qWarning() << "No v1 compatible bootloader available.";
        reportError(tr("No downgrade compatible bootloader available."));
        return;
    }
    qDebug() << "Starting upload of bootloader" << path;
    // Addresses the whole device, so the request finishes, and the TFTP upload starts, only after
    // every command has been answered.
    auto *request = new FirmwareUploadRequest(device, path, true, AbstractDeviceCommandFactory::wholeDevice);
    connect(request, &BasicRequest::finished, this, [this] {
        // From here on the inner strategy reports the outcome, using its own ended mark; the mark
        // of this one stays unset.
        if (!hasEnded())
            m_v1Strategy->uploadFirmware();
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qWarning() << "Bootloader downgrade failed, reason =" << int(reason);
        reportError(tr("Bootloader downgrade failed."));
    });
    request->send();
    emit m_uploader->logOutputAvailable(tr("Downgrading the bootloader..."));
}
