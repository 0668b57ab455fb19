/*
 * Checks how an OrvPresetContext answers address lookups from a project database and which change
 * signals it emits. The tests run against fakes: init() resets the shared m_database, a test
 * adjusts it where needed, then builds a local context on it and queries value() and has() or
 * spies on valueChanged. The last three tests attach the context to DevicePreset objects, where
 * lookups and signals have to pass through the preset. Table rows give addresses as text, and
 * emitted addresses are turned back into text for comparison.
 */
#include "addresstext.h"
#include "amplifiercharacteristic.h"
#include "contextdoubles.h"
#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "orvpresetcontext.h"
#include "presetdescription.h"
#include "builtinresources.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)

namespace {

// Turns the input list inside the variant into plain integers, so that it can be compared with
// integer literals. A variant of an unrelated type yields an empty list, which is why the callers'
// checks on content or size also catch a wrong type.
QList<int> inputCodes(const QVariant &value)
{
    QList<int> codes;
    const Orv::HardwareInputList inputs = value.value<Orv::HardwareInputList>();
    for (Orv::HardwareInput input : inputs)
        codes.append(input);
    return codes;
}

// One spy entry holds the arguments of one emission, and the address must be argument 0. The texts
// keep the order of emission, so comparing the list checks number and order of the signals as well
// as their addresses.
QStringList spiedAddresses(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &arguments : spy)
        texts.append(arguments.at(0).value<TreeItemAddress>().toString());
    return texts;
}

} // namespace

class TestOrvPresetContext : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void value_data();
    void value();
    void has_data();
    void has();
    void availableInputsFollowDeviceType();
    void amplifierCharacteristicPointer();
    void withoutMeasurementList();
    void withoutDatabase();
    void settingChanges_data();
    void settingChanges();
    void amplifierChangeSignal();
    void presetForwardsChanges();
    void presetReadsThroughContext();
    void presetWithoutContext();

private:
    // Each entry is id, delay, voltage: id 7 has delay 0.5 and voltage 4.0. Id 0 is a real entry
    // with a negative delay, so neither a zero id nor a value below zero may be taken for "not
    // found".
    FakeMeasurementList m_measurements{{{5, 1.25, 2.83}, {7, 0.5, 4.0}, {0, -0.75, 1.0}}};
    FakeProjectDatabase m_database;
};

// Qt Test calls this before every test function and every data row. The fresh database undoes what
// a test changed, including the pointer to a local AmplifierCharacteristic that would otherwise
// dangle after its test.
void TestOrvPresetContext::init()
{
    m_database = FakeProjectDatabase();
    m_database.deviceTypeId = 64;
    m_database.measurements = &m_measurements;
}

void TestOrvPresetContext::value_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("device type") << "/context[0]/device-type-id[0]" << QVariant(64);
    // The device type answers only to its exact address: another index, another context index or a
    // longer path each gives an invalid variant.
    QTest::newRow("device type, index 1") << "/context[0]/device-type-id[1]" << QVariant();
    QTest::newRow("device type, context index 1") << "/context[1]/device-type-id[0]" << QVariant();
    QTest::newRow("device type, longer") << "/context[0]/device-type-id[0]/x[0]" << QVariant();
    QTest::newRow("available inputs, index 2") << "/context[0]/available-inputs[2]" << QVariant();
    QTest::newRow("delay") << "/context[0]/measurement-delay[5]" << QVariant(1.25);
    QTest::newRow("delay of id 0") << "/context[0]/measurement-delay[0]" << QVariant(-0.75);
    QTest::newRow("voltage") << "/context[0]/measurement-voltage[7]" << QVariant(4.0);
    // Measurement keys are also answered below another item: output[3] in between does not matter,
    // and the 7 of the last step picks the measurement, giving 0.5.
    QTest::newRow("delay, deeper address") << "/context[0]/output[3]/measurement-delay[7]" << QVariant(0.5);
    // For an id the list does not hold, value() passes on the list's own -1.0 instead of an
    // invalid variant. Callers that must tell the cases apart need has().
    QTest::newRow("unknown measurement: the list's answer") << "/context[0]/measurement-delay[9]"
                                                            << QVariant(-1.0);
    QTest::newRow("unknown key") << "/context[0]/user-amp[0]" << QVariant();
    QTest::newRow("context itself") << "/context[0]" << QVariant();
    QTest::newRow("empty address") << "" << QVariant();
}

void TestOrvPresetContext::value()
{
    QFETCH(QString, address);
    QFETCH(QVariant, expected);

    OrvPresetContext context(&m_database);
    const QVariant actual = context.value(addressFromText(address));
    // Validity comes first because an invalid expectation has no type or content to compare. The
    // type is checked separately since QVariant equality can convert between numeric types, so an
    // integer 64 and a double 64.0 could pass as equal.
    QCOMPARE(actual.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(actual.userType(), expected.userType());
        QCOMPARE(actual, expected);
    }
}

