/*
 * Checks the table of device models and the hardware inputs offered for a device type.
 * tableShape() tests the table as a whole, namely its size, order, uniqueness and spread over
 * preset types, while rows() looks up single entries by id. availableInputs() compares the offered
 * inputs as an ordered list. The data-driven tests run once for each row of their _data()
 * function, so a new device needs a row there and new totals in tableShape().
 */
#include "orvdevicemodels.h"

#include <QSet>
#include <QtTest>

using Orv::HardwareInputList;

class TestOrvDeviceModels : public QObject
{
    Q_OBJECT

private slots:
    void tableShape();
    void rows_data();
    void rows();
    void availableInputs_data();
    void availableInputs();
};

void TestOrvDeviceModels::tableShape()
{
    const auto &models = Orv::deviceModels();
    QCOMPARE(models.size(), 28);

    QSet<int> ids;
    QSet<QString> names;
    QHash<int, int> perPresetType;
    // Starts below zero so that the first row passes the strictly ascending check with any
    // non-negative id.
    int previous = -1;
    for (const Orv::DeviceModel &model : models) {
        QVERIFY2(model.deviceTypeId > previous, "rows are in ascending device type id");
        previous = model.deviceTypeId;
        ids.insert(model.deviceTypeId);
        names.insert(QString::fromLatin1(model.name));
        ++perPresetType[model.presetTypeId];
    }
    QCOMPARE(ids.size(), 28);
    QCOMPARE(names.size(), 28);
    // One WMBR, one VT3 export, one T-Row; all others are amplifier presets.
    QCOMPARE(perPresetType.value(6401), 1);
    QCOMPARE(perPresetType.value(2000), 1);
    QCOMPARE(perPresetType.value(6503), 1);
    QCOMPARE(perPresetType.value(6500), 25);
    // value() gives 0 for a key that was not counted, so these two lines demand that no row uses
    // preset type 6501 or 6502.
    QCOMPARE(perPresetType.value(6501), 0);
    QCOMPARE(perPresetType.value(6502), 0);
    // The contiguous amplifier range 0x80..0x9A plus the WMBR.
    for (int id = 0x80; id <= 0x9A; ++id)
        QVERIFY2(ids.contains(id), qPrintable(QString::number(id)));
    // 0x40 is 64 in decimal. Together with the 27 ids from 0x80 to 0x9A it accounts for all 28
    // rows, so no other id can be in the table.
    QVERIFY(ids.contains(0x40));
}

void TestOrvDeviceModels::rows_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("presetTypeId");

    QTest::newRow("WMBR") << 64 << "WMBR" << 6401;
    QTest::newRow("first amplifier") << 128 << "ORV 1000-2" << 6500;
    QTest::newRow("KD") << 133 << "KD 1000-2-DSP" << 6500;
    QTest::newRow("VT3 export") << 134 << "VT3 FIR Export" << 2000;
    QTest::newRow("generic") << 135 << "Generic Device" << 6500;
    QTest::newRow("Vanta") << 137 << "Brel ORV-Vanta" << 6500;
    QTest::newRow("500-4") << 143 << "ORV 500-4" << 6500;
    QTest::newRow("first OC") << 146 << "ORV 500-1-OC" << 6500;
    QTest::newRow("last OC") << 152 << "ORV 1000-4-OC" << 6500;
    QTest::newRow("Lumo") << 153 << "Brel ORV-Lumo" << 6500;
    QTest::newRow("T-Row") << 154 << "T-Row 4 Channel DSP" << 6503;
}

void TestOrvDeviceModels::rows()
{
    QFETCH(int, deviceTypeId);
    QFETCH(QString, name);
    QFETCH(int, presetTypeId);

    const auto &models = Orv::deviceModels();
    const auto it = std::find_if(models.cbegin(), models.cend(), [&](const Orv::DeviceModel &m) {
        return m.deviceTypeId == deviceTypeId;
    });
    // QVERIFY leaves the function when it fails, so a missing id does not reach the dereference of
    // the end iterator below.
    QVERIFY(it != models.cend());
    QCOMPARE(QString::fromLatin1(it->name), name);
    QCOMPARE(it->presetTypeId, presetTypeId);
}

void TestOrvDeviceModels::availableInputs_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<QList<int>>("inputs");

    // Also expected for 999 and 0: a type without a list of its own gets this one instead of an
    // empty list.
    const QList<int> standard = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14};
    // The lists are compared in order, so 14 has to come before 12 and 13 here.
    QTest::newRow("WMBR") << 64 << QList<int>{3, 4, 5, 10, 11, 14, 12, 13, 15, 16};
    QTest::newRow("VT3 export") << 134 << QList<int>{0};
    QTest::newRow("T-Row") << 154
                           << QList<int>{0, 1, 2, 17, 18, 19, 3, 4, 5, 20, 21, 22,
                                         7, 8, 9, 23, 24, 25, 10, 11, 14, 12, 13, 15};
    QTest::newRow("amplifier") << 128 << standard;
    QTest::newRow("T-Row neighbour") << 153 << standard;
    QTest::newRow("unknown type") << 999 << standard;
    QTest::newRow("no type") << 0 << standard;
}

void TestOrvDeviceModels::availableInputs()
{
    QFETCH(int, deviceTypeId);
    QFETCH(QList<int>, inputs);

    QList<int> actual;
    const HardwareInputList available = Orv::availableInputs(deviceTypeId);
    for (Orv::HardwareInput input : available)
        actual.append(input);
    QCOMPARE(actual, inputs);
}

QTEST_APPLESS_MAIN(TestOrvDeviceModels)
#include "tst_orvdevicemodels.moc"
