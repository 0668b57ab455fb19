#pragma once

#include "basicrequest.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class Device;
class DevicePreset;

// Copies every preset of a device into memory and writes them back later:
// the working preset and each preset of the directory are downloaded one
// after the other; a restore uploads the working preset and then every
// stored preset, over the slots they came from or as new presets. The
// firmware upload secures a device's presets with it before an update.
//
// GUI thread only. The downloaded presets are Qt children of the backup.
class PresetBackup : public QObject
{
    Q_OBJECT

public:
    explicit PresetBackup(QObject *parent = nullptr);
    ~PresetBackup() override;

    // Downloads the working preset, then every directory entry of the
    // component (254: all components, counted in component 0). The device's
    // preset list must have been read: an unread list fails the download
    // once control is back in the event loop.
    void download(Device *device, unsigned char component);
    // Restores over the positions listed now, the rest as new presets.
    void restore(Device *device);
    // overwrite: upload preset i over directory entry i while the device
    // lists that many, else as a new preset.
    void restoreInternal(Device *device, bool overwrite);

    // No working preset downloaded and no task left.
    bool isEmpty() const;
    int tasksLeft() const { return m_tasksLeft; }
    int total() const { return m_total; }
    QList<DevicePreset *> presets() const { return m_presets; }
    DevicePreset *workingPreset() const { return m_workingPreset; }

signals:
    void downloadFinished();
    void downloadFailed();
    void restoreFinished();
    void restoreFailed();
    void operationProgressed(double progress);

private:
    void downloadNext();
    void watch(BasicRequest *request);
    void onUpload(BasicRequest *request);
    void onUploadFailed(BasicRequest::FailureReason reason);
    void onRequestProgressed(double progress);

    int m_tasksLeft = 0;
    int m_total = 0;
    QList<DevicePreset *> m_presets;
    DevicePreset *m_workingPreset = nullptr;
    QList<QPointer<BasicRequest>> m_runningUploads;
    QList<QMetaObject::Connection> m_downloadConnections;
    QPointer<Device> m_device;
    unsigned char m_component = 0;
};
