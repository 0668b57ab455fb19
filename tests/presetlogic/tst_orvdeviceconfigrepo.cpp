/*
 * Checks how the registry leads from a device type id to a name, a preset type id and a preset
 * description, and what it builds from a preset type id: presets, binary file mappers and binary
 * images. One registry, made before the first test and deleted after the last, serves all tests.
 * Device type ids and preset type ids are separate number ranges, and several device types share
 * one description. The later tests build on these lookups: a preset is created for a type, written
 * to an image through a mapper, and read back through the type id stored in it.
 */
#include "abstractpresetpreprocessor.h"
#include "binaryconverter.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetdescription.h"
#include "presetbinaryfilemapperinterface.h"
#include "userpresetdescription.h"
#include "zevexception.h"

#include <QtTest>

#include <memory>

class TestOrvDeviceConfigRepo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void models_data();
    void models();
    void modelCount();
    void descriptionsByPresetType_data();
    void descriptionsByPresetType();
    void haveSameDescription_data();
    void haveSameDescription();
    void mappers_data();
    void mappers();
    void unsupportedMappers_data();
    void unsupportedMappers();
    void preprocessor();
    void createPreset_data();
    void createPreset();
    void binaryRoundTrip_data();
    void binaryRoundTrip();
    void binaryConversionRefused();
    void metaObject();

private:
    // Owns the descriptions' registry for the whole run. It has no parent, so cleanupTestCase()
    // deletes it, and objects obtained from it must not be used after that.
    ORVDeviceConfigRepo *m_registry = nullptr;
};

void TestOrvDeviceConfigRepo::initTestCase()
{
    m_registry = new ORVDeviceConfigRepo(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                         QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                         QStringLiteral(":/vmconfig"));
}

void TestOrvDeviceConfigRepo::cleanupTestCase()
{
    delete m_registry;
}

// A sample of the known models; modelCount() covers the full id range. 0x9A has a preset type of
// its own, 6503, but shares the "ORV generic" family with type 6500.
void TestOrvDeviceConfigRepo::models_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("presetTypeId");
    QTest::addColumn<QString>("family"); // display name of the description

    QTest::newRow("0x40") << 0x40 << "WMBR" << 6401 << "WMBR - preset format version 2";
    QTest::newRow("0x80") << 0x80 << "ORV 1000-2" << 6500 << "ORV generic";
    QTest::newRow("0x81") << 0x81 << "ORV 1600-2" << 6500 << "ORV generic";
    QTest::newRow("0x84") << 0x84 << "ORV 2200-3" << 6500 << "ORV generic";
    QTest::newRow("0x86") << 0x86 << "VT3 FIR Export" << 2000 << "VT3 FIR";
    QTest::newRow("0x87") << 0x87 << "Generic Device" << 6500 << "ORV generic";
    QTest::newRow("0x88") << 0x88 << "Brel ORV-3" << 6500 << "ORV generic";
    QTest::newRow("0x8B") << 0x8B << "Brel ORV-2" << 6500 << "ORV generic";
    QTest::newRow("0x8C") << 0x8C << "ORV 500-1" << 6500 << "ORV generic";
    QTest::newRow("0x91") << 0x91 << "ORV 1000-4" << 6500 << "ORV generic";
    QTest::newRow("0x95") << 0x95 << "ORV 500-4-OC" << 6500 << "ORV generic";
    QTest::newRow("0x97") << 0x97 << "ORV 1000-3-OC" << 6500 << "ORV generic";
    QTest::newRow("0x99") << 0x99 << "Brel ORV-Lumo" << 6500 << "ORV generic";
    QTest::newRow("0x9A") << 0x9A << "T-Row 4 Channel DSP" << 6503 << "ORV generic";
}

