#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

class AbstractBootloaderRepository;
class Device;
class PresetBackup;
class QTimer;

// Carries out the firmware update of one device: identifies the firmware
// file, optionally secures the device's presets first (PresetBackup),
// uploads by the strategy that fits the device's protocol generation and the
// kind of file, waits for the device to restart and come back, restores the
// presets, and reports progress, lines for the user (simple HTML) and a
// final Status.
//
// Strategies: first-generation devices fetch the image from a TFTP server of
// ours (V1UploadStrategy); second-generation devices take bootloaders and
// firmware by block transfer (V2UploadStrategy); a second-generation device
// given a plain image first gets a first-generation-compatible bootloader
// (V2toV1DowngradeStrategy). Everything runs in the GUI thread but the TFTP
// server.
class FirmwareUploader : public QObject
{
    Q_OBJECT

public:
    enum FileKind {
        SecureFirmwareUpdate = 0,
        PlainImage = 1,
        Unidentified = 2,
    };
    Q_ENUM(FileKind)

    enum Family {
        KIB = 0,
        YOZ = 1,
        ORV = 2,
        WUX = 3,
        TEZ = 4,
        Unknown = 5,
    };
    Q_ENUM(Family)

    enum Status {
        NotStarted = 0,
        Failed = 1,
        SucceededWithProblems = 2,
        Succeeded = 3,
    };
    Q_ENUM(Status)

    class AbstractUploadStrategy;
    class V1UploadStrategy;
    class V2UploadStrategy;
    class V2toV1DowngradeStrategy;

    static constexpr int defaultDeviceReturnTimeout = 30000;
    static constexpr int defaultLinkLocalExtra = 30000;
    static constexpr int defaultTftpStartTimeout = 10000;

    // temporaryDirectoryName: the folder (inside the system's temporary
    // folder) of the first-generation strategy's TFTP image. The repository
    // is not owned.
    FirmwareUploader(const QString &temporaryDirectoryName, AbstractBootloaderRepository *repository,
                     QObject *parent = nullptr);
    ~FirmwareUploader() override;

    // The time allowed for the device to come back after the update (to go
    // off line and come back, for second-generation devices); 30 s by
    // default. Applies to the return timer at once.
    void setTimeout(double seconds);
    // Added to the second-generation off-line/on-line wait for a device on
    // 169.254.0.0/16; 30000 ms by default.
    void setLinkLocalExtra(int ms) { m_linkLocalExtra = ms; }
    // The wait for the device to begin its TFTP transfer; 10000 ms by default.
    void setTftpStartTimeout(int ms) { m_tftpStartTimeout = ms; }
    // The port the first-generation strategy's TFTP server listens on; 69,
    // where devices ask, by default.
    void setTftpPort(quint16 port) { m_tftpPort = port; }

    // Remembers the path and identifies the file (kind and family).
    void setFirmwareFile(const QString &path);
    QString firmwareFile() const { return m_firmwareFilePath; }
    FileKind fileKind() const { return m_fileKind; }
    Family family() const { return m_family; }

    static FileKind identifyFirmwareFile(const QString &path);
    // Writes the source without its first 8 bytes (the secure update
    // header) to the target; true when at least one byte was written.
    static bool extractFirmware(const QString &source, const QString &target);

    // Begins the update. backup: null, or a backup to download first and
    // restore when the device is back (guarded; not owned).
    void start(Device *device, PresetBackup *backup, bool waitForDevice);

    // 0 idle, 1 securing presets, 2 uploading, 3 finishing.
    int state() const { return m_state; }
    // The part of the progress given to each of the preset download and the
    // preset restore, in [0, 0.5).
    double backupShare() const { return m_backupShare; }
    int deviceReturnTimeout() const { return m_deviceReturnTimeout; }
    int linkLocalExtra() const { return m_linkLocalExtra; }
    int tftpStartTimeout() const { return m_tftpStartTimeout; }
    quint16 tftpPort() const { return m_tftpPort; }
    QString temporaryDirectoryName() const { return m_temporaryDirectoryName; }
    AbstractBootloaderRepository *repository() const { return m_repository; }
    Device *device() const;
    QString deviceName() const { return m_deviceName; }
    // The running strategy; null before the upload.
    AbstractUploadStrategy *strategy() const { return m_strategy; }
    // How long a second-generation update waits for the device to go off
    // line and come back: the device-return timeout, plus the link-local
    // extra for a device on 169.254.0.0/16.
    int offlineOnlineWait(const Device *device) const;

signals:
    void finished(FirmwareUploader::Status status);
    // 0 to 1 over the whole update.
    void transferProgressed(double progress);
    void logOutputAvailable(QString output);

public slots:
    void reportUploadFinished();
    void onPresetBackupProgressed(double prog);
    void onDeviceBackOnline();
    void onDeviceNotComingBack();

private:
    void uploadFirmware();
    void finishUpdate();
    void finishSucceeded();
    void onRestoreFailed();
    void onBackupFailed();
    // Transfer progress p (0 to 1) on the whole update's scale.
    void emitTransferProgress(double p);
    void setResult(Status status) { m_result = status; }
    void disconnectDevice();
    void onDeviceReturnSignal();

    int m_deviceReturnTimeout = defaultDeviceReturnTimeout;
    int m_linkLocalExtra = defaultLinkLocalExtra;
    int m_tftpStartTimeout = defaultTftpStartTimeout;
    quint16 m_tftpPort = 69;
    QString m_temporaryDirectoryName;
    QPointer<Device> m_device;
    AbstractBootloaderRepository *m_repository;
    QString m_deviceName;
    QTimer *m_returnTimer;
    QMetaObject::Connection m_deviceConnection;
    // The finishing wait's second watch: its device's on-line state.
    QMetaObject::Connection m_deviceOnlineConnection;
    AbstractUploadStrategy *m_strategy = nullptr;
    int m_state = 0;
    Status m_result = Succeeded;
    double m_backupShare = 0.0;
    QString m_firmwareFilePath;
    FileKind m_fileKind = Unidentified;
    Family m_family = Unknown;
    bool m_waitForDevice = true;
    QPointer<PresetBackup> m_presetBackup;
};

Q_DECLARE_METATYPE(FirmwareUploader::Status)
