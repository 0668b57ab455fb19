/*
 * Checks how device records are taken from raw bytes, read, changed and written back. The helpers
 * build one record with known values at fixed offsets and append it to an empty DeviceData; the
 * tests then compare accessors with those values, or the whole byte array with an expected one.
 * Comparing all bytes also shows a write that strays into a neighbouring field. Other tests cover
 * the limits: short input, illegal names, feature bits outside the word, several records, shared
 * copies and data without a record.
 */
#include "devicedata.h"
#include "zevexception.h"

#include <QtTest>

namespace {

// A record as a device sends it, laid out byte by byte; the bytes that are not
// interpreted hold their offset, so losing one of them shows.
QByteArray wireRecord(const QByteArray &name = QByteArrayLiteral("Stage Left"))
{
    QByteArray bytes(tDeviceData::size, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i);
    // Numbers are sent low byte first: 84 00 reads as 0x0084, which is 132.
    const char head[] = {'\x84', '\x00'};                      // type id 132
    bytes.replace(0, 2, head, 2);
    // Low byte first this is the word 0x02090A65, so the major version sits in the top byte and
    // the build in the lowest.
    const char firmware[] = {'\x65', '\x0A', '\x09', '\x02'};  // build, patch, minor, major
    bytes.replace(4, 4, firmware, 4);
    const char serial[] = {'\x39', '\x30'};                    // 12345
    bytes.replace(8, 2, serial, 2);
    const char features[] = {'\x05', '\x00', '\x00', '\x80'};  // bits 0, 2 and 31
    bytes.replace(22, 4, features, 4);
    bytes[27] = 3;                                             // components
    bytes[28] = 7;                                             // variant
    // Cutting the name first keeps the padding length from going negative. A name that fills the
    // field gets no terminating zero, which nameNeverReadsPastItsField() relies on.
    QByteArray nameField = name.left(tDeviceData::nameSize);
    nameField.append(QByteArray(tDeviceData::nameSize - nameField.size(), '\0'));
    bytes.replace(33, tDeviceData::nameSize, nameField);
    bytes[65] = static_cast<char>(0xA5);                       // vendor id
    return bytes;
}

DeviceData fromWire(const QByteArray &bytes)
{
    DeviceData data;
    // A refused record only warns here; the caller then gets data without a record, and its
    // comparisons with the record's values fail.
    if (!data.append(bytes))
        qWarning("record not taken");
    return data;
}

} // namespace

class TestDeviceData : public QObject
{
    Q_OBJECT

private slots:
    void readsWireRecord();
    void carriesUninterpretedBytes();
    void shortRecordIsRefused();
    void firmwareVersion_data();
    void firmwareVersion();

    void setName_data();
    void setName();
    void illegalNameKeepsOldName_data();
    void illegalNameKeepsOldName();
    void nameNeverReadsPastItsField();
    void validateName_data();
    void validateName();

    void hwFeatureBits();
    void copiesDetachOnWrite();
    void accessorsReadFirstRecord();
    void emptyDataReadsZero();
};

void TestDeviceData::readsWireRecord()
{
    const DeviceData data = fromWire(wireRecord());
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.deviceTypeId(), quint16(132));
    QCOMPARE(data.serial(), quint16(12345));
    QCOMPARE(data.hwFeatures(), quint32(0x80000005));
    QCOMPARE(data.componentCount(), quint8(3));
    QCOMPARE(data.variant(), quint8(7));
    QCOMPARE(data.vendorId(), quint8(0xA5));
    QCOMPARE(data.name(), QStringLiteral("Stage Left"));
    QCOMPARE(data.firmwareVersion().toString(), QStringLiteral("2.9.10.101"));
}

void TestDeviceData::carriesUninterpretedBytes()
{
    const QByteArray bytes = wireRecord();
    DeviceData data = fromWire(bytes);
    QCOMPARE(data.toByteArray(), bytes);

    data.setName(QStringLiteral("Stage Right"));
    data.setVendorId(1);
    data.setHwFeature(DeviceData::Aes, true);
    QByteArray expected = bytes;
    // The new name is one byte longer than "Stage Left" and overwrites one padding zero, so the
    // rest of the field stays zero and the record keeps its length.
    expected.replace(33, 11, "Stage Right");
    expected[65] = 1;
    // Aes is bit 1: the low feature byte 0x05 becomes 0x07, and bits 0 and 2 stay set.
    expected[22] = 0x07;
    QCOMPARE(data.toByteArray(), expected);
}