void TestOrvDeviceConfigRepo::models()
{
    QFETCH(int, deviceTypeId);
    QFETCH(QString, name);
    QFETCH(int, presetTypeId);
    QFETCH(QString, family);

    QCOMPARE(m_registry->deviceTypeName(deviceTypeId), name);
    QCOMPARE(m_registry->presetTypeForDeviceType(deviceTypeId), presetTypeId);
    const PresetDescription *description = m_registry->descriptionForDeviceType(deviceTypeId);
    QVERIFY(description);
    // Compares pointers: both ways to a description have to end at the same object, not at two
    // equal ones.
    QCOMPARE(description, m_registry->presetDescription(presetTypeId));
    QCOMPARE(description->name(), family);
}

// Goes through all 65536 values of a 16-bit id. Name, preset type and description have to be
// present together or absent together, so a model entered in only one of the lookups fails here.
void TestOrvDeviceConfigRepo::modelCount()
{
    int known = 0;
    for (int id = 0; id <= 0xFFFF; ++id) {
        const bool named = !m_registry->deviceTypeName(id).isNull();
        QCOMPARE(m_registry->presetTypeForDeviceType(id) != 0, named);
        QCOMPARE(m_registry->descriptionForDeviceType(id) != nullptr, named);
        // A bool adds 0 or 1, so this counts the ids that have a name.
        known += named;
    }
    // The total has to be changed whenever a device type is added or removed, even if
    // models_data() gets no new row.
    QCOMPARE(known, 28);
    QVERIFY(m_registry->deviceTypeName(999).isNull());
    // Negative ids lie outside the loop above and have to be unknown as well.
    QVERIFY(m_registry->deviceTypeName(-1).isNull());
    QCOMPARE(m_registry->presetTypeForDeviceType(0x9B), 0);
}

// "kind" names the expected class: "orv", "user", or "plain" for a description that is neither of
// the two.
void TestOrvDeviceConfigRepo::descriptionsByPresetType_data()
{
    QTest::addColumn<int>("presetTypeId");
    QTest::addColumn<QString>("family"); // empty: no description
    QTest::addColumn<QString>("kind");

    QTest::newRow("VT3") << 2000 << "VT3 FIR" << "orv";
    QTest::newRow("WMBR") << 6401 << "WMBR - preset format version 2" << "orv";
    QTest::newRow("amplifier") << 6500 << "ORV generic" << "orv";
    QTest::newRow("user") << 6501 << "ORV User Preset" << "user";
    QTest::newRow("virtual matrix") << 6502 << "System Virtual Matrix" << "plain";
    QTest::newRow("T-Row") << 6503 << "ORV generic" << "orv";
    QTest::newRow("none") << 0 << "" << "";
    QTest::newRow("unset") << -3 << "" << "";
    QTest::newRow("next to T-Row") << 6504 << "" << "";
    // 128 is a valid device type id (0x80), but it must not be accepted as a preset type id.
    QTest::newRow("device type id") << 128 << "" << "";
}

void TestOrvDeviceConfigRepo::descriptionsByPresetType()
{
    QFETCH(int, presetTypeId);
    QFETCH(QString, family);
    QFETCH(QString, kind);

    PresetDescription *description = m_registry->presetDescription(presetTypeId);
    // An unknown preset type gives a null pointer, so the test has to end before the pointer is
    // used.
    if (family.isEmpty()) {
        QVERIFY(!description);
        return;
    }
    QVERIFY(description);
    QCOMPARE(description->name(), family);
    // For "plain" this comparison and the next both expect the cast to fail.
    QCOMPARE(dynamic_cast<OrvPresetDescription *>(description) != nullptr, kind == "orv");
    QCOMPARE(dynamic_cast<UserPresetDescription *>(description) != nullptr, kind == "user");
    QVERIFY(!description->hasRoutingMatrix());
}

