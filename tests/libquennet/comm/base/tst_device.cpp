/*
 * Checks that a device reads its name and type id from the data record it holds, and that the
 * record and extension it hands out are independent of later changes to the holder. The tests
 * write straight into the holder's members and then read through a const Device reference or
 * through returned copies. The last test lets a subclass answer for the name, whatever the held
 * record says.
 */
#include "helddevice.h"

#include <QtTest>

namespace {

class RenamedDevice : public HeldDevice
{
public:
    QString name() const override { return QStringLiteral("renamed"); }
};

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void readsFollowTheDeviceData_data();
    void readsFollowTheDeviceData();
    void copiesDoNotChangeUnderTheHolder();
    void nameCanBeOverridden();
};

void TestDevice::readsFollowTheDeviceData_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceTypeId");

    QTest::newRow("no record yet") << QString() << 0;
    QTest::newRow("small type") << QStringLiteral("Stage left") << 0x84;
    QTest::newRow("16-bit type") << QStringLiteral("A") << 0xFFFE;
}

void TestDevice::readsFollowTheDeviceData()
{
    QFETCH(QString, name);
    QFETCH(int, deviceTypeId);

    HeldDevice device;
    // setName() throws on an empty name, so the row without a record leaves the device untouched
    // and expects type id 0.
    if (!name.isEmpty()) {
        device.data.setName(name);
        device.data.data().deviceTypeId = quint16(deviceTypeId);
    }
    const Device &asDevice = device;
    QCOMPARE(asDevice.name(), name);
    QCOMPARE(int(asDevice.deviceTypeId()), deviceTypeId);
}

void TestDevice::copiesDoNotChangeUnderTheHolder()
{
    HeldDevice device;
    device.data.setName(QStringLiteral("first"));
    device.extension = ExtensionItem::make(ExtensionItem::InputSelection, QByteArray(2, '\1'));

    const DeviceData copy = device.deviceData();
    const DeviceDataExtension extensionCopy = device.deviceDataExtension();
    device.data.setName(QStringLiteral("second"));
    device.extension.clear();

    QCOMPARE(copy.name(), QStringLiteral("first"));
    // The two payload bytes and the two header bytes are still there after the holder cleared its
    // own extension.
    QCOMPARE(extensionCopy.size(), ExtensionItem::InputSelectionLength);
    QCOMPARE(device.name(), QStringLiteral("second"));
}

void TestDevice::nameCanBeOverridden()
{
    RenamedDevice device;
    device.data.setName(QStringLiteral("held"));
    const Device &asDevice = device;
    QCOMPARE(asDevice.name(), QStringLiteral("renamed"));
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