void TestOrvPresetContext::has_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("expected");

    QTest::newRow("existing delay") << "/context[0]/measurement-delay[5]" << true;
    QTest::newRow("existing delay, id 0") << "/context[0]/measurement-delay[0]" << true;
    // Ids 5, 7 and 0 exist in m_measurements, so 6 must be reported as absent even though value()
    // would still return something for an unknown id.
    QTest::newRow("missing delay") << "/context[0]/measurement-delay[6]" << false;
    QTest::newRow("existing voltage") << "/context[0]/measurement-voltage[7]" << true;
    QTest::newRow("missing voltage") << "/context[0]/measurement-voltage[-1]" << false;
    QTest::newRow("available inputs") << "/context[0]/available-inputs[0]" << true;
    // has() ignores the last index here, while value() returns an invalid variant for index 2 of
    // the same key. A true answer therefore does not promise a value at that index.
    QTest::newRow("available inputs, index not checked") << "/context[0]/available-inputs[3]" << true;
    QTest::newRow("available inputs, deeper") << "/context[0]/x[0]/available-inputs[0]" << false;
    QTest::newRow("available inputs, context index 1") << "/context[1]/available-inputs[0]" << false;
    QTest::newRow("amplifier") << "/context[0]/amplifier-characteristic[0]" << true;
    // The reverse case: value() returns 64 for this address, yet has() answers false.
    QTest::newRow("device type is not announced") << "/context[0]/device-type-id[0]" << false;
    QTest::newRow("unknown key") << "/context[0]/base-preset[0]" << false;
    QTest::newRow("empty address") << "" << false;
}

void TestOrvPresetContext::has()
{
    QFETCH(QString, address);
    QFETCH(bool, expected);

    OrvPresetContext context(&m_database);
    QCOMPARE(context.has(addressFromText(address)), expected);
}

void TestOrvPresetContext::availableInputsFollowDeviceType()
{
    OrvPresetContext context(&m_database);
    const TreeItemAddress address = OrvPresetContext::availableInputsAddress();
    QCOMPARE(address.toString(), QStringLiteral("/context[0]/available-inputs[0]"));

    QVariant value = context.value(address);
    QCOMPARE(value.userType(), qMetaTypeId<Orv::HardwareInputList>());
    // The order is part of the expectation: 14 stands before 12 and 13, so the list must not be
    // sorted for the comparison.
    QCOMPARE(inputCodes(value), (QList<int>{3, 4, 5, 10, 11, 14, 12, 13, 15, 16}));

    // Read when asked: a changed project answers at once.
    m_database.deviceTypeId = 154;
    value = context.value(address);
    QCOMPARE(inputCodes(value).size(), 24);
    QCOMPARE(context.value(OrvPresetContext::deviceTypeIdAddress()), QVariant(154));
}

// The variant must carry the very pointer stored in the database, not a copy of the object. The
// type is compared by its registered name, const included, because a reader has to ask for that
// same pointer type to get it back.
void TestOrvPresetContext::amplifierCharacteristicPointer()
{
    AmplifierCharacteristic amplifier;
    m_database.amplifier = &amplifier;
    OrvPresetContext context(&m_database);

    const QVariant value = context.value(OrvPresetContext::amplifierCharacteristicAddress());
    QCOMPARE(value.userType(), QMetaType::type("const AmplifierCharacteristic*"));
    QCOMPARE(value.value<const AmplifierCharacteristic *>(), &amplifier);
}

// A project without a measurement list loses only the measurement answers: they become invalid,
// while the device type is still 64.
void TestOrvPresetContext::withoutMeasurementList()
{
    m_database.measurements = nullptr;
    OrvPresetContext context(&m_database);
    QVERIFY(!context.has(OrvPresetContext::measurementDelayAddress(5)));
    QVERIFY(!context.value(OrvPresetContext::measurementDelayAddress(5)).isValid());
    QVERIFY(!context.value(OrvPresetContext::measurementVoltageAddress(5)).isValid());
    QCOMPARE(context.value(OrvPresetContext::deviceTypeIdAddress()), QVariant(64));
}

// A null database is a permitted state, in which lookups give an invalid variant or false.
void TestOrvPresetContext::withoutDatabase()
{
    OrvPresetContext context(nullptr);
    QVERIFY(!context.value(OrvPresetContext::deviceTypeIdAddress()).isValid());
    QVERIFY(!context.has(OrvPresetContext::availableInputsAddress()));
}