void TestOrvDeviceConfigRepo::haveSameDescription_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<bool>("same");

    // The preset types differ, 6503 and 6500, but the description is the same, and only that
    // counts.
    QTest::newRow("T-Row and amplifier") << 154 << 140 << true;
    QTest::newRow("two amplifiers") << 128 << 153 << true;
    QTest::newRow("generic and amplifier") << 135 << 146 << true;
    QTest::newRow("WMBR and amplifier") << 64 << 140 << false;
    QTest::newRow("VT3 and amplifier") << 134 << 128 << false;
    QTest::newRow("VT3 and WMBR") << 134 << 64 << false;
    QTest::newRow("itself") << 64 << 64 << true;
    // Neither id has a description, and two missing ones count as the same. A result of true
    // therefore does not prove that the ids are known.
    QTest::newRow("two unknown") << 999 << 1000 << true;
    QTest::newRow("unknown and amplifier") << 999 << 128 << false;
}

void TestOrvDeviceConfigRepo::haveSameDescription()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(bool, same);

    QCOMPARE(m_registry->haveSameDescription(a, b), same);
    // The answer must not depend on the order of the arguments.
    QCOMPARE(m_registry->haveSameDescription(b, a), same);
}

void TestOrvDeviceConfigRepo::mappers_data()
{
    QTest::addColumn<int>("presetTypeId");
    QTest::newRow("WMBR") << 6401;
    QTest::newRow("amplifier") << 6500;
    QTest::newRow("T-Row") << 6503;
}

void TestOrvDeviceConfigRepo::mappers()
{
    QFETCH(int, presetTypeId);
    // Both mappers are alive when they are compared, so the second cannot have been given the
    // address of a deleted first one.
    const std::unique_ptr<PresetBinaryFileMapperInterface> first = m_registry->createMapper(presetTypeId);
    const std::unique_ptr<PresetBinaryFileMapperInterface> second = m_registry->createMapper(presetTypeId);
    QVERIFY(first);
    QVERIFY(second);
    QVERIFY(first != second); // a new mapper per call, owned by the caller
}

// The first two types have a description but no mapper; the other two have neither. The failure is
// the same for both groups and names the id.
void TestOrvDeviceConfigRepo::unsupportedMappers_data()
{
    QTest::addColumn<int>("presetTypeId");
    QTest::addColumn<QString>("message");

    QTest::newRow("VT3") << 2000 << "Preset has unsupported type id: 2000";
    QTest::newRow("virtual matrix") << 6502 << "Preset has unsupported type id: 6502";
    QTest::newRow("none") << 0 << "Preset has unsupported type id: 0";
    QTest::newRow("negative") << -3 << "Preset has unsupported type id: -3";
}

void TestOrvDeviceConfigRepo::unsupportedMappers()
{
    QFETCH(int, presetTypeId);
    QFETCH(QString, message);

    try {
        m_registry->createMapper(presetTypeId);
        // Reached only if createMapper() returned without throwing.
        QFAIL("no exception");
    } catch (const TreeImportFailure &failure) {
        QCOMPARE(failure.message(), message);
    }
}

void TestOrvDeviceConfigRepo::preprocessor()
{
    AbstractPresetPreprocessor *preprocessor = m_registry->presetPreprocessor(128);
    QVERIFY(preprocessor);
    // The same preprocessor object is expected whatever the device type, even for 999, which the
    // registry does not know.
    for (int deviceTypeId : {0, 64, 134, 154, 999, 300})
        QCOMPARE(m_registry->presetPreprocessor(deviceTypeId), preprocessor);

    const std::unique_ptr<DevicePreset> preset(m_registry->createPreset(6500));
    // The image taken before and after process() shows that the preset stays unchanged as far as
    // the binary format records it. process() also has to return an empty result.
    const QByteArray before = m_registry->binaryConverter()->toBinary(*preset);
    QVERIFY(preprocessor->process(*preset, DeviceData()).isEmpty());
    QCOMPARE(m_registry->binaryConverter()->toBinary(*preset), before);
}

