#pragma once

// The upload strategies of FirmwareUploader, one per way a device takes new
// firmware. Each lives until the uploader is destroyed or replaces it.

#include "firmwareuploader.h"
#include "versionnumber.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>

class QThread;
class QTimer;
class SimpleCommandRequest;
class TftpServer;

class FirmwareUploader::AbstractUploadStrategy : public QObject
{
public:
    explicit AbstractUploadStrategy(FirmwareUploader *uploader);
    ~AbstractUploadStrategy() override;

    virtual void uploadFirmware() = 0;

    FirmwareUploader *uploader() const { return m_uploader; }

protected:
    // Ends the update with Failed and the text as a bold error line; later
    // reports of the same strategy are dropped.
    void reportError(const QString &text);
    bool hasEnded() const { return m_ended; }
    void markEnded() { m_ended = true; }

    FirmwareUploader *m_uploader;

private:
    bool m_ended = false;
};

// First generation: the image goes into a temporary folder, a TFTP server in
// a thread of its own serves it to the device's address only, and the device
// is switched into firmware-upload mode, whereupon it fetches the image.
class FirmwareUploader::V1UploadStrategy : public AbstractUploadStrategy
{
public:
    explicit V1UploadStrategy(FirmwareUploader *uploader);
    ~V1UploadStrategy() override;

    void uploadFirmware() override;

    // The image the server serves ("firmware.bin" in the temporary folder).
    QString servedFilePath() const;
    // The local address the server listens on: where the device is reached
    // from (the communicator's answer), any IPv4 address when it gives none.
    QHostAddress bindAddress() const { return m_bindAddress; }

private:
    bool dropFirmwareToServerDir();
    void stopServer();
    void onServerStarted();
    void onTransferStarted();
    void onTransferFinished();
    void onFirmwareUploadFailed();
    void onFirmwareUploadInitFailed();
    void onServerInitFailed();

    QTimer *m_initTimer;
    SimpleCommandRequest *m_switchRequest = nullptr;
    bool m_switchSent = false;
    QPointer<TftpServer> m_server;
    bool m_serverStopping = false;
    QPointer<QThread> m_thread;
    QTemporaryDir m_temporaryDir;
    QHostAddress m_bindAddress;
};

// Second generation: bootloaders brought up to date per component, the
// image sent by block transfer, the update triggered, the device watched
// going off line and coming back, the bootloaders checked once more.
class FirmwareUploader::V2UploadStrategy : public AbstractUploadStrategy
{
public:
    explicit V2UploadStrategy(FirmwareUploader *uploader);
    ~V2UploadStrategy() override;

    void uploadFirmware() override;

private:
    using Versions = QList<QPair<VersionNumber, VersionNumber>>; // (current, required) per component

    void readVersions(const std::function<void()> &continuation);
    void updateBlIfRequired(const Versions &versions, const std::function<void()> &continuation);
    void updateFirmware();
    void watchOfflineOnline();
    void onOnlineStateChanged();
    void onOfflineOnlineTimeout();
    void succeed();

    QTimer *m_timer;
    int m_pending = -1;
};

// A second-generation device given a plain image: a first-generation
// compatible bootloader (version 0.0.0.0 in the repository) first, then the
// first-generation strategy.
class FirmwareUploader::V2toV1DowngradeStrategy : public AbstractUploadStrategy
{
public:
    explicit V2toV1DowngradeStrategy(FirmwareUploader *uploader);
    ~V2toV1DowngradeStrategy() override;

    void uploadFirmware() override;

private:
    void downgradeBootloader();

    V1UploadStrategy *m_v1Strategy;
};
