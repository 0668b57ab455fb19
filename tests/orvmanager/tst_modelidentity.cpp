// Which device-definition files fit which devices: the rule as one table of
// device and file identities, and the identity texts.

#include "modelidentity.h"

#include <QtTest>

namespace {

// Takes vendor, type and model as plain int, so swapped arguments compile. Nothing is clamped
// here, which lets 300 and -1 reach the tested code.
ModelIdentity identity(int vendor, int type, int model)
{
    ModelIdentity result;
    result.vendorId = vendor;
    result.deviceTypeId = type;
    result.modelId = model;
    return result;
}

constexpr int unassigned = ModelIdentity::noModelId;

} // namespace

// Qt Test can hold a ModelIdentity in a data column only if it is a declared metatype. The macro
// must stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(ModelIdentity)

class TestModelIdentity : public QObject
{
    Q_OBJECT

private slots:
    void dddFitsDevice_data();
    void dddFitsDevice();
    void identityText_data();
    void identityText();
};

void TestModelIdentity::dddFitsDevice_data()
{
    QTest::addColumn<ModelIdentity>("device");
    QTest::addColumn<ModelIdentity>("ddd");
    QTest::addColumn<bool>("fits");

    // Unassigned devices without vendor, or of vendor 1, take every DDD of
    // their type.
    QTest::newRow("unassigned, no vendor: any vendor")
        << identity(255, 0x88, unassigned) << identity(3, 0x88, 506) << true;
    QTest::newRow("unassigned, vendor 1: any vendor")
        << identity(1, 0x88, unassigned) << identity(4, 0x88, 7) << true;
    // A real vendor on an unassigned device restricts the files to that vendor but leaves the
    // model open. Vendor 1 is open only on the device side: its files do not fit a device of
    // vendor 3.
    QTest::newRow("unassigned, vendor 3: vendor 3") << identity(3, 0x88, unassigned) << identity(3, 0x88, 506) << true;
    QTest::newRow("unassigned, vendor 3: not vendor 4")
        << identity(3, 0x88, unassigned) << identity(4, 0x88, 506) << false;
    QTest::newRow("unassigned, vendor 3: not vendor 1")
        << identity(3, 0x88, unassigned) << identity(1, 0x88, 506) << false;
    // Assigned devices take exactly their vendor and model.
    QTest::newRow("assigned: same vendor and model") << identity(2, 0x88, 506) << identity(2, 0x88, 506) << true;
    QTest::newRow("assigned: other model") << identity(2, 0x88, 506) << identity(2, 0x88, 507) << false;
    QTest::newRow("assigned: other vendor") << identity(2, 0x88, 506) << identity(3, 0x88, 506) << false;
    // The openness of vendor 1 and of no vendor ends once a model is assigned: 1 with model 506
    // refuses 3 with model 506.
    QTest::newRow("assigned to vendor 1: other vendor") << identity(1, 0x88, 506) << identity(3, 0x88, 506) << false;
    QTest::newRow("assigned without vendor: other vendor")
        << identity(255, 0x88, 506) << identity(2, 0x88, 506) << false;
    // The device type decides first.
    QTest::newRow("other type, all else equal") << identity(2, 0x84, 506) << identity(2, 0x88, 506) << false;
    // This device would take a file of any vendor, yet 0x84 against 0x88 already rules it out.
    QTest::newRow("other type, open device") << identity(255, 0x84, unassigned) << identity(2, 0x88, 506) << false;
    // A stored vendor outside a byte counts as no vendor.
    QTest::newRow("vendor 300 is 255: assigned device of 255")
        << identity(255, 0x88, 506) << identity(300, 0x88, 506) << true;
    // The file's 300 becomes 255, and that is no wildcard on the file side, so a device of vendor
    // 3 refuses it.
    QTest::newRow("vendor 300 is 255: unassigned device of 3")
        << identity(3, 0x88, unassigned) << identity(300, 0x88, 506) << false;
    QTest::newRow("vendor -1 is 255") << identity(255, 0x88, 9) << identity(-1, 0x88, 9) << true;
}

void TestModelIdentity::dddFitsDevice()
{
    QFETCH(ModelIdentity, device);
    QFETCH(ModelIdentity, ddd);
    QFETCH(bool, fits);
    // The rule is not symmetric: the device goes first, the file second.
    QCOMPARE(ModelIdentity::dddFitsDevice(device, ddd), fits);
}

void TestModelIdentity::identityText_data()
{
    QTest::addColumn<ModelIdentity>("identity");
    QTest::addColumn<QString>("text");
    // Vendor is padded to two hex digits, type and model to four: 506 is 0x1fa and becomes 01fa.
    QTest::newRow("padded") << identity(2, 0x88, 506) << "0x02:0088:01fa";
    QTest::newRow("unassigned, no vendor") << identity(255, 0xABCD, unassigned) << "0xff:abcd:ffff";
    // The widths are minimums, so 300 prints as 12c. The text keeps the stored vendor, unlike the
    // fitting rule, which treats it as 255.
    QTest::newRow("vendor 300 shown as stored") << identity(300, 0x88, 1) << "0x12c:0088:0001";
}

void TestModelIdentity::identityText()
{
    QFETCH(ModelIdentity, identity);
    QFETCH(QString, text);
    QCOMPARE(identity.identityText(), text);
}

// No application object is created, so these tests must not come to need an event loop.
QTEST_APPLESS_MAIN(TestModelIdentity)
#include "tst_modelidentity.moc"
