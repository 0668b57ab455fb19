// Building simulated devices: from the factory's own record and from a
// project's demo-device record, with the project's presets installed.

#include "demoprojectdouble.h"
#include "logcapture.h"
#include "orvdevicemanager.h"
#include "serialportlister.h"
#include "mockdevicefixture.h"
#include "retrievepresetlistrequest.h"
#include "versionnumber.h"
#include "zevexception.h"

#include <QtTest>

using namespace MockFixture;
using Msg = V2DeviceCommandFactory;

namespace {

using Settings = AbstractDemoProjectDatabase::DeviceSettings;

// A system without device ports: only announced devices appear.
class NoPorts : public SerialPortLister
{
public:
    // An empty list leaves the manager no port to probe, so the single deviceFound and
    // deviceInitialized signals in the last test can only stem from announceDevice().
    QList<SerialPortInfo> availablePorts() const override { return {}; }
};
using DemoRecord = AbstractDemoProjectDatabase::DemoDeviceRecord;

// The item comes back with its two leading bytes, so text inside it starts at offset 2.
QByteArray modelItem(const QByteArray &extension)
{
    return ExtensionItem::find(extension, ExtensionItem::ModelIdentity);
}

} // namespace

// QTest keeps table values by meta-type, so both column types are declared before addColumn and
// QFETCH use them. The macro specialises a Qt template and therefore has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<Settings>)
Q_DECLARE_METATYPE(DemoRecord)

class TestOrvMockDeviceFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildsFromTheDefaultRecord();
    void settersShapeTheRecord();
    void unknownOrUnconvertibleType_data();
    void unknownOrUnconvertibleType();
    void demoDeviceListsAndRecallsProjectPresets();
    void demoRecordAndSettings_data();
    void demoRecordAndSettings();
    void emptyDemoNameIsRefused();
    void brokenPresetsInstallNothing();
    void announcedThroughTheDeviceManager();

private:
    std::unique_ptr<DemoProjectDouble> projectWith(const QStringList &names) const;

    // Created once and shared by all tests. Factories and devices get a plain pointer to it, so
    // they have to be destroyed first; as locals of the test functions they are.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

void TestOrvMockDeviceFactory::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
}

// Each preset gets its place in the list, counted from 1, as its output count. With {"Speech",
// "Music", "Café"} the last one has three outputs, which lets a test recognise a preset by its
// content and not just by its name.
std::unique_ptr<DemoProjectDouble> TestOrvMockDeviceFactory::projectWith(const QStringList &names) const
{
    auto project = std::make_unique<DemoProjectDouble>();
    int outputs = 1;
    for (const QString &name : names) {
        std::unique_ptr<DevicePreset> preset = namedPreset(*m_registry, name);
        preset->setOutputCount(outputs++);
        project->presets.push_back(std::move(preset));
    }
    return project;
}

void TestOrvMockDeviceFactory::buildsFromTheDefaultRecord()
{
    OrvMockDeviceFactory factory(m_registry.get());
    std::unique_ptr<OrvMockDevice> device(factory.build());
    QVERIFY(device);
    // Without a parent the unique_ptr is the sole owner; a parent would delete the device a second
    // time.
    QVERIFY(!device->parent());
    QCOMPARE(device->deviceData().toByteArray(), factory.deviceData().toByteArray());
    QCOMPARE(device->deviceData().deviceTypeId(), quint16(0x84));
    QCOMPARE(device->deviceData().name(), QStringLiteral("Mock Device"));
    QCOMPARE(device->mockCommunicator()->responseInterval(), 500);
    QCOMPARE(device->binaryConverter(), m_registry->binaryConverter());
    QCOMPARE(device->presetPreprocessor(), m_registry->presetPreprocessor(0x84));
    QVERIFY(device->isOnline());
    QCOMPARE(device->presetList().count(), 0);
    // The working preset is stored although the preset list is empty: it has a position of its own
    // and does not count as a list entry.
    QCOMPARE(device->storedPositions(), QList<PresetPosition>{PresetPosition::workingPreset()});
    // The working preset: the device type's default preset.
    std::unique_ptr<DevicePreset> working(
        m_registry->binaryConverter()->toPreset(device->storedImage(PresetPosition::workingPreset())));
    QCOMPARE(working->presetTypeId(), m_registry->presetTypeForDeviceType(0x84));
    DevicePreset defaults(m_registry->descriptionForDeviceType(0x84));
    // The type id was compared with the registry's just above. Copying it here keeps it from
    // causing a difference, so the byte comparison below is about the remaining default values.
    defaults.setPresetTypeId(working->presetTypeId());
    QCOMPARE(device->storedImage(PresetPosition::workingPreset()), m_registry->binaryConverter()->toBinary(&defaults));
}