void TestDeviceData::shortRecordIsRefused()
{
    DeviceData data;
    QVERIFY(!data.append(wireRecord().left(67)));
    QVERIFY(data.isEmpty());
    // Bytes after a full record are dropped and do not count as a second record, so a record can
    // be appended with its extension still attached.
    QVERIFY(data.append(wireRecord() + "extension"));
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.toByteArray(), wireRecord());
}

void TestDeviceData::firmwareVersion_data()
{
    QTest::addColumn<QByteArray>("wordBytes"); // as on the wire: build, patch, minor, major
    QTest::addColumn<QString>("firmware");

    // The rows sit on both sides of the borders: builds up to 99 have no suffix, 100 to 127 are
    // beta, and 128 upwards are development builds.
    QTest::newRow("build 99: release") << QByteArray("\x63\x03\x02\x01", 4) << "1.2.3.99";
    QTest::newRow("build 100: beta") << QByteArray("\x64\x03\x02\x01", 4) << "1.2.3.100-beta";
    QTest::newRow("build 127: beta") << QByteArray("\x7F\x03\x02\x01", 4) << "1.2.3.127-beta";
    QTest::newRow("build 128: development") << QByteArray("\x80\x03\x02\x01", 4) << "1.2.3.128-DEV";
    QTest::newRow("highest parts") << QByteArray("\xFF\xFE\xFD\xFC", 4) << "252.253.254.255-DEV";
}

void TestDeviceData::firmwareVersion()
{
    QFETCH(QByteArray, wordBytes);
    QFETCH(QString, firmware);

    QByteArray bytes = wireRecord();
    bytes.replace(4, 4, wordBytes);
    const DeviceData data = fromWire(bytes);
    QCOMPARE(data.firmwareVersion().toFirmwareString(), firmware);
    const VersionNumber version = data.firmwareVersion();
    const quint32 word = (quint32(version.major()) << 24) + (quint32(version.minor()) << 16)
                         + (quint32(version.patch()) << 8) + quint32(version.build());
    QCOMPARE(word, quint32(data.constData().firmwareVersion));
}

void TestDeviceData::setName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("field"); // the 32 bytes at offset 33

    QTest::newRow("one character") << "A" << QByteArray("A").leftJustified(32, '\0');
    QTest::newRow("31 characters, zero in byte 64")
        << QString(31, QLatin1Char('n')) << QByteArray(31, 'n').append('\0');
    // The name is stored as Latin-1: the umlaut takes the single byte 0xFC, where UTF-8 would take
    // two and shift the rest.
    QTest::newRow("Latin-1 text") << QStringLiteral("B\u00fchne 2")
                                  << QByteArray("B\xfchne 2").leftJustified(32, '\0');
}

void TestDeviceData::setName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);

    // The old name fills all 32 bytes, so any byte that setName() fails to clear behind a shorter
    // name shows as an 'x'.
    DeviceData data = fromWire(wireRecord(QByteArray(32, 'x')));
    data.setName(name);
    QCOMPARE(data.toByteArray().mid(33, 32), field);
    QCOMPARE(data.name(), name);
}

void TestDeviceData::illegalNameKeepsOldName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // The field has 32 bytes, but setName() keeps the last one for the terminating zero, so 31
    // characters is the longest name it takes.
    QTest::newRow("32 characters") << QString(32, QLatin1Char('n'));
    QTest::newRow("40 characters") << QString(40, QLatin1Char('n'));
}

void TestDeviceData::illegalNameKeepsOldName()
{
    QFETCH(QString, name);

    DeviceData data = fromWire(wireRecord());
    const QByteArray before = data.toByteArray();
    try {
        data.setName(name);
        // QFAIL leaves the test function, so the comparison after the handler runs only when the
        // exception was thrown. It then checks the whole record, not just the name.
        QFAIL("no exception");
    } catch (const IllegalDeviceName &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Illegal device name \"%1\".").arg(name));
    }
    QCOMPARE(data.toByteArray(), before);
}

