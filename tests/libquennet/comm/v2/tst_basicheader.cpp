/*
 * Tests the 12-byte V2 message header, the commands built on it and the addresses they go to.
 * Headers are filled through their setters and compared with raw bytes, so the hex strings pin the
 * layout: type, version, 16-bit flags, 32-bit unique id, 16-bit sequence number, component and a
 * last byte that stays zero here, then the payload. A function ending in _data fills the table
 * whose rows Qt Test feeds to the slot of the same name without that ending. Each test makes its
 * own objects, so they share no state and may run in any order.
 */
#include "basicheader.h"
#include "devicecommand.h"
#include "responseheader.h"
#include "v1commandheader.h"

#include <QSerialPortInfo>
#include <QtTest>

class TestBasicHeader : public QObject
{
    Q_OBJECT

private slots:
    void newHeaderIsTwelveBytesOfVersionOne();
    void fieldsAreLittleEndianAtTheirOffsets();
    void isV2Message_data();
    void isV2Message();
    void flagsAndTheirText_data();
    void flagsAndTheirText();
    void flagBitsOutsideTheWordAreClear();
    void errorCode_data();
    void errorCode();
    void blockPayload_data();
    void blockPayload();
    void shortMessagesAreNotReadPastTheirEnd();
    void commandEqualityAndText();
    void addressesComparePortsBySystemLocation();
};

void TestBasicHeader::newHeaderIsTwelveBytesOfVersionOne()
{
    // The one byte set is the version at offset 1. With neither EXP nor WAI set, the header
    // already counts as a final response.
    const BasicHeader header;
    QCOMPARE(header.bytes(), QByteArray::fromHex("000100000000000000000000"));
    QCOMPARE(header.protocolVersion(), 1);
    QVERIFY(header.payload().isEmpty());
    QVERIFY(header.isFinalResponse());
}

void TestBasicHeader::fieldsAreLittleEndianAtTheirOffsets()
{
    BasicHeader header;
    header.setMsgType(6);
    header.setFlag(BasicHeader::EXP);
    header.setFlag(BasicHeader::BLS);
    header.setComponent(1);
    header.appendPayload(QByteArray::fromHex("01000300"));
    // 1500 is 0x05DC, so it lands as dc 05 00 00 between the header and the four bytes appended
    // before it.
    header.prependPayloadUint32(1500);
    header.setSeqNo(0x1388);
    header.setUniqueId(0x0BADC0DE);
    // EXP is bit 1 and BLS bit 4, which makes the flag word 0x0012, stored as 12 00 at offset 2.
    // The unique id follows at 4, the sequence number at 8 and the component at 10.
    QCOMPARE(header.bytes(), QByteArray::fromHex("06011200dec0ad0b88130100" "dc050000" "01000300"));
    QCOMPARE(header.msgType(), 6);
    QCOMPARE(header.flags(), quint16(0x0012));
    QCOMPARE(header.seqNo(), quint16(0x1388));
    QCOMPARE(header.uniqueId(), 0x0BADC0DEu);
    QCOMPARE(int(header.component()), 1);
    QCOMPARE(header.payload(), QByteArray::fromHex("dc05000001000300"));

    // Both calls must leave type, id, sequence number and component alone: only the flag word goes
    // to zero and only the bytes from offset 12 on go away.
    header.clearFlags();
    header.truncatePayload();
    QCOMPARE(header.bytes(), QByteArray::fromHex("06010000dec0ad0b88130100"));
}

void TestBasicHeader::isV2Message_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isMessage");
    // A message is accepted when it has at least 12 bytes and byte 1 is 1. The 11-byte row has the
    // right version and the wrong-version rows have the right length, so each refusal has a single
    // cause.
    QTest::newRow("12 bytes of version 1") << QByteArray::fromHex("000100000000000000000000") << true;
    QTest::newRow("with payload") << QByteArray::fromHex("02010500000000000100000000000000") << true;
    QTest::newRow("11 bytes") << QByteArray::fromHex("0001000000000000000000") << false;
    QTest::newRow("version 0") << QByteArray::fromHex("000000000000000000000000") << false;
    QTest::newRow("version 2") << QByteArray::fromHex("000200000000000000000000") << false;
}

