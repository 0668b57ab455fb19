#pragma once

#include "abstractbootloaderrepository.h"
#include "versionnumber.h"

#include <QDir>
#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QString>

class DeviceData;
class QFileInfo;

// The index of the firmware and bootloader files that come with the program
// (the folder "firmware" beside the executable). It reads the folder's file
// names once, in the constructor, and never opens a file: names follow
// "<name>-<vendorId>-<variantId>-v<version>.sfwu", the vendor id in
// hexadecimal (1 to 254) and the variant id in decimal; bootloader files put
// "bl" where the vendor id stands and the device type id where the variant
// id stands. Of several firmware files for one vendor and variant the highest
// version wins; every valid bootloader file stays in the index.
//
// The guided firmware update asks it for a device's firmware; the firmware
// uploader asks it, as AbstractBootloaderRepository, for bootloaders.
// GUI thread only.
class OrvFirmwareRepository : public QObject, public AbstractBootloaderRepository
{
    Q_OBJECT

public:
    // A folder that does not exist or is empty gives an empty index.
    explicit OrvFirmwareRepository(const QString &directory, QObject *parent = nullptr);
    ~OrvFirmwareRepository() override;

    // Files one file name; names outside the scheme are logged and skipped.
    void addToIndex(const QFileInfo &file);

    // The absolute path of the device's firmware file; empty when none.
    // Vendors 5 to 23 take vendor 1's firmware, and hardware variant n is
    // filed as variant id n + 1.
    QString firmwareFile(const DeviceData &device) const;
    // The version of that file; (-1, -1, -1, -1) when none.
    VersionNumber firmwareVersion(const DeviceData &device) const;
    // The type id under which the device's bootloaders are filed: 135 for
    // the types 128 to 133 and 135 to 153, else the device's own.
    int bootloaderTypeId(const DeviceData &device) const;

    bool isBootloaderUpdateRequired(const DeviceData &device, const VersionNumber &required,
                                    const VersionNumber &current) override;
    QString bootloaderFile(const DeviceData &device, const VersionNumber &required) override;

private:
    // (vendor id, variant id), ordered by vendor, then variant.
    using FirmwareKey = QPair<quint8, qint32>;

    struct BootloaderKey
    {
        int typeId;
        VersionNumber version;
        bool operator==(const BootloaderKey &other) const
        {
            return typeId == other.typeId && version == other.version;
        }
    };
    friend uint qHash(const BootloaderKey &key, uint seed) noexcept;

    static FirmwareKey firmwareKey(const DeviceData &device);

    QDir firmwareDirectory;
    QMap<FirmwareKey, QString> firmwareFiles;
    QMap<FirmwareKey, VersionNumber> firmwareVersions;
    QHash<BootloaderKey, QString> bootloaderFiles;
    // Per type id, most recently indexed first.
    QMultiHash<int, VersionNumber> bootloaderVersions;
};