void TestOrvMockDeviceFactory::settersShapeTheRecord()
{
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(0x85);
    factory.setFirmwareVersion(VersionNumber(1, 2, 3, 130));
    factory.setHwFeatures(0xA5);
    factory.setName(QStringLiteral("Rack 3"));
    // Taken as bytes before the refused names, so that a change to any field by a failing
    // setName() would show.
    const QByteArray record = factory.deviceData().toByteArray();
    QVERIFY_EXCEPTION_THROWN(factory.setName(QString()), IllegalDeviceName);
    // The limit lies below 32 characters: a name of exactly 32 is refused just like an empty one.
    QVERIFY_EXCEPTION_THROWN(factory.setName(QString(32, QLatin1Char('x'))), IllegalDeviceName);
    QCOMPARE(factory.deviceData().toByteArray(), record);

    std::unique_ptr<OrvMockDevice> device(factory.build());
    QVERIFY(device);
    const DeviceData data = device->deviceData();
    QCOMPARE(data.deviceTypeId(), quint16(0x85));
    // One byte per version part, major first: 1, 2, 3 and 130 become 01 02 03 82. The last part is
    // above 127, so treating it as a signed byte would show up here and in the text form.
    QCOMPARE(data.constData().firmwareVersion, 0x01020382u);
    QCOMPARE(data.firmwareVersion().toString(), QStringLiteral("1.2.3.130"));
    QCOMPARE(data.hwFeatures(), 0xA5u);
    QCOMPARE(data.name(), QStringLiteral("Rack 3"));
    // No setter was called for serial and vendor, so the default record's values come through.
    QCOMPARE(data.serial(), quint16(12345));
    QCOMPARE(data.vendorId(), quint8(1));
}

void TestOrvMockDeviceFactory::unknownOrUnconvertibleType_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::newRow("unknown to the registry") << 0x1234;
    // The registry is expected to know this type but to offer no binary form for it, so build()
    // has to fail on a different ground than in the row above.
    QTest::newRow("a type without binary images") << 0x86;
}

void TestOrvMockDeviceFactory::unknownOrUnconvertibleType()
{
    QFETCH(int, deviceType);
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(deviceType);
    // The capture has to exist before build(), because the message is logged during that call.
    LogCapture log;
    QVERIFY(!factory.build());
    QVERIFY(log.count(QStringLiteral("No simulated device")) == 1);
}

void TestOrvMockDeviceFactory::demoDeviceListsAndRecallsProjectPresets()
{
    const std::unique_ptr<DemoProjectDouble> project = projectWith({"Speech", "Music", "Café"});
    OrvMockDeviceFactory factory(m_registry.get());
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(project.get()));
    QVERIFY(device);
    // Recall, input selection and model identity wait in the device's queue.
    QTRY_COMPARE(device->mockCommunicator()->queuedCount(), 3);
    // Shortened only after the count above. At the default interval of 500 the three commands stay
    // queued long enough to be counted; at 1 they drain quickly.
    device->setResponseInterval(1);

    const DevicePresetList list = device->presetList();
    QCOMPARE(list.count(), 3);
    const QStringList names{"Speech", "Music", "Café"};
    for (int i = 0; i < 3; ++i) {
        // List index and slot number agree here because the presets are stored in project order
        // from slot 0 without gaps.
        QCOMPARE(list.positionAt(i), PresetPosition(quint8(i), false));
        QCOMPARE(list.nameAt(i), names.at(i));
    }
    // The request goes straight to executeCmd() and its answer is returned at once. The test has
    // not gone back to the event loop since it counted three commands, so the recall is still
    // waiting.
    const MockDevice::Answer answer =
        device->executeCmd(command(Msg::PresetListMsg, {BasicHeader::EXP, BasicHeader::REQ}, QByteArray(4, '\0')));
    // Both sides are cast because plain char may be signed, and 0xFF would then compare as -1.
    QCOMPARE(quint8(answer.second.at(2)), quint8(0xFF));

    QTRY_COMPARE(device->mockCommunicator()->queuedCount(), 0);
    // The position is optional, so it is checked for a value before the next line dereferences it.
    QTRY_VERIFY(device->activePosition().has_value());
    QCOMPARE(*device->activePosition(), PresetPosition(0, false));
    // Recalling slot 0 has copied its image into the working preset, byte for byte.
    QCOMPARE(device->storedImage(PresetPosition::workingPreset()), device->storedImage({0, false}));
    QCOMPARE(device->deviceDataExtension().mid(0, 4), QByteArray::fromHex("01040100"));
    const QByteArray model = modelItem(device->deviceDataExtension());
    QCOMPARE(model.size(), 50);
    // The length is given explicitly so that the closing zero byte takes part in the comparison:
    // nine characters and the zero make 10.
    QCOMPARE(model.mid(2, 10), QByteArray("Demo Line\0", 10));
    QCOMPARE(model.mid(26, 2), QByteArray::fromHex("3412"));

    // Every project preset can be recalled and read back.
    QVERIFY(run(device->recallPresetAt(2, 0)).finished);
    QCOMPARE(presetName(device->activePreset().get()), QStringLiteral("Café"));
    std::unique_ptr<DevicePreset> received;
    QVERIFY(run<RetrievePresetRequest>(device->retrieveWorkingPreset(0), [&](RetrievePresetRequest *r) {
                received.reset(r->preset());
                // Detached from its parent, the preset no longer dies with the request, and the
                // unique_ptr becomes its only owner.
                received->setParent(nullptr);
            }).finished);
    // Three outputs mark "Café", the third project preset, so the content came across and not only
    // the name.
    QCOMPARE(received->outputCount(), 3);

    // The factory's record keeps what the project said.
    std::unique_ptr<OrvMockDevice> again(factory.build());
    QCOMPARE(again->deviceData().toByteArray(), device->deviceData().toByteArray());
}

