// The firmware repository reads names only: every case is a folder of empty
// files with the names of the row.

#include "devicedata.h"
#include "logcapture.h"
#include "orvfirmwarerepository.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Makes a record with one tDeviceData entry and fills in the fields the lookups use. The variant
// counts from 0 while file names count from 1, so variant 0 belongs to "-1-" in a name. The type
// matters to the bootloader tests; firmware names carry none.
DeviceData deviceData(int vendorId, int variant, int typeId = 0x84)
{
    DeviceData data;
    data.append(tDeviceData{});
    data.data().vendorId = quint8(vendorId);
    data.data().variant = quint8(variant);
    data.data().deviceTypeId = quint16(typeId);
    return data;
}

// Two endings for two kinds of refusal: this one when a piece or the extension is missing, the
// next when all pieces are there but one has a bad value. The log is compared as whole lines, so
// the wording must match exactly.
const QString missesPart = QStringLiteral(
    "misses at least one part of naming scheme \"<name>-<vendorId>-<variantId>-v<version>.sfwu\". Ignoring.");
const QString disobeys =
    QStringLiteral("doesn't obey naming scheme \"<name>-<vendorId>-<variantId>-v<version>.sfwu\". Ignoring.");

} // namespace

class TestOrvFirmwareRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void naming_data();
    void naming();
    void firmwareLookup_data();
    void firmwareLookup();
    void surplusFilesLogTheirVendorPiece();
    void bootloaders_data();
    void bootloaders();
    void bootloaderTypeIds_data();
    void bootloaderTypeIds();
    void missingFolderIsEmpty();