void TestDeviceData::nameNeverReadsPastItsField()
{
    // A device that fills the whole field leaves no terminating zero.
    const DeviceData data = fromWire(wireRecord(QByteArray(32, 'z')));
    // The byte right behind the field, at offset 65, is the vendor id 0xA5. A read that looked for
    // a zero would add it to the name.
    QCOMPARE(data.name(), QString(32, QLatin1Char('z')));
}

void TestDeviceData::validateName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("state");

    // An empty name is Intermediate rather than Invalid, as an editor must let the user clear the
    // text before typing. setName() still refuses it, so only Acceptable names can be stored.
    QTest::newRow("empty") << QString() << int(DeviceData::Intermediate);
    QTest::newRow("one character") << "a" << int(DeviceData::Acceptable);
    QTest::newRow("31 characters") << QString(31, QLatin1Char('a')) << int(DeviceData::Acceptable);
    QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << int(DeviceData::Invalid);
}

void TestDeviceData::validateName()
{
    QFETCH(QString, name);
    QFETCH(int, state);
    QCOMPARE(int(DeviceData::validateName(name)), state);
}

void TestDeviceData::hwFeatureBits()
{
    DeviceData data = fromWire(wireRecord());
    QVERIFY(data.hasHwFeature(DeviceData::Analog2));
    QVERIFY(!data.hasHwFeature(DeviceData::Aes));
    QVERIFY(data.hasHwFeature(DeviceData::Ultimo));
    QVERIFY(data.hasHwFeature(31));
    // Shifting a 32-bit value by 32 or by a negative count is undefined in C++, so bit numbers
    // outside 0 to 31 must be caught before the shift. They read as not set.
    QVERIFY(!data.hasHwFeature(32));
    QVERIFY(!data.hasHwFeature(-1));

    data.setHwFeature(DeviceData::Ultimo, false);
    data.setHwFeature(DeviceData::ExtMcu, true);
    data.setHwFeature(32, true);
    // From 0x80000005, clearing Ultimo (bit 2) gives 0x80000001 and setting ExtMcu (bit 6) gives
    // 0x80000041. The write to bit 32 changes nothing.
    QCOMPARE(data.hwFeatures(), quint32(0x80000041));
    QCOMPARE(data.toByteArray().mid(22, 4), QByteArray("\x41\x00\x00\x80", 4));
}

void TestDeviceData::copiesDetachOnWrite()
{
    const DeviceData original = fromWire(wireRecord());
    DeviceData copy = original;
    copy.setName(QStringLiteral("Renamed"));
    copy.setVendorId(9);
    copy.setHwFeature(DeviceData::SrConverter, true);
    // Writing through the reference from data() must detach as well, not only the setters.
    copy.data().serial = 1;

    QCOMPARE(original.name(), QStringLiteral("Stage Left"));
    QCOMPARE(original.vendorId(), quint8(0xA5));
    QVERIFY(!original.hasHwFeature(DeviceData::SrConverter));
    QCOMPARE(original.serial(), quint16(12345));
    QCOMPARE(original.toByteArray(), wireRecord());
    QCOMPARE(copy.name(), QStringLiteral("Renamed"));
    QCOMPARE(copy.serial(), quint16(1));
}

void TestDeviceData::accessorsReadFirstRecord()
{
    DeviceData data = fromWire(wireRecord("First"));
    QVERIFY(data.append(wireRecord("Second")));
    QCOMPARE(data.count(), 2);
    QCOMPARE(data.name(), QStringLiteral("First"));
    data.setName(QStringLiteral("Changed"));
    // This conversion reads up to the first zero, which works because "Second" is shorter than its
    // field. setName() on the list changed record 0 alone.
    QCOMPARE(QByteArray(data.record(1).name), QByteArray("Second"));
}

void TestDeviceData::emptyDataReadsZero()
{
    DeviceData data;
    QCOMPARE(data.deviceTypeId(), quint16(0));
    QCOMPARE(data.name(), QString());
    // Without a record the accessors and toByteArray() answer as if from a zeroed one, yet reading
    // does not create it: the data are still empty afterwards. The first write does create it.
    QCOMPARE(data.toByteArray(), QByteArray(tDeviceData::size, '\0'));
    QVERIFY(data.isEmpty());
    data.setVendorId(4);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.vendorId(), quint8(4));
}

QTEST_GUILESS_MAIN(TestDeviceData)
#include "tst_devicedata.moc"