void TestOrvMockDeviceFactory::demoRecordAndSettings_data()
{
    QTest::addColumn<DemoRecord>("demo");
    QTest::addColumn<std::optional<Settings>>("settings");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("vendor");
    // Bit 0x08 is expected in every row. The three flags of the demo record add 0x01, 0x02 and
    // 0x04 in that order: only the second one set gives 0x08 + 0x02 = 0x0A, all three give 0x0F.
    QTest::addColumn<quint32>("features");
    // True exactly in the rows whose settings exist and have their second field set.
    QTest::addColumn<bool>("modelSent");

    const Settings vendorColumns{0x88, true, 3, 0x0042, QStringLiteral("Column")};
    QTest::newRow("all inputs, vendor from the settings")
        << DemoRecord{"Lobby", true, true, true} << std::optional<Settings>(vendorColumns) << "Lobby" << 0x88 << 3
        << 0x0Fu << true;
    QTest::newRow("no optional inputs")
        << DemoRecord{"Lobby", false, false, false} << std::optional<Settings>(vendorColumns) << "Lobby" << 0x88 << 3
        << 0x08u << true;
    QTest::newRow("AES only") << DemoRecord{"Lobby", false, true, false} << std::optional<Settings>(vendorColumns)
                              << "Lobby" << 0x88 << 3 << 0x0Au << true;
    // setName() throws for this length, yet creating the device goes on: the name stays "Mock
    // Device" while type, vendor and features are still taken over.
    QTest::newRow("name of 32 characters keeps the factory's")
        << DemoRecord{QString(32, QLatin1Char('n')), true, false, false} << std::optional<Settings>(vendorColumns)
        << "Mock Device" << 0x88 << 3 << 0x09u << true;
    // The 3 in the vendor field must be ignored because the flag before it is false; the vendor
    // reads 255 instead.
    QTest::newRow("no vendor columns: vendor not set, no model sent")
        << DemoRecord{"Lobby", false, false, false} << std::optional<Settings>(Settings{0x88, false, 3, 0, QString()})
        << "Lobby" << 0x88 << 255 << 0x08u << false;
    // Cut to a byte, 300 would turn into vendor 44. The expected result is 255, and the model is
    // sent all the same.
    QTest::newRow("vendor beyond a byte")
        << DemoRecord{"Lobby", false, false, false}
        << std::optional<Settings>(Settings{0x88, true, 300, 1, QStringLiteral("M")}) << "Lobby" << 0x88 << 255
        << 0x08u << true;
    QTest::newRow("negative vendor") << DemoRecord{"Lobby", false, false, false}
                                     << std::optional<Settings>(Settings{0x88, true, -1, 1, QStringLiteral("M")})
                                     << "Lobby" << 0x88 << 255 << 0x08u << true;
    // 0x85 is what the test sets on the factory beforehand; without settings nothing replaces it.
    QTest::newRow("no settings: factory's type, vendor not set")
        << DemoRecord{"Lobby", false, false, false} << std::optional<Settings>() << "Lobby" << 0x85 << 255 << 0x08u
        << false;
}