private:
    // A repository on a folder with empty files of these names (made in
    // this order; the folder lists them by name).
    std::unique_ptr<OrvFirmwareRepository> repositoryWith(const QStringList &names);
    // The repository answers with absolute paths, so expected names are turned into the same form.
    QString pathOf(const QString &name) const { return QFileInfo(m_dir->filePath(name)).absoluteFilePath(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before every data row, so files of one row cannot turn up in the next. Replacing the
// pointer also deletes the previous folder.
void TestOrvFirmwareRepository::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The files must exist before the repository is constructed, because the constructor reads and
// indexes the folder.
std::unique_ptr<OrvFirmwareRepository> TestOrvFirmwareRepository::repositoryWith(const QStringList &names)
{
    for (const QString &name : names) {
        QFile file(m_dir->filePath(name));
        // QVERIFY cannot be used in a function that returns a value, so a failed open is only
        // logged here.
        if (!file.open(QIODevice::WriteOnly))
            qWarning() << "cannot make" << name;
    }
    return std::make_unique<OrvFirmwareRepository>(m_dir->path());
}

void TestOrvFirmwareRepository::naming_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("variant");
    // Empty: the file is indexed for the device; else the warning's end.
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("version");

    QTest::newRow("plain") << "ORV-01-1-v1.2.3.4.sfwu" << 1 << 0 << QString() << "1.2.3.4";
    QTest::newRow("upper-case extension and V") << "ORV-01-1-V1.2.3.4.SFWU" << 1 << 0 << QString() << "1.2.3.4";
    // The vendor piece is hexadecimal, in either case (0x1a = 26). The variant piece is decimal
    // and one higher than the device's variant, so 3 is found by variant 2.
    QTest::newRow("1a is vendor 26") << "ORV-1a-3-v1.0.0.0.sfwu" << 26 << 2 << QString() << "1.0.0.0";
    QTest::newRow("1A is vendor 26") << "ORV-1A-3-v1.0.0.0.sfwu" << 26 << 2 << QString() << "1.0.0.0";
    // Valid vendors run from 01 to fe; the rows for 00 and FF below cover the refused ends.
    QTest::newRow("fe is the last vendor") << "ORV-fe-1-v1.0.0.0.sfwu" << 254 << 0 << QString() << "1.0.0.0";
    // The last three pieces count and everything before them is name, so extra dashes and the
    // empty piece between two of them do no harm.
    QTest::newRow("dashes in the name part") << "my-own--amp-01-1-v1.0.0.9.sfwu" << 1 << 0 << QString() << "1.0.0.9";
    QTest::newRow("blanks around the pieces") << "ORV- 01 - 2 - v1.0.0.1 .sfwu" << 1 << 1 << QString() << "1.0.0.1";
    // Vendor, variant and version are present, but a name in front of them is required as well.
    QTest::newRow("three pieces") << "01-1-v1.2.3.4.sfwu" << 1 << 0 << missesPart << "";
    QTest::newRow("other extension") << "ORV-01-1-v1.2.3.4.bin" << 1 << 0 << missesPart << "";
    QTest::newRow("no extension") << "ORV-01-1-v1" << 1 << 0 << missesPart << "";
    QTest::newRow("vendor 00") << "ORV-00-1-v1.2.3.4.sfwu" << 0 << 0 << disobeys << "";
    QTest::newRow("vendor FF") << "ORV-FF-1-v1.2.3.4.sfwu" << 255 << 0 << disobeys << "";
    QTest::newRow("vendor not hexadecimal") << "ORV-zz-1-v1.2.3.4.sfwu" << 1 << 0 << disobeys << "";
    // Only the lower-case "bl" marks a bootloader. "BL" is read as a vendor and fails because L is
    // no hex digit.
    QTest::newRow("bootloader marker in upper case") << "ORV-BL-1-v1.2.3.4.sfwu" << 1 << 0 << disobeys << "";
    // Read as hexadecimal, "a" would be 10, which is variant 9. The row asks for that variant so
    // that such a misreading would be found.
    QTest::newRow("variant not decimal") << "ORV-01-a-v1.2.3.4.sfwu" << 1 << 9 << disobeys << "";
    QTest::newRow("version without v") << "ORV-01-1-1.2.3.4.sfwu" << 1 << 0 << disobeys << "";
    // A version needs exactly four numeric parts after the v; three and five are both refused.
    QTest::newRow("version of three parts") << "ORV-01-1-v1.2.3.sfwu" << 1 << 0 << disobeys << "";
    QTest::newRow("version of five parts") << "ORV-01-1-v1.2.3.4.5.sfwu" << 1 << 0 << disobeys << "";
    QTest::newRow("version part not numeric") << "ORV-01-1-v1.x.3.4.sfwu" << 1 << 0 << disobeys << "";
}

void TestOrvFirmwareRepository::naming()
{
    QFETCH(QString, fileName);
    QFETCH(int, vendorId);
    QFETCH(int, variant);
    QFETCH(QString, warning);
    QFETCH(QString, version);
    LogCapture log;
    const auto repository = repositoryWith({fileName});
    const DeviceData device = deviceData(vendorId, variant);
    if (warning.isEmpty()) {
        QCOMPARE(repository->firmwareFile(device), pathOf(fileName));
        QCOMPARE(repository->firmwareVersion(device).toString(), version);
        // The pattern is only the start of the log line, which goes on with version, vendor and
        // variant.
        QCOMPARE(log.count(QStringLiteral("Indexing firmware file \"%1\"").arg(fileName)), 1);
    } else {
        QCOMPARE(repository->firmwareFile(device), QString());
        QCOMPARE(repository->firmwareVersion(device), VersionNumber(-1, -1, -1, -1));
        // The complete log must be this one warning, which also proves that the refused file was
        // not indexed.
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Firmware file \"%1\" %2").arg(fileName, warning)});
    }
}