void TestBasicHeader::isV2Message()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isMessage);
    QCOMPARE(BasicHeader::isV2Message(bytes), isMessage);
}

void TestBasicHeader::flagsAndTheirText_data()
{
    QTest::addColumn<QList<int>>("flags");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("final");
    // Bits 0 to 6 are RES, EXP, REQ, ERR, BLS, BLO and WAI, printed in that order. EXP or WAI next
    // to RES means more is to come, while an error without either of them is final.
    QTest::newRow("none") << QList<int>{} << QStringLiteral("MsgType: 0x1f (), seqNo: 0xbeef") << true;
    QTest::newRow("RES|EXP") << QList<int>{BasicHeader::RES, BasicHeader::EXP}
                             << QStringLiteral("MsgType: 0x1f (RES|EXP), seqNo: 0xbeef") << false;
    QTest::newRow("wait") << QList<int>{BasicHeader::RES, BasicHeader::WAI}
                          << QStringLiteral("MsgType: 0x1f (RES|WAI), seqNo: 0xbeef") << false;
    QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6}
                         << QStringLiteral("MsgType: 0x1f (RES|EXP|REQ|ERR|BLS|BLO|WAI), seqNo: 0xbeef") << false;
    QTest::newRow("error answer") << QList<int>{BasicHeader::RES, BasicHeader::ERR}
                                  << QStringLiteral("MsgType: 0x1f (RES|ERR), seqNo: 0xbeef") << true;
}

void TestBasicHeader::flagsAndTheirText()
{
    QFETCH(QList<int>, flags);
    QFETCH(QString, text);
    QFETCH(bool, final);

    BasicHeader header;
    header.setMsgType(0x1f);
    header.setSeqNo(0xbeef);
    // The flags are set one at a time, so each call has to keep the bits set before it.
    for (int flag : flags)
        header.setFlag(flag);
    QCOMPARE(header.toString(), text);
    QCOMPARE(header.isFinalResponse(), final);
    QCOMPARE(header.isError(), flags.contains(BasicHeader::ERR));
    QCOMPARE(header.isRequest(), flags.contains(BasicHeader::REQ));
    QCOMPARE(header.hasBlockFlag(), flags.contains(BasicHeader::BLS));
    header.setFlag(BasicHeader::RES, false);
    QVERIFY(!header.flag(BasicHeader::RES));
}

void TestBasicHeader::flagBitsOutsideTheWordAreClear()
{
    // The flag word has 16 bits, but flag() takes an int. Shifting by a negative count, or by the
    // operand's width or more, is undefined in C++, and on common processors a 32-bit shift by 32
    // acts like a shift by 0. Bits 0 and 15 are set in all three headers so that such a wrap would
    // show up as a set flag.
    BasicHeader v2;
    for (int bit = 0; bit < 16; ++bit)
        v2.setFlag(bit);
    const ResponseHeader answer(QByteArray::fromHex("2f00ffff"));
    const V1CommandHeader command(47, 0xFFFF, QByteArray(), 7);
    // The casts give the elements one common pointer type, without which the type of the braced
    // list could not be deduced.
    for (const AbstractHeader *header : {static_cast<const AbstractHeader *>(&v2), static_cast<const AbstractHeader *>(&answer),
                                         static_cast<const AbstractHeader *>(&command)}) {
        QVERIFY(header->flag(0) && header->flag(15));
        for (int bit : {-1, 16, 31, 32, 64})
            QVERIFY2(!header->flag(bit), qPrintable(QString::number(bit)));
    }
}

void TestBasicHeader::errorCode_data()
{
    QTest::addColumn<bool>("err");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<quint32>("code");
    // The code is read only with ERR set and at least four payload bytes, low byte first: 01 00 02
    // 00 99 gives 0x00020001 and the fifth byte is left over. Otherwise the result is 0xFFFF.
    QTest::newRow("busy") << true << QByteArray::fromHex("03000000") << quint32(3);
    QTest::newRow("32-bit word") << true << QByteArray::fromHex("0100020099") << quint32(0x00020001);
    QTest::newRow("short payload") << true << QByteArray::fromHex("0700") << quint32(0xFFFF);
    QTest::newRow("no payload") << true << QByteArray() << quint32(0xFFFF);
    QTest::newRow("no ERR") << false << QByteArray::fromHex("03000000") << quint32(0xFFFF);
}

