/*
 * Checks the vendor id to name mapping: four named ids, then a hexadecimal fallback such as 23 to
 * "0x17". Each row runs through the free function and through the lookup class.
 */
#include "vendorname.h"

#include <QtTest>

class TestVendorName : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "Quennet";
        QTest::newRow("2") << 2 << "Brel";
        QTest::newRow("3") << 3 << "TELV";
        QTest::newRow("4") << 4 << "Velmora";
        QTest::newRow("no vendor") << 255 << "NOT SET";
        QTest::newRow("0") << 0 << "0x0";
        QTest::newRow("5") << 5 << "0x5";
        QTest::newRow("10, lower-case digit") << 10 << "0xa";
        QTest::newRow("23, no leading zero") << 23 << "0x17";
        QTest::newRow("254") << 254 << "0xfe";
    }
    void names()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        // The column is int, so the id is narrowed to quint8 here; rows must stay within 0 to 255.
        QCOMPARE(vendorName(quint8(id)), name);
        // The uploader, below this layer, names vendors the same way.
        const VendorNameFunctionLookup lookup;
        const AbstractVendorNameLookup &asUploaderSeesIt = lookup;
        QCOMPARE(asUploaderSeesIt.vendorDisplayName(quint8(id)), name);
    }
};

QTEST_APPLESS_MAIN(TestVendorName)
#include "tst_vendorname.moc"