void TestOrvFirmwareRepository::firmwareLookup_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("expected");

    const QStringList vendorOne{QStringLiteral("A-01-1-v1.0.0.0.sfwu"), QStringLiteral("B-02-1-v1.0.0.0.sfwu")};
    QTest::newRow("variant 0 looks up variant id 1") << vendorOne << 1 << 0 << "A-01-1-v1.0.0.0.sfwu";
    QTest::newRow("other variant finds nothing") << vendorOne << 1 << 1 << "";
    // Vendors 5, 7 and 23 are looked up as vendor 1, while 2 and 24 keep their own number. Vendor
    // 24 therefore finds nothing in this folder.
    QTest::newRow("vendor 5 takes vendor 1's") << vendorOne << 5 << 0 << "A-01-1-v1.0.0.0.sfwu";
    QTest::newRow("vendor 7 takes vendor 1's") << vendorOne << 7 << 0 << "A-01-1-v1.0.0.0.sfwu";
    QTest::newRow("vendor 23 takes vendor 1's") << vendorOne << 23 << 0 << "A-01-1-v1.0.0.0.sfwu";
    QTest::newRow("vendor 24 is itself") << vendorOne << 24 << 0 << "";
    QTest::newRow("vendor 2 is itself") << vendorOne << 2 << 0 << "B-02-1-v1.0.0.0.sfwu";
    // The name is valid, but a device of vendor 7 asks for vendor 1, so the file stays unused.
    QTest::newRow("a file of vendor 07 is never reached")
        << QStringList{QStringLiteral("C-07-1-v1.0.0.0.sfwu")} << 7 << 0 << "";
    // Variant 0 asks for id 1, so a file with id 0 does not match it.
    QTest::newRow("a file of variant id 0 is never reached")
        << QStringList{QStringLiteral("C-01-0-v1.0.0.0.sfwu")} << 1 << 0 << "";
    // The same two versions are tried in both listing orders, so simply taking the first or the
    // last file would fail one of the rows.
    QTest::newRow("highest version listed last")
        << QStringList{QStringLiteral("A-01-1-v1.0.0.5.sfwu"), QStringLiteral("B-01-1-v1.0.0.7.sfwu")} << 1 << 0
        << "B-01-1-v1.0.0.7.sfwu";
    QTest::newRow("highest version listed first")
        << QStringList{QStringLiteral("A-01-1-v1.0.0.7.sfwu"), QStringLiteral("B-01-1-v1.0.0.5.sfwu")} << 1 << 0
        << "A-01-1-v1.0.0.7.sfwu";
    QTest::newRow("listing ignores case")
        << QStringList{QStringLiteral("b-01-1-v1.0.0.7.sfwu"), QStringLiteral("A-01-1-v1.0.0.5.sfwu")} << 1 << 0
        << "b-01-1-v1.0.0.7.sfwu";
    // On equal versions the later file wins. Ignoring case, "a" comes before "B"; a case-sensitive
    // listing would put "B" first and choose the other file.
    QTest::newRow("equal versions: the later in the listing")
        << QStringList{QStringLiteral("a-01-1-v1.0.0.5.sfwu"), QStringLiteral("B-01-1-v1.0.0.5.sfwu")} << 1 << 0
        << "B-01-1-v1.0.0.5.sfwu";
    QTest::newRow("bootloaders are no firmware") << QStringList{QStringLiteral("A-bl-1-v1.0.0.0.sfwu")} << 1 << 0 << "";
    QTest::newRow("empty folder") << QStringList() << 1 << 0 << "";
}

void TestOrvFirmwareRepository::firmwareLookup()
{
    QFETCH(QStringList, files);
    QFETCH(int, vendorId);
    QFETCH(int, variant);
    QFETCH(QString, expected);
    const auto repository = repositoryWith(files);
    const DeviceData device = deviceData(vendorId, variant);
    QCOMPARE(repository->firmwareFile(device), expected.isEmpty() ? QString() : pathOf(expected));
    // Each name ends in its version.
    const QString version = expected.mid(expected.lastIndexOf(QLatin1Char('v')) + 1).chopped(5);
    QCOMPARE(repository->firmwareVersion(device),
             expected.isEmpty() ? VersionNumber() : VersionNumber::fromString(version));
}