void TestBasicHeader::errorCode()
{
    QFETCH(bool, err);
    QFETCH(QByteArray, payload);
    QFETCH(quint32, code);

    BasicHeader header;
    header.setFlag(BasicHeader::RES);
    header.setFlag(BasicHeader::ERR, err);
    header.appendPayload(payload);
    QCOMPARE(header.errorCode(), code);
}

void TestBasicHeader::blockPayload_data()
{
    QTest::addColumn<bool>("request");
    QTest::addColumn<int>("blockNo");
    QTest::addColumn<int>("nBlocks");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("message");
    // A download's block requests carry EXP, except the final one.
    QTest::newRow("first block request") << true << 0 << 0xFFFF << QByteArray()
                                         << QByteArray::fromHex("06012700000000000a000000" "0000ffff");
    // Flag word 0x0027 is RES, EXP, REQ and BLO. The payload is the block number, then the block
    // count, each 16 bits with the low byte first.
    QTest::newRow("block request 1 of 3") << true << 1 << 3 << QByteArray()
                                          << QByteArray::fromHex("06012700000000000a000000" "01000300");
    // A request whose block number equals the count is the final one and loses EXP, so 0x0027
    // becomes 0x0025. An empty download meets this at once with 0 and 0.
    QTest::newRow("final block request") << true << 3 << 3 << QByteArray()
                                         << QByteArray::fromHex("06012500000000000a000000" "03000300");
    QTest::newRow("empty download") << true << 0 << 0 << QByteArray()
                                    << QByteArray::fromHex("06012500000000000a000000" "00000000");
    // An upload's blocks all carry EXP.
    QTest::newRow("last upload block") << false << 2 << 2 << QByteArray("xy")
                                       << QByteArray::fromHex("06012300000000000a000000" "02000200" "7879");
}

void TestBasicHeader::blockPayload()
{
    QFETCH(bool, request);
    QFETCH(int, blockNo);
    QFETCH(int, nBlocks);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, message);

    BasicHeader header;
    header.setMsgType(6);
    header.setFlag(BasicHeader::EXP);
    header.setFlag(request ? BasicHeader::REQ : BasicHeader::BLS);
    header.setSeqNo(10);
    // These bytes play an old payload. The block head and data must replace them, not follow them.
    header.appendPayload(QByteArray::fromHex("0000000000000000"));
    if (!request)
        header.setFlag(BasicHeader::BLS, false);
    // RES and BLO are not set before this call, so it has to set them itself. An upload block
    // keeps EXP even when its number equals the count, which gives 0x0023.
    header.setBlockPayload(quint16(blockNo), quint16(nBlocks), data);
    QCOMPARE(header.bytes().toHex(), message.toHex());
}

void TestBasicHeader::shortMessagesAreNotReadPastTheirEnd()
{
    // The braces matter: with round brackets this line would declare a function.
    const BasicHeader empty{QByteArray()};
    QCOMPARE(empty.msgType(), 0);
    QCOMPARE(empty.flags(), quint16(0));
    QCOMPARE(empty.seqNo(), quint16(0));
    QCOMPARE(empty.uniqueId(), AbstractHeader::noUniqueId);
    QVERIFY(empty.payload().isEmpty());

    // Five bytes hold the type, the version, the flag word 0x00ff and one byte of the unique id.
    // The flags can be read, but the id is cut short and must come back as noUniqueId, not as a
    // number made from the lone aa.
    const BasicHeader five{QByteArray::fromHex("0401ff00aa")};
    QCOMPARE(five.msgType(), 4);
    QVERIFY(five.flag(BasicHeader::WAI));
    QCOMPARE(five.uniqueId(), AbstractHeader::noUniqueId);
    QCOMPARE(int(five.component()), 0);
    QCOMPARE(five.errorCode(), AbstractHeader::noErrorCode);

    // Writing a field of a short message first makes room for the header.
    BasicHeader grown{QByteArray::fromHex("04")};
    // The array grows only to the end of the written field: 10 bytes, zero-filled, so the version
    // stays 0. Appending a payload then pads to the full 12 bytes first, or the payload would
    // start inside the header.
    grown.setSeqNo(0x0102);
    QCOMPARE(grown.bytes(), QByteArray::fromHex("04000000000000000201"));
    grown.appendPayload("p");
    QCOMPARE(grown.bytes().size(), BasicHeader::headerSize + 1);
    QCOMPARE(grown.payload(), QByteArray("p"));
}