void TestOrvPresetContext::settingChanges_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("emitted");

    // A new device type also changes the inputs on offer, so one column leads to two signals, the
    // device type first.
    QTest::newRow("device type") << "device_type_id"
                                 << QStringList{"/context[0]/device-type-id[0]",
                                                "/context[0]/available-inputs[0]"};
    QTest::newRow("device configuration") << "device_configuration"
                                          << QStringList{"/context[0]/available-inputs[0]"};
    // Columns that no context value depends on must stay silent, hence the empty lists here and
    // below.
    QTest::newRow("bridging mode") << "bridging_mode" << QStringList();
    QTest::newRow("name") << "name" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void TestOrvPresetContext::settingChanges()
{
    QFETCH(QString, column);
    QFETCH(QStringList, emitted);

    OrvPresetContext context(&m_database);
    // The spy has to exist before the handler runs, as it records only later emissions.
    QSignalSpy spy(&context, &PresetContext::valueChanged);
    context.onProjectSettingChanged(column);
    QCOMPARE(spiedAddresses(spy), emitted);
}

void TestOrvPresetContext::amplifierChangeSignal()
{
    OrvPresetContext context(&m_database);
    QSignalSpy spy(&context, &PresetContext::valueChanged);
    context.notifyAmplifierCharacteristicChanged();
    QCOMPARE(spiedAddresses(spy), QStringList{"/context[0]/amplifier-characteristic[0]"});
}

void TestOrvPresetContext::presetForwardsChanges()
{
    initBuiltinDescriptions();
    // Needs initBuiltinDescriptions() first, since it reads from a resource path. It is declared
    // before the presets that point to it and so outlives them.
    const PresetDescription description(QStringLiteral(":/config"));
    DevicePreset first(&description);
    DevicePreset second(&description);
    OrvPresetContext context(&m_database);
    // Both presets share one context, so a single change must reach each of them.
    first.setContext(&context);
    second.setContext(&context);

    QSignalSpy firstSpy(&first, &DevicePreset::valueChanged);
    QSignalSpy secondSpy(&second, &DevicePreset::valueChanged);
    // The database changes before the notification, so that whoever reads on the signal already
    // finds type 154 and its 24 inputs.
    m_database.deviceTypeId = 154;
    context.onProjectSettingChanged(QStringLiteral("device_type_id"));

    const QStringList expected{"/context[0]/device-type-id[0]", "/context[0]/available-inputs[0]"};
    QCOMPARE(spiedAddresses(firstSpy), expected);
    QCOMPARE(spiedAddresses(secondSpy), expected);
    QCOMPARE(inputCodes(first.value(OrvPresetContext::availableInputsAddress())).size(), 24);
}

void TestOrvPresetContext::presetReadsThroughContext()
{
    initBuiltinDescriptions();
    const PresetDescription description(QStringLiteral(":/config"));
    DevicePreset preset(&description);
    OrvPresetContext context(&m_database);
    preset.setContext(&context);

    QCOMPARE(preset.value(OrvPresetContext::deviceTypeIdAddress()), QVariant(64));
    QCOMPARE(preset.value(OrvPresetContext::measurementDelayAddress(7)), QVariant(0.5));
    QVERIFY(preset.hasItem(OrvPresetContext::measurementDelayAddress(7)));
    // Id 8 is not in the measurement list, so the preset must hand on the context's "no" as well
    // as its "yes".
    QVERIFY(!preset.hasItem(OrvPresetContext::measurementDelayAddress(8)));
}

// A preset read outside any project has no context: it answers nothing
// instead of failing.
void TestOrvPresetContext::presetWithoutContext()
{
    initBuiltinDescriptions();
    const PresetDescription description(QStringLiteral(":/config"));
    DevicePreset preset(&description);
    QVERIFY(!preset.value(OrvPresetContext::deviceTypeIdAddress()).isValid());
    QVERIFY(!preset.value(OrvPresetContext::availableInputsAddress()).isValid());
    QVERIFY(!preset.hasItem(OrvPresetContext::availableInputsAddress()));
    QVERIFY(!preset.hasItem(OrvPresetContext::measurementDelayAddress(5)));

    // Dropping a context returns to the same answers.
    OrvPresetContext context(&m_database);
    preset.setContext(&context);
    QVERIFY(preset.hasItem(OrvPresetContext::availableInputsAddress()));
    // The context object is still alive here, so the empty answers come from detaching it and not
    // from its destruction.
    preset.setContext(nullptr);
    QVERIFY(!preset.hasItem(OrvPresetContext::availableInputsAddress()));
    QVERIFY(!preset.value(OrvPresetContext::deviceTypeIdAddress()).isValid());
}

QTEST_GUILESS_MAIN(TestOrvPresetContext)
#include "tst_orvpresetcontext.moc"