void TestOrvFirmwareRepository::surplusFilesLogTheirVendorPiece()
{
    // Must be in place before the repository is made, since indexing logs from the constructor.
    LogCapture log;
    const auto repository = repositoryWith(
        {QStringLiteral("a-1a-1-v1.0.0.7.sfwu"), QStringLiteral("b-1A-1-v1.0.0.5.sfwu"),
         QStringLiteral("c-1a-1-v1.0.0.9.sfwu")});
    // Version 7 is indexed first without a warning. Then 5 arrives as surplus and is ignored, and
    // 9 arrives as surplus and replaces 7. "1a" and "1A" count as the same vendor, but each
    // warning quotes the piece as its file spells it.
    QCOMPARE(log.linesStartingWith(QStringLiteral("Found surplus")),
             (QStringList{QStringLiteral("Found surplus firmware file for vendorId= \"1A\" , variantId= 1 ... using "
                                         "the one with highest version number"),
                          QStringLiteral("Found surplus firmware file for vendorId= \"1a\" , variantId= 1 ... using "
                                         "the one with highest version number")}));
    // The ignored 1.0.0.5 file is not indexed at all.
    QCOMPARE(log.count(QStringLiteral("Indexing firmware file")), 2);
    QCOMPARE(log.count(QStringLiteral("Indexing firmware file \"c-1a-1-v1.0.0.9.sfwu\" (Version: \"1.0.0.9\" , "
                                      "vendorId: \"1a\" , variantId: 1 )")),
             1);
    // The highest version wins, although it was listed last and a lower one was already indexed.
    QCOMPARE(repository->firmwareVersion(deviceData(26, 0)), VersionNumber(1, 0, 0, 9));
}

void TestOrvFirmwareRepository::bootloaders_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("updateRequired");
    QTest::addColumn<QString>("expected");

    // In a bootloader name the piece after "bl" is the device type in decimal, not a variant id.
    const QStringList one{QStringLiteral("BL-bl-135-v2.0.0.1.sfwu")};
    QTest::newRow("filed under type and version") << one << 135 << "2.0.0.0" << "2.0.0.1" << false
                                                  << "BL-bl-135-v2.0.0.1.sfwu";
    QTest::newRow("type 140 looks up 135") << one << 140 << "2.0.0.9" << "2.0.0.1" << false
                                           << "BL-bl-135-v2.0.0.1.sfwu";
    // Type 134 is not mapped to 135, so the only file does not serve it.
    QTest::newRow("type 134 stays 134") << one << 134 << "2.0.0.1" << "2.0.0.1" << false << "";
    // The update answer does not depend on a file: 1.2.0 against 1.1.0 needs an update even though
    // none is indexed.
    QTest::newRow("other release required") << one << 135 << "1.2.0.0" << "1.1.0.3" << true << "";
    QTest::newRow("other patch required") << one << 135 << "2.0.1.0" << "2.0.0.1" << true << "";

    const QStringList builds{QStringLiteral("a-bl-135-v1.2.0.5.sfwu"), QStringLiteral("b-bl-135-v1.2.0.2.sfwu")};
    // With the first three numbers equal, an update is needed if a later build is indexed: 5 is
    // above the device's 3. In the next row the device has build 5 itself, so none is. The file
    // lookup goes by the later path, which is b.
    QTest::newRow("later build indexed") << builds << 135 << "1.2.0.0" << "1.2.0.3" << true << "b-bl-135-v1.2.0.2.sfwu";
    QTest::newRow("no later build") << builds << 135 << "1.2.0.0" << "1.2.0.5" << false << "b-bl-135-v1.2.0.2.sfwu";
    // The builds are filed under 135 and do not count for type 134.
    QTest::newRow("later build of another type") << builds << 134 << "1.2.0.0" << "1.2.0.3" << false << "";

    QTest::newRow("downgrade bootloader")
        << QStringList{QStringLiteral("old-bl-135-v0.0.0.3.sfwu"), QStringLiteral("new-bl-135-v1.2.0.0.sfwu")} << 135
        << "0.0.0.0" << "1.2.0.0" << true << "old-bl-135-v0.0.0.3.sfwu";
    QTest::newRow("no downgrade bootloader") << builds << 135 << "0.0.0.0" << "1.2.0.0" << true << "";
    QTest::newRow("same version twice: the later path")
        << QStringList{QStringLiteral("a-bl-135-v2.0.0.1.sfwu"), QStringLiteral("b-bl-135-v2.0.0.1.sfwu")} << 135
        << "2.0.0.0" << "2.0.0.1" << false << "b-bl-135-v2.0.0.1.sfwu";
    QTest::newRow("bootloader with a bad version")
        << QStringList{QStringLiteral("a-bl-135-v2.0.0.sfwu")} << 135 << "2.0.0.0" << "2.0.0.0" << false << "";
    // Without "bl" the name is read as vendor 1 with variant id 135, so it goes to the firmware
    // index and no bootloader is found.
    QTest::newRow("firmware is no bootloader")
        << QStringList{QStringLiteral("a-01-135-v2.0.0.1.sfwu")} << 135 << "2.0.0.0" << "2.0.0.0" << false << "";
}

