// The firmware folder's file names, as the firmware repository files them:
// whatever names the folder holds, a lookup answers one of those names (a
// firmware file for firmware, a bootloader file for bootloaders) with a
// valid version, or nothing.

#include "fuzzsupport.h"

#include "devicedata.h"
#include "orvfirmwarerepository.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

// Builds a device and two versions from the first 12 input bytes and treats the rest as file
// names, one per line. The names go both into the repository's index and into a set kept here, and
// each file found is checked against that set. No file is created: the folder is only a prefix
// that turns names into paths.
const QString folder = QStringLiteral("/nonexistent-sorvane-firmware/");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    DeviceData device;
    // Appends a zeroed record first, so that there is one for the assignments through data() to
    // fill.
    device.append(tDeviceData{});
    device.data().deviceTypeId = input.uint16();
    device.data().vendorId = input.byte();
    device.data().variant = input.byte();
    const VersionNumber required = VersionNumber::fromWord(input.uint32());
    const VersionNumber current = VersionNumber::fromWord(input.uint32());

    OrvFirmwareRepository repository(folder);
    QSet<QString> names;
    const QStringList lines = QString::fromUtf8(input.rest()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A name with a slash would come back from fileName() as its last part only and would not
        // be found in the set.
        if (line.isEmpty() || line.contains(QLatin1Char('/')))
            continue;
        // The set merges repeated lines, while the repository is given every one of them.
        names.insert(line);
        repository.addToIndex(QFileInfo(folder + line));
    }

    const QString firmware = repository.firmwareFile(device);
    // Path and version must agree: either both are there or neither is.
    FUZZ_CHECK(firmware.isEmpty() == !repository.firmwareVersion(device).isValid());
    if (!firmware.isEmpty()) {
        const QFileInfo file(firmware);
        FUZZ_CHECK(names.contains(file.fileName()));
        // Case is ignored, so a name ending in .SFWU, as in the first seed, is a proper answer.
        FUZZ_CHECK(file.suffix().compare(QLatin1String("sfwu"), Qt::CaseInsensitive) == 0);
    }
    const QString bootloader = repository.bootloaderFile(device, required);
    if (!bootloader.isEmpty()) {
        FUZZ_CHECK(names.contains(QFileInfo(bootloader).fileName()));
        FUZZ_CHECK(bootloader.contains(QLatin1String("bl")));
    }
    // A release other than the present one always needs its bootloader.
    if (required.major() != current.major())
        FUZZ_CHECK(repository.isBootloaderUpdateRequired(device, required, current));
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    auto seed = [](quint16 type, quint8 vendor, quint8 variant, quint32 required, quint32 current,
                   const QByteArray &names) -> QByteArray {
        QByteArray bytes;
        // The type goes low byte first, so 0x84 becomes 84 00, followed by vendor and variant in
        // the order the target reads them.
        bytes.append(char(type & 0xFF)).append(char(type >> 8)).append(char(vendor)).append(char(variant));
        bytes += Fuzz::uint32Bytes(required);
        bytes += Fuzz::uint32Bytes(current);
        return bytes + names;
    };
    return {
        {QStringLiteral("firmware"),
         seed(0x84, 1, 0, 0x01020000, 0x01020000,
              "ORV-01-1-v1.2.3.4.sfwu\nORV-01-1-v1.2.3.5.SFWU\nmy-amp-1a-2-V1.0.0.0.sfwu\nbad-00-1-v1.0.0.0.sfwu")},
        {QStringLiteral("bootloaders"),
         seed(140, 7, 0, 0x01020000, 0x01020003,
              "BL-bl-135-v1.2.0.5.sfwu\nBL-bl-135-v1.2.0.2.sfwu\nold-bl-135-v0.0.0.3.sfwu\nx-bl-134-v1.2.0.9.sfwu")},
    };
}