void TestOrvMockDeviceFactory::demoRecordAndSettings()
{
    QFETCH(DemoRecord, demo);
    QFETCH(std::optional<Settings>, settings);
    QFETCH(QString, name);
    QFETCH(int, deviceType);
    QFETCH(int, vendor);
    QFETCH(quint32, features);
    QFETCH(bool, modelSent);

    std::unique_ptr<DemoProjectDouble> project = projectWith({"One"});
    project->demo = demo;
    project->settings = settings;
    OrvMockDeviceFactory factory(m_registry.get());
    // Start values that differ from the expected ones: 0x85 may survive only in the row without
    // settings, and 0xF0 fills the bits that the demo record must leave alone. For "AES only" the
    // result is 0xF0 | 0x0A = 0xFA.
    factory.setDeviceTypeId(0x85);
    factory.setHwFeatures(0xF0);
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(project.get()));
    QVERIFY(device);
    const DeviceData data = device->deviceData();
    QCOMPARE(data.name(), name);
    QCOMPARE(int(data.deviceTypeId()), deviceType);
    QCOMPARE(int(data.vendorId()), vendor);
    // Bits beyond the four the demo record decides stay.
    QCOMPARE(data.hwFeatures(), 0xF0u | features);
    // Recall and input selection are queued in every row, the model identity only on top of them.
    // Counted before the interval is shortened, while nothing has drained yet.
    QTRY_COMPARE(device->mockCommunicator()->queuedCount(), modelSent ? 3 : 2);
    device->setResponseInterval(1);
    QTRY_COMPARE(device->mockCommunicator()->queuedCount(), 0);
    // One comparison serves both cases: a sent model must change the item, and without one it must
    // equal the default.
    QCOMPARE(modelItem(device->deviceDataExtension()) != modelItem(OrvMockDevice::defaultExtension()), modelSent);
}

void TestOrvMockDeviceFactory::emptyDemoNameIsRefused()
{
    std::unique_ptr<DemoProjectDouble> project = projectWith({"One"});
    // All three inputs are on, so features applied before the name was refused would show up in
    // the comparison below.
    project->demo = DemoRecord{"", true, true, true};
    OrvMockDeviceFactory factory(m_registry.get());
    // A copy from before the call. The exception has to leave the factory's record as it was,
    // unlike a name that is too long, which is skipped without an exception.
    const DeviceData before = factory.deviceData();
    QVERIFY_EXCEPTION_THROWN(factory.createFromDb(project.get()), IllegalDeviceName);
    QCOMPARE(factory.deviceData().hwFeatures(), before.hwFeatures());
    QCOMPARE(factory.deviceData().name(), before.name());
}

void TestOrvMockDeviceFactory::brokenPresetsInstallNothing()
{
    std::unique_ptr<DemoProjectDouble> project = projectWith({"One", "Two"});
    project->valid = false;
    OrvMockDeviceFactory factory(m_registry.get());
    LogCapture log;
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(project.get()));
    // Broken presets do not prevent the device; it is built as if the project had none.
    QVERIFY(device);
    QCOMPARE(log.count(QStringLiteral(
                 "Project file used for MockDevice /tmp/demo.project contains broken presets. Ignoring.")),
             1);
    QCOMPARE(device->presetList().count(), 0);
    // Commands may be queued only once the event loop runs, as the waiting in the other tests
    // allows for. Without this call a count of zero would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(device->mockCommunicator()->queuedCount(), 0);
    QCOMPARE(device->deviceDataExtension(), OrvMockDevice::defaultExtension());
    QCOMPARE(device->simulatedActivePosition(), PresetPosition::workingPreset());
}

void TestOrvMockDeviceFactory::announcedThroughTheDeviceManager()
{
    // QSignalSpy stores signal arguments as QVariant, which needs the pointer type registered
    // under the name used in the signal.
    qRegisterMetaType<Device *>("Device*");
    OrvDeviceManager manager(m_registry.get(), QHostAddress::LocalHost, nullptr, std::make_unique<NoPorts>());
    QSignalSpy found(&manager, &OrvDeviceManager::deviceFound);
    QSignalSpy initialized(&manager, &OrvDeviceManager::deviceInitialized);
    const std::unique_ptr<DemoProjectDouble> project = projectWith({"Speech", "Music"});
    OrvMockDeviceFactory factory(m_registry.get());
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(project.get()));
    QVERIFY(device);
    device->setResponseInterval(1);
    // The manager gets a plain pointer and the test keeps ownership. The device is declared after
    // the manager and is therefore destroyed before it.
    manager.announceDevice(device.get());
    // Compared without waiting: both signals are emitted before announceDevice() returns.
    QCOMPARE(found.size(), 1);
    QCOMPARE(initialized.size(), 1);
    QCOMPARE(found.first().first().value<Device *>(), device.get());
    QCOMPARE(initialized.first().first().value<Device *>(), device.get());

    // What a window does with an announced device: read its list and recall.
    auto *announced = initialized.first().first().value<Device *>();
    QCOMPARE(announced->presetList().names(), (QStringList{"Speech", "Music"}));
    QVERIFY(run(announced->recallPresetAt(1, 0)).finished);
    // The factory's own queued recall selects slot 0, so index 1 can only come from the recall
    // made here.
    QTRY_COMPARE(announced->activePresetIndex(), 1);
}

// Runs with a QCoreApplication: the tests need an event loop for queues and timers, but no
// display.
QTEST_GUILESS_MAIN(TestOrvMockDeviceFactory)
#include "tst_orvmockdevicefactory.moc"
