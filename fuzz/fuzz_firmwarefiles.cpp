// Firmware files as the user picks them, and the version answers of a
// device: identification reads at most the head of any file and agrees with
// the header rules; extraction writes exactly the bytes after the 8-byte
// header; a version answer of any length gives one entry.

#include "fuzzsupport.h"

#include "firmwareuploader.h"
#include "firmwareversionrequest.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

// Puts the input into a file, lets the uploader classify and extract it, then parses the same
// bytes as a version answer. The expected results are computed here from the raw bytes,
// independently of the classes tested. Both paths are reused from run to run, so the source is
// truncated and the target removed each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QString source = dir.filePath(QStringLiteral("firmware.sfwu"));
    const QString target = dir.filePath(QStringLiteral("firmware.bin"));
    {
        // The inner scope closes the file, which flushes its buffer before the uploader opens it.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), nullptr);
    uploader.setFirmwareFile(source);
    // Bytes 1 to 3 are free, so ")ORV)FWU" and ")TEZ)FWU" both match. The size test comes first to
    // keep at(0) within the data.
    const bool secure = bytes.size() >= 8 && bytes.at(0) == ')' && bytes.mid(4, 4) == ")FWU";
    // The marker takes bytes 32 to 35, hence at least 36 bytes. A secure header wins over it.
    const bool plain = !secure && bytes.size() >= 36 && qFromLittleEndian<quint32>(bytes.constData() + 32) == 0xDEADBEEF;
    FUZZ_CHECK((uploader.fileKind() == FirmwareUploader::SecureFirmwareUpdate) == secure);
    FUZZ_CHECK((uploader.fileKind() == FirmwareUploader::PlainImage) == plain);
    if (plain)
        FUZZ_CHECK(uploader.family() == FirmwareUploader::KIB || uploader.family() == FirmwareUploader::YOZ);
    if (!secure && !plain)
        FUZZ_CHECK(uploader.family() == FirmwareUploader::Unknown);

    QFile::remove(target);
    const bool extracted = FirmwareUploader::extractFirmware(source, target);
    // The file's kind plays no part: 9 bytes of anything extract to 1 byte, while 8 bytes fail.
    FUZZ_CHECK(extracted == (bytes.size() > 8));
    if (extracted) {
        QFile written(target);
        FUZZ_CHECK(written.open(QIODevice::ReadOnly));
        FUZZ_CHECK(written.readAll() == bytes.mid(8));
    }

    const tComponentVersions versions = FirmwareVersionRequest::parseVersions(bytes);
    // Missing bytes count as zero. An 8-byte answer supplies only the low half of the current
    // version, and the required one is 0.
    const QByteArray padded = bytes.left(14).leftJustified(14, '\0');
    FUZZ_CHECK(versions.currentBootloader == qFromLittleEndian<quint32>(padded.constData() + 6));
    FUZZ_CHECK(versions.requiredBootloader == qFromLittleEndian<quint32>(padded.constData() + 10));
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    QByteArray plain(200, 'p');
    // Replaces four bytes by four, so the image keeps its 200 bytes.
    plain.replace(32, 4, QByteArray::fromHex("efbeadde"));
    QByteArray versions(14, '\0');
    qToLittleEndian<quint32>(0x01020300, versions.data() + 6);
    qToLittleEndian<quint32>(0x01030000, versions.data() + 10);
    return {
        {QStringLiteral("secure-orv"), QByteArray(")ORV)FWU") + QByteArray(300, 'i')},
        {QStringLiteral("secure-header-only"), QByteArray(")TEZ)FWU")},
        {QStringLiteral("plain-image"), plain},
        {QStringLiteral("version-answer"), versions},
    };
}
