/*
 * Copies what Qt reports about the mounted volumes into plain records, taking a new snapshot at
 * each call.
 */
#include "volumelister.h"

#include <QStorageInfo>

VolumeLister::~VolumeLister() = default;

QList<MountedVolume> SystemVolumeLister::mountedVolumes()
{
    QList<MountedVolume> volumes;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    // Volumes that are not ready are listed too, so callers must check the flag.
    for (const QStorageInfo &info : mounted)
        volumes.append(MountedVolume{info.name(), info.device(), info.rootPath(), info.bytesTotal(), info.isReady()});
    return volumes;
}