void TestBasicHeader::commandEqualityAndText()
{
    const DeviceAddress address(SerialPortInfo(QStringLiteral("/dev/ttyACM0")));
    auto header = QSharedPointer<BasicHeader>::create();
    header->setMsgType(6);
    header->setFlag(BasicHeader::EXP);
    header->setFlag(BasicHeader::REQ);
    header->setSeqNo(0x1388);
    header->setComponent(2);
    const DeviceCommand command(address, header, "image");
    QCOMPARE(command.cmdTimeout(), 500);
    QCOMPARE(command.blockTimeout(), 500);
    QVERIFY(command.localAddress().isNull());
    QCOMPARE(command.toString(), QStringLiteral("DeviceCommand(ttyACM0, ver=1, type=0x6, seq=0x1388, cpnt=2, REQ)"));

    // Built from a copy of the bytes, because `command` was given the shared `header` and could
    // change along with it.
    auto otherType = QSharedPointer<BasicHeader>::create(header->bytes());
    otherType->setMsgType(7);
    otherType->setFlag(BasicHeader::REQ, false);
    const DeviceCommand sameButType(address, otherType, "image");
    // Type and flags play no part in equality, though the text shows both: without REQ it ends in
    // CMD.
    QCOMPARE(sameButType, command);
    QCOMPARE(sameButType.toString(), QStringLiteral("DeviceCommand(ttyACM0, ver=1, type=0x7, seq=0x1388, cpnt=2, CMD)"));

    QVERIFY(DeviceCommand(address, header, "other") != command);
    QVERIFY(DeviceCommand(DeviceAddress(SerialPortInfo(QStringLiteral("/dev/ttyACM1"))), header, "image") != command);
    // Commands without header compare by address and payload; they print as nothing.
    QCOMPARE(DeviceCommand(address, AbstractHeaderPtr(), "x"), DeviceCommand(address, AbstractHeaderPtr(), "x"));
    // Address and payload match here, but only one side has a header, which is enough to make them
    // differ.
    QVERIFY(DeviceCommand(address, AbstractHeaderPtr(), "image") != command);
    QVERIFY(DeviceCommand().toString().isEmpty());
}

void TestBasicHeader::addressesComparePortsBySystemLocation()
{
    const SerialPortInfo pty(QStringLiteral("/dev/pts/7"));
    QCOMPARE(pty.portName(), QStringLiteral("pts/7"));
    QVERIFY(!pty.hasVendorIdentifier());
    const SerialPortInfo usb(QStringLiteral("/dev/pts/7"), 0x1FC9, 0x80DD);
    QCOMPARE(usb.vendorIdentifier(), quint16(0x1FC9));
    QCOMPARE(usb.productIdentifier(), quint16(0x80DD));
    // The vendor and product ids do not count for equality, so they must stay out of the hash as
    // well: QHash relies on equal keys having equal hashes.
    QCOMPARE(usb, pty);
    QCOMPARE(qHash(usb), qHash(pty));
    QVERIFY(SerialPortInfo(QSerialPortInfo()).isNull());

    QCOMPARE(DeviceAddress(pty).toString(), QStringLiteral("pts/7"));
    QCOMPARE(DeviceAddress(QHostAddress(QStringLiteral("10.0.0.5"))).toString(), QStringLiteral("10.0.0.5"));
    QCOMPARE(DeviceAddress(usb), DeviceAddress(pty));
    QVERIFY(DeviceAddress(pty) != DeviceAddress(SerialPortInfo(QStringLiteral("/dev/pts/8"))));
    QVERIFY(DeviceAddress(pty) != DeviceAddress());
    QVERIFY(DeviceAddress().isNull());
    QVERIFY(DeviceAddress(QHostAddress(QStringLiteral("10.0.0.5"))) != DeviceAddress(QHostAddress(QStringLiteral("10.0.0.6"))));
}

QTEST_GUILESS_MAIN(TestBasicHeader)
#include "tst_basicheader.moc"
