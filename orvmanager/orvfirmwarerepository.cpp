/*
 * Turns a folder listing into lookups by device. The constructor passes each file name to
 * addToIndex, which splits it from the right and enters it either in the firmware maps or in the
 * bootloader containers. Each of these pairs holds paths in one container and versions in the
 * other, so both must be written together. The queries never go back to the disk: they translate a
 * device into the key its files were indexed under and read the maps.
 */
#include "orvfirmwarerepository.h"

#include "devicedata.h"

#include <QFileInfo>
#include <QStringList>
#include <QtDebug>

namespace {

constexpr const char *missesPart =
    "misses at least one part of naming scheme \"<name>-<vendorId>-<variantId>-v<version>.sfwu\". Ignoring.";
constexpr const char *disobeys =
    "doesn't obey naming scheme \"<name>-<vendorId>-<variantId>-v<version>.sfwu\". Ignoring.";

bool sameRelease(const VersionNumber &a, const VersionNumber &b)
{
    return a.major() == b.major() && a.minor() == b.minor() && a.patch() == b.patch();
}

// "v1.2.3.4" or "V1.2.3.4"; the unknown version for anything else.
VersionNumber versionOfPiece(const QString &piece)
{
    // The empty check has to come first, because at(0) needs at least one character.
    if (piece.isEmpty() || piece.at(0).toLower() != QLatin1Char('v'))
        return VersionNumber();
    return VersionNumber::fromString(piece.mid(1));
}

} // namespace

// Must use no more than BootloaderKey's operator== compares, or equal keys could land in different
// buckets and lookups would miss.
uint qHash(const OrvFirmwareRepository::BootloaderKey &key, uint seed) noexcept
{
    return qHash(key.typeId, seed) ^ qHash(key.version.toString(), seed);
}

OrvFirmwareRepository::OrvFirmwareRepository(const QString &directory, QObject *parent)
    : QObject(parent)
    , firmwareDirectory(directory)
{
    // The name order matters: it decides which of two equally versioned firmware files stays, and
    // the order in which bootloader versions are found.
    const QFileInfoList files = firmwareDirectory.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        addToIndex(file);
}

OrvFirmwareRepository::~OrvFirmwareRepository() = default;

void OrvFirmwareRepository::addToIndex(const QFileInfo &file)
{
    const QString fileName = file.fileName();
    // completeBaseName() cuts only the last suffix, so the dots of the version survive. Counting
    // pieces from the end lets the name itself contain hyphens: "a-b-0a-2-v1.2.3.4.sfwu" gives
    // vendor 10, variant 2 and version 1.2.3.4.
    const QStringList pieces = file.completeBaseName().split(QLatin1Char('-'));
    if (pieces.size() < 4 || file.suffix().compare(QLatin1String("sfwu"), Qt::CaseInsensitive) != 0) {
        qWarning() << "Firmware file" << fileName << missesPart;
        return;
    }
    const QString versionPiece = pieces.at(pieces.size() - 1).trimmed();
    const QString variantPiece = pieces.at(pieces.size() - 2).trimmed();
    const QString vendorPiece = pieces.at(pieces.size() - 3).trimmed();

    bool variantOk = false;
    const int variantId = variantPiece.toInt(&variantOk, 10);
    bool vendorOk = false;
    const int vendorId = vendorPiece.toInt(&vendorOk, 16);
    // The range is checked on the int, before the cast to quint8 below, which would turn 0x101
    // into vendor 1.
    vendorOk = vendorOk && vendorId >= 1 && vendorId <= 254;
    const VersionNumber version = versionOfPiece(versionPiece);

    if (variantOk && version.isValid()) {
        // "bl" is no hexadecimal number, so vendorOk is false here and the marker needs its own
        // test. It is case-sensitive: "BL" ends at the warning below.
        if (vendorPiece == QLatin1String("bl")) {
            qDebug() << "Indexing bootloader file" << fileName << "(Version:" << version.toString()
                     << ", typeId:" << variantId << ")";
            bootloaderFiles.insert(BootloaderKey{variantId, version}, file.absoluteFilePath());
            bootloaderVersions.insert(variantId, version);
            return;
        }
        if (vendorOk) {
            const FirmwareKey key(quint8(vendorId), variantId);
            if (firmwareFiles.contains(key)) {
                qWarning() << "Found surplus firmware file for vendorId=" << vendorPiece << ", variantId="
                           << variantId << "... using the one with highest version number";
                // Only a strictly higher indexed version keeps its place; at equal versions the
                // file indexed later replaces the earlier one.
                if (firmwareVersions.value(key) > version)
                    return;
            }
            qDebug() << "Indexing firmware file" << fileName << "(Version:" << version.toString()
                     << ", vendorId:" << vendorPiece << ", variantId:" << variantId << ")";
            firmwareFiles.insert(key, file.absoluteFilePath());
            firmwareVersions.insert(key, version);
            return;
        }
    }
    qWarning() << "Firmware file" << fileName << disobeys;
}

OrvFirmwareRepository::FirmwareKey OrvFirmwareRepository::firmwareKey(const DeviceData &device)
{
    quint8 vendorId = device.vendorId();
    // These vendors run vendor 1's firmware.
    if (vendorId >= 5 && vendorId <= 23)
        vendorId = 1;
    // A device of vendor 7 with variant 0 looks up the key (1, 1).
    return FirmwareKey(vendorId, qint32(device.variant()) + 1);
}

QString OrvFirmwareRepository::firmwareFile(const DeviceData &device) const
{
    return firmwareFiles.value(firmwareKey(device));
}

VersionNumber OrvFirmwareRepository::firmwareVersion(const DeviceData &device) const
{
    return firmwareVersions.value(firmwareKey(device), VersionNumber());
}

int OrvFirmwareRepository::bootloaderTypeId(const DeviceData &device) const
{
    const int typeId = device.deviceTypeId();
    if ((typeId >= 128 && typeId <= 133) || (typeId >= 135 && typeId <= 153))
        return 135;
    return typeId;
}

bool OrvFirmwareRepository::isBootloaderUpdateRequired(const DeviceData &device, const VersionNumber &required,
                                                       const VersionNumber &current)
{
    if (!sameRelease(required, current))
        return true;
    const QList<VersionNumber> indexed = bootloaderVersions.values(bootloaderTypeId(device));
    for (const VersionNumber &version : indexed) {
        if (sameRelease(version, required) && version > current)
            return true;
    }
    return false;
}

QString OrvFirmwareRepository::bootloaderFile(const DeviceData &device, const VersionNumber &required)
{
    const int typeId = bootloaderTypeId(device);
    const QList<VersionNumber> indexed = bootloaderVersions.values(typeId);
    // values() lists the most recently inserted version first, so among files of one release the
    // last one indexed is returned.
    for (const VersionNumber &version : indexed) {
        if (sameRelease(version, required))
            return bootloaderFiles.value(BootloaderKey{typeId, version});
    }
    return QString();
}