void TestOrvFirmwareRepository::bootloaders()
{
    QFETCH(QStringList, files);
    QFETCH(int, typeId);
    QFETCH(QString, required);
    QFETCH(QString, current);
    QFETCH(bool, updateRequired);
    QFETCH(QString, expected);
    const auto repository = repositoryWith(files);
    // Through the interface, as the uploader asks.
    AbstractBootloaderRepository &bootloaders = *repository;
    const DeviceData device = deviceData(1, 0, typeId);
    // Both versions have the same type, so a swap compiles: the required one comes first, then the
    // one on the device.
    QCOMPARE(bootloaders.isBootloaderUpdateRequired(device, VersionNumber::fromString(required),
                                                    VersionNumber::fromString(current)),
             updateRequired);
    // Only the required version selects the file; what the device currently runs plays no part.
    QCOMPARE(bootloaders.bootloaderFile(device, VersionNumber::fromString(required)),
             expected.isEmpty() ? QString() : pathOf(expected));
}

void TestOrvFirmwareRepository::bootloaderTypeIds_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("filedAs");
    // The tested types from 128 to 153 are filed as 135, except 134, which keeps its own id. 127
    // and 154 sit just outside that range and stay as they are, like the values further away.
    const QList<QPair<int, int>> rows{{0, 0},     {64, 64},   {127, 127}, {128, 135}, {133, 135}, {134, 134},
                                      {135, 135}, {140, 135}, {153, 135}, {154, 154}, {1000, 1000}};
    // The type becomes part of the row name, so a failure shows which id broke.
    for (const auto &row : rows)
        QTest::addRow("type %d", row.first) << row.first << row.second;
}

void TestOrvFirmwareRepository::bootloaderTypeIds()
{
    QFETCH(int, typeId);
    QFETCH(int, filedAs);
    // The mapping works on the type id alone, so an empty folder is enough.
    const auto repository = repositoryWith({});
    QCOMPARE(repository->bootloaderTypeId(deviceData(1, 0, typeId)), filedAs);
}

void TestOrvFirmwareRepository::missingFolderIsEmpty()
{
    LogCapture log;
    // This subfolder is never created, so the repository gets a path that does not exist rather
    // than an empty folder.
    OrvFirmwareRepository repository(m_dir->filePath(QStringLiteral("firmware")));
    const DeviceData device = deviceData(1, 0, 135);
    QCOMPARE(repository.firmwareFile(device), QString());
    QCOMPARE(repository.firmwareVersion(device), VersionNumber());
    // With nothing indexed, the first three version numbers still decide: 1.0.0 against 0.9.0
    // needs an update, 1.0.0 against itself does not.
    QVERIFY(repository.isBootloaderUpdateRequired(device, VersionNumber(1, 0, 0, 0), VersionNumber(0, 9, 0, 0)));
    QVERIFY(!repository.isBootloaderUpdateRequired(device, VersionNumber(1, 0, 0, 0), VersionNumber(1, 0, 0, 0)));
    QCOMPARE(repository.bootloaderFile(device, VersionNumber(0, 0, 0, 0)), QString());
    // A missing folder is a normal state: no warning may be logged, neither at construction nor by
    // the lookups.
    QCOMPARE(log.lines(), QStringList());
}

// Runs with a core application only, as nothing here opens a window.
QTEST_GUILESS_MAIN(TestOrvFirmwareRepository)
#include "tst_orvfirmwarerepository.moc"
