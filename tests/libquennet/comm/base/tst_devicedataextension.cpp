/*
 * Checks the search for a tagged item in a device's extension bytes and the building of such
 * items. An item is a tag byte, a length byte that counts the whole item including these two, and
 * the payload. The table feeds find() well-formed, cut and damaged extensions; the remaining tests
 * compare make() with exact bytes and run its result through find().
 */
#include "devicedataextension.h"

#include <QtTest>

namespace {

// Gives at least two bytes, so the header fits even when the length byte claims 0 or 1. That is
// how the rows with a broken length are made.
QByteArray item(quint8 tag, quint8 length, char fill)
{
    QByteArray bytes(qMax<int>(length, 2), fill);
    bytes[0] = static_cast<char>(tag);
    bytes[1] = static_cast<char>(length);
    return bytes;
}

// The items a device of the family sends: input selection, master gain and
// model identity.
QByteArray deviceExtension()
{
    return item(1, 4, 'i') + item(3, 6, 'g') + item(4, 50, 'm');
}

} // namespace

class TestDeviceDataExtension : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void makeBuildsHeader();
    void makeRefusesLongItem();
};

void TestDeviceDataExtension::find_data()
{
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<QByteArray>("found");

    const QByteArray extension = deviceExtension();
    QTest::newRow("first item") << extension << 1 << 255 << item(1, 4, 'i');
    QTest::newRow("middle item") << extension << 3 << 255 << item(3, 6, 'g');
    QTest::newRow("last item") << extension << 4 << 255 << item(4, 50, 'm');
    QTest::newRow("missing tag") << extension << 2 << 255 << QByteArray();
    // The limit cuts only what is returned: the ten bytes still begin with a header that says 50.
    QTest::newRow("cut to the reader's record") << extension << 4 << 10 << item(4, 50, 'm').left(10);
    QTest::newRow("first of two with the tag") << item(3, 6, 'a') + item(3, 6, 'b') << 3 << 255 << item(3, 6, 'a');
    // Only 20 of the 50 bytes are there, so the item counts as missing instead of being returned
    // in part.
    QTest::newRow("item ends past the data") << item(1, 4, 'i') + item(4, 50, 'm').left(20) << 4 << 255
                                             << QByteArray();
    QTest::newRow("header-only item is stepped over") << item(9, 2, 'x') + item(3, 6, 'g') << 3 << 255
                                                      << item(3, 6, 'g');
    // A step of 0 would keep the scan in place for ever, and a step of 1 would take a length byte
    // for a tag. The scan therefore gives up, even though a good item follows.
    QTest::newRow("length 0 ends the scan") << item(9, 0, 'x') + item(3, 6, 'g') << 3 << 255 << QByteArray();
    QTest::newRow("length 1 ends the scan") << item(9, 1, 'x') + item(3, 6, 'g') << 3 << 255 << QByteArray();
    QTest::newRow("wanted item with length 0") << item(3, 0, 'x') + item(3, 6, 'g') << 3 << 255 << QByteArray();
    QTest::newRow("empty extension") << QByteArray() << 1 << 255 << QByteArray();
    QTest::newRow("lone header") << QByteArray("\x01\x04", 2) << 1 << 255 << QByteArray();
    // An item made only of its header that ends exactly where the data end.
    QTest::newRow("header-only item at the end") << item(1, 4, 'i') + item(7, 2, 'x') << 7 << 255
                                                 << item(7, 2, 'x');
    QTest::newRow("header-only item alone") << item(7, 2, 'x') << 7 << 255 << item(7, 2, 'x');
}

void TestDeviceDataExtension::find()
{
    QFETCH(QByteArray, extension);
    QFETCH(int, tag);
    QFETCH(int, maxSize);
    QFETCH(QByteArray, found);

    QCOMPARE(ExtensionItem::find(extension, quint8(tag), maxSize), found);
}

void TestDeviceDataExtension::makeBuildsHeader()
{
    // The size is passed because the payload holds a zero byte, at which a plain C string would
    // end.
    const QByteArray selection = ExtensionItem::make(ExtensionItem::InputSelection, QByteArray("\x01\x00", 2));
    QCOMPARE(selection, QByteArray("\x01\x04\x01\x00", 4));
    QCOMPARE(selection.size(), ExtensionItem::InputSelectionLength);

    // 48 payload bytes and the header make 50, which is 0x32 in the length byte.
    const QByteArray model = ExtensionItem::make(ExtensionItem::ModelIdentity, QByteArray(48, '\0'));
    QCOMPARE(model.left(2), QByteArray("\x04\x32", 2));
    QCOMPARE(ExtensionItem::find(selection + model, ExtensionItem::ModelIdentity), model);
}

void TestDeviceDataExtension::makeRefusesLongItem()
{
    // 253 payload bytes and the header give 255, the largest value the length byte can hold. One
    // more would wrap to 0, so make() returns nothing.
    QCOMPARE(ExtensionItem::make(7, QByteArray(253, 'x')).size(), 255);
    QVERIFY(ExtensionItem::make(7, QByteArray(254, 'x')).isEmpty());
}

QTEST_GUILESS_MAIN(TestDeviceDataExtension)
#include "tst_devicedataextension.moc"
