#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One mounted storage volume as the drive firmware update sees it.
struct MountedVolume
{
    QString name;      // the volume label, e.g. "ORV FWU"
    QByteArray device; // the block device, e.g. "/dev/sdb1"
    QString rootPath;  // where it is mounted
    qint64 totalSize = 0; // bytes
    bool ready = false;
};

// Lists the mounted volumes. The program lists the system's (QStorageInfo);
// tests list folders of their own, so that the drive update runs without a
// USB device. GUI thread only.
class VolumeLister
{
public:
    virtual ~VolumeLister();
    virtual QList<MountedVolume> mountedVolumes() = 0;
};

class SystemVolumeLister : public VolumeLister
{
public:
    QList<MountedVolume> mountedVolumes() override;
};