void TestOrvDeviceConfigRepo::createPreset_data()
{
    QTest::addColumn<int>("presetTypeId");
    QTest::newRow("VT3") << 2000;
    QTest::newRow("WMBR") << 6401;
    QTest::newRow("amplifier") << 6500;
    QTest::newRow("user") << 6501;
    QTest::newRow("virtual matrix") << 6502;
    QTest::newRow("T-Row") << 6503;
}

// Covers each preset type that has a description, including 2000 and 6502, which can be created
// although they cannot be written to a binary image.
void TestOrvDeviceConfigRepo::createPreset()
{
    QFETCH(int, presetTypeId);
    QObject parent;
    // The parent owns the preset and deletes it at the end of the test, so it must not go into a
    // unique_ptr as well. Tests that pass no parent do use one.
    DevicePreset *preset = m_registry->createPreset(presetTypeId, &parent);
    QVERIFY(preset);
    QCOMPARE(preset->parent(), &parent);
    QCOMPARE(preset->presetTypeId(), presetTypeId);
    QCOMPARE(preset->description(), m_registry->presetDescription(presetTypeId));
    QVERIFY(!preset->context());
    QVERIFY(preset->hasItem(deviceAddress()));
}

// Types 6500 and 6503 share a description, and each row has its own output count, so neither a
// mixed-up type nor a fixed count would pass.
void TestOrvDeviceConfigRepo::binaryRoundTrip_data()
{
    QTest::addColumn<int>("presetTypeId");
    QTest::addColumn<int>("outputs");
    QTest::newRow("amplifier") << 6500 << 4;
    QTest::newRow("T-Row") << 6503 << 2;
    QTest::newRow("WMBR") << 6401 << 1;
    QTest::newRow("user") << 6501 << 3;
}

// The registry's converter finds the mapper by the type id in the image.
void TestOrvDeviceConfigRepo::binaryRoundTrip()
{
    QFETCH(int, presetTypeId);
    QFETCH(int, outputs);

    const std::unique_ptr<DevicePreset> preset(m_registry->createPreset(presetTypeId));
    preset->setOutputCount(outputs);
    preset->setName(QStringLiteral("Round trip"));
    const QByteArray image = m_registry->binaryConverter()->toBinary(*preset);
    QVERIFY(image.size() > 60);

    const std::unique_ptr<DevicePreset> back = m_registry->binaryConverter()->toPreset(image);
    // The description alone could not tell 6500 from 6503, so the type id is compared as well.
    QCOMPARE(back->presetTypeId(), presetTypeId);
    QCOMPARE(back->description(), m_registry->presetDescription(presetTypeId));
    QCOMPARE(back->outputCount(), outputs);
    QCOMPARE(back->name(), QStringLiteral("Round trip"));
}

// A preset of these types can be created, but no mapper exists for them, so writing fails with the
// same exception type that createMapper() throws.
void TestOrvDeviceConfigRepo::binaryConversionRefused()
{
    for (int presetTypeId : {2000, 6502}) {
        const std::unique_ptr<DevicePreset> preset(m_registry->createPreset(presetTypeId));
        QVERIFY_EXCEPTION_THROWN(m_registry->binaryConverter()->toBinary(*preset), TreeImportFailure);
    }
}

void TestOrvDeviceConfigRepo::metaObject()
{
    // Would show the name of the base class if the registry lacked its own Q_OBJECT.
    QCOMPARE(m_registry->metaObject()->className(), "ORVDeviceConfigRepo");
    QCOMPARE(m_registry->metaObject()->superClass(), &DeviceConfigRepo::staticMetaObject);
    // As a child of the registry the converter is deleted with it, so callers must not delete it
    // or keep it longer.
    QCOMPARE(m_registry->binaryConverter()->parent(), m_registry);
}

QTEST_GUILESS_MAIN(TestOrvDeviceConfigRepo)
#include "tst_orvdeviceconfigrepo.moc"
