// The simulated ORV device: every device operation through the requests, the
// answers on the wire level, live records, pulses and the simulated meters,
// and messages it refuses without changing anything.

#include "activepresetidrequest.h"
#include "connectionpulser.h"
#include "livecmd.h"
#include "logcapture.h"
#include "mockdevicefixture.h"
#include "retrievedevicedatarequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "treeitem.h"
#include "userpresetsync.h"
#include "v2devicecommandfactory.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>

using namespace MockFixture;
using Msg = V2DeviceCommandFactory;

namespace {

const TreeItemAddress outputGain(int n)
{
    return TreeItemAddress{"device", "output", n, "gain"};
}

const TreeItemAddress outputMute(int n)
{
    return TreeItemAddress{"device", "output", n, "mute"};
}

// A user preset keeps the peak limiter threshold under "peaklimiter", while a base preset keeps it
// under "band-peaklimiter". Applying a user preset to its base carries the value from this address
// to the one basePeakThreshold() gives, so tests write here and read there.
const TreeItemAddress userPeakThreshold(int n)
{
    return TreeItemAddress{"device", "output", n, "peaklimiter", 0, "powerthreshold"};
}

const TreeItemAddress basePeakThreshold(int n)
{
    return TreeItemAddress{"device", "output", n, "band-peaklimiter", 0, "powerthreshold"};
}

// Everything a refused message must leave as it was.
struct State
{
    // Positions only; of the images, just the working preset's is part of the snapshot, in the
    // next field.
    QList<PresetPosition> stored;
    QByteArray working;
    PresetPosition active;
    PresetPosition base;
    bool modified;
    QByteArray extension;
    QByteArray record;

    // Copies everything out of the device at the moment of construction, so a State taken before a
    // message stays as it was while the device moves on. Tests build a second one afterwards and
    // compare the two.
    explicit State(const OrvMockDevice &device)
        : stored(device.storedPositions())
        , working(device.storedImage(PresetPosition::workingPreset()))
        , active(device.simulatedActivePosition())
        , base(device.simulatedBasePosition())
        , modified(device.isModified())
        , extension(device.deviceDataExtension())
        , record(device.deviceData().toByteArray())
    {
    }

    // Compares field by field. A field added to the struct has to be added here and in the
    // constructor too, or a change in it goes unnoticed by the refusal tests.
    bool operator==(const State &other) const
    {
        return stored == other.stored && working == other.working && active == other.active && base == other.base
               && modified == other.modified && extension == other.extension && record == other.record;
    }
};

// Sends raw live records as one LiveCommand through the device's request path. The bytes go out as
// given, with no check of their length, so a test can pass several records joined together or a
// cut one. The request is already sent on return; the caller hands it to run() to wait for the
// outcome.
SimpleCommandRequest *sendLive(Device *device, const QByteArray &records)
{
    // The records are captured by value, so the closure holds its own copy and does not depend on
    // the caller's array when the request asks for its commands.
    auto *request = new SimpleCommandRequest(device, [records](const AbstractDeviceCommandFactory *factory) {
        // An unchecked cast: header() and createCommand() are used through the V2 factory type, so
        // this helper fits only devices whose request passes a V2DeviceCommandFactory.
        const auto *v2 = static_cast<const V2DeviceCommandFactory *>(factory);
        return QList<DeviceCommand>{
            v2->createCommand(V2DeviceCommandFactory::header(Msg::LiveCommand, {BasicHeader::EXP}, 255, records))};
    });
    request->send();
    return request;
}

} // namespace

// Tests reach the device in two ways. Commands given to executeCmd() return an Answer at once, a
// header and a data block, so bytes can be checked. Requests handed to run() take the controller's
// path and yield an Outcome with finished, reason and errorCode. Qt Test calls init() before each
// test function and each data row, so these start with a new device and share just the registry.
// The level index of the simulated meters is static, so tests that compare levels reset it first.
class TestOrvMockDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void answerHeader();
    void deviceDataAndExtension();
    void wholeRecordSubmitted();
    void extensionItems_data();
    void extensionItems();
    void damagedExtensionRefused_data();
    void damagedExtensionRefused();
    void directoryOrderAndNames();
    void uploadDownloadRenameDelete();
    void recallOfBasePresetAndModifiedFlag();
    void recallAndDeleteOfUserPreset();
    void userPresetSentToTheWorkingSlotRuns();
    void runningUserPresetRefused_data();
    void runningUserPresetRefused();
    void positionFields();
    void liveRecords();
    void eraseKeepsMetersRunning();
    void pulsesStartAndStopMeters();
    void pulserKeepsDeviceConnected();
    void monitoringMessage();
    void metersFollowGainAndMute();
    void shortPayloadsRefused_data();
    void shortPayloadsRefused();
    void unsupportedTypesAndReordering();
    void offlineRequestsTimeOut();
    void addPresetWithoutFreeSlot();

private:
    // Declared before the device, so it is destroyed after it: the device is made with a raw
    // pointer to this registry.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvMockDevice> m_device;
};

void TestOrvMockDevice::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
}

// Replaces the device, so presets, the modified flag and the online state of one test do not reach
// the next. If the check fails, Qt Test skips the test function that would follow.
void TestOrvMockDevice::init()
{
    m_device = makeDevice(m_registry.get());
    QVERIFY(m_device);
}

void TestOrvMockDevice::answerHeader()
{
    // The answer is expected to keep REQ from the command, to drop EXP, to add RES and to repeat
    // the sequence number.
    const DeviceCommand cmd = command(Msg::ActivePresetMsg, {BasicHeader::EXP, BasicHeader::REQ}, QByteArray(4, '\0'));
    const MockDevice::Answer answer = m_device->executeCmd(cmd);
    const BasicHeader &h = header(answer);
    QVERIFY(h.flag(BasicHeader::RES));
    QVERIFY(!h.flag(BasicHeader::EXP));
    QVERIFY(h.flag(BasicHeader::REQ));
    QCOMPARE(h.uniqueId(), 777u);
    QCOMPARE(h.seqNo(), cmd.seqNo());
    QCOMPARE(h.msgType(), int(Msg::ActivePresetMsg));
    // Working preset active, base (0, false), nothing changed: status 0x04.
    QCOMPARE(h.payload(), QByteArray::fromHex("0004ff00"));
    // The four status bytes travel in the header's payload; the data block, where directory and
    // images are returned, stays empty.
    QVERIFY(answer.second.isEmpty());
}

void TestOrvMockDevice::deviceDataAndExtension()
{
    const DeviceData data = m_device->deviceData();
    QCOMPARE(data.deviceTypeId(), quint16(0x84));
    QCOMPARE(data.firmwareVersion().toString(), QStringLiteral("0.9.10.0"));
    QCOMPARE(data.serial(), quint16(12345));
    QCOMPARE(quint8(data.toByteArray().at(26)), quint8(0xFF));
    QCOMPARE(data.name(), QStringLiteral("Mock Device"));
    QCOMPARE(data.vendorId(), quint8(1));

    // The extension is a row of items, each a tag byte, a length byte that counts these two as
    // well, and the value. The default holds tag 1 with 4 bytes, tag 3 with 6 and tag 4 with 0x32
    // = 50, which gives the 60 bytes. The items therefore start at offsets 0, 4 and 10.
    const QByteArray extension = OrvMockDevice::defaultExtension();
    QCOMPARE(extension.size(), 60);
    QCOMPARE(extension.left(10), QByteArray::fromHex("01040000" "03062003" "0000"));
    QCOMPARE(extension.mid(10, 16), QByteArray("\x04\x32Virtual Device", 16));
    // Offset 36 is byte 26 of the third item, which starts at 10. The "model identity" row below
    // sets the same two bytes to change the logged model id.
    QCOMPARE(extension.mid(36, 2), QByteArray::fromHex("ffff"));

    auto *request = new RetrieveDeviceDataRequest(m_device->commandFactories().first(), m_device->communicator());
    DeviceData read;
    QByteArray readExtension;
    quint32 uid = 0;
    request->send();
    // The callback gets the finished request and copies the results into locals; after run() the
    // test works with these copies and does not touch the request again.
    const Outcome outcome = run<RetrieveDeviceDataRequest>(request, [&](RetrieveDeviceDataRequest *r) {
        read = r->deviceData();
        readExtension = r->extension(0);
        uid = r->uniqueId();
    });
    QVERIFY(outcome.finished);
    QCOMPARE(read.toByteArray(), data.toByteArray());
    QCOMPARE(readExtension, extension);
    QCOMPARE(uid, 777u);
}

// Writes a complete record, without an extension. The new name and vendor must show in the device
// data, the signal must come exactly once, and the extension must keep its default content.
void TestOrvMockDevice::wholeRecordSubmitted()
{
    DeviceData data = m_device->deviceData();
    data.setName(QStringLiteral("Stage Left"));
    data.setVendorId(3);
    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    LogCapture log;
    QVERIFY(run(m_device->submitDeviceData(data)).finished);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_device->deviceData().name(), QStringLiteral("Stage Left"));
    QCOMPARE(m_device->deviceData().vendorId(), quint8(3));
    QCOMPARE(m_device->deviceDataExtension(), OrvMockDevice::defaultExtension());
    QCOMPARE(log.count(QStringLiteral("Setting device data.")), 1);
}

// Each row gives the items sent, the whole extension and record expected afterwards, and a log
// line. Both results are spelled out in full, so a byte changed outside the addressed item fails
// the row as well.
void TestOrvMockDevice::extensionItems_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("logLine");

    const QByteArray original = OrvMockDevice::defaultExtension();
    // Qt Test runs a data function before init(), so m_device would still be the previous test's
    // device, or null when this test is run alone. A device made here gives the untouched record;
    // the registry already exists, as initTestCase() runs first.
    const QByteArray record = makeDevice(m_registry.get())->deviceData().toByteArray();

    QByteArray input = original;
    // The input item comes first in the extension, so its value begins at offset 2, behind tag and
    // length. The value is little-endian: 02 00 is 2.
    input[2] = 2;
    QTest::newRow("input selection") << QByteArray::fromHex("01040200") << input << record
                                     << QStringLiteral("Setting input to 2");

    QByteArray gain = original;
    // The gain item lies at offsets 4 to 9 and is replaced by one of equal length, so the item
    // behind it keeps its place. 58 02 is 0x0258 = 600, and 01 00 is the status 1.
    gain.replace(4, 6, QByteArray::fromHex("030658020100"));
    QTest::newRow("master gain and status") << QByteArray::fromHex("030658020100") << gain << record
                                            << QStringLiteral("Setting master gain to 600 , status: 0x1");

    QByteArray identity(50, '\0');
    identity[0] = 4;
    identity[1] = 50;
    identity.replace(2, 8, "Line 12A");
    // Low byte first: 34 12 is 0x1234, which the log shows in decimal as 4660.
    identity[26] = char(0x34);
    identity[27] = char(0x12);
    QByteArray model = original;
    model.replace(10, 50, identity);
    QTest::newRow("model identity") << identity << model << record
                                    << QStringLiteral("Setting modelName: Line 12A modelId: 4660");

    // Vendor data: features 0x0000000B, device type 0x0085, serial 777, vendor 4.
    const QByteArray vendor = QByteArray::fromHex("0212" "0b000000" "8500" "0903" "04" "00000000000000");
    // Vendor data lands in the device record, not in the extension. Its 0x12 = 18 bytes are the
    // two head bytes, features (4), device type (2), serial (2), vendor (1) and seven zeros. In
    // the record these go to offsets 22, 0, 8 and 65. The serial 09 03 is 0x0309 = 777, and the
    // log prints the features 0x0B in binary as 1011.
    QByteArray changedRecord = record;
    changedRecord.replace(0, 2, QByteArray::fromHex("8500"));
    changedRecord.replace(8, 2, QByteArray::fromHex("0903"));
    changedRecord.replace(22, 4, QByteArray::fromHex("0b000000"));
    changedRecord[65] = 4;
    QTest::newRow("vendor data changes the record only")
        << vendor << original << changedRecord
        << QStringLiteral("Setting vendorId: 0x4 hwFeatures: 1011 deviceTypeId: 0x85 serial: 777");

    // Tag 9 has length 3, so stepping over 09 03 aa leads to the input item at offset 3. The two
    // items behind it must both take effect; the log is checked for the input alone.
    QTest::newRow("several items, unknown tags stepped over")
        << QByteArray::fromHex("0903aa" "01040200" "030658020100") << QByteArray(input).replace(4, 6,
                                                                                                 QByteArray::fromHex("030658020100"))
        << record << QStringLiteral("Setting input to 2");
    // An empty extension is accepted, not refused: the request finishes and deviceDataChanged
    // still comes once, although no byte differs.
    QTest::newRow("no item: nothing changes") << QByteArray() << original << record << QString();
}

void TestOrvMockDevice::extensionItems()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, record);
    QFETCH(QString, logLine);

    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    LogCapture log;
    QVERIFY(run(m_device->submitDeviceDataExtension(items)).finished);
    // One signal for the message, however many items it carries: the row with several items and
    // the one with none expect the same count.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_device->deviceDataExtension(), extension);
    QCOMPARE(m_device->deviceData().toByteArray(), record);
    if (!logLine.isEmpty())
        QVERIFY2(log.count(logLine) == 1, qPrintable(log.lines().join(QLatin1Char('\n'))));
}

void TestOrvMockDevice::damagedExtensionRefused_data()
{
    QTest::addColumn<QByteArray>("items");
    // The length byte says 5 and five bytes are there, so nothing runs past the end. The item is
    // refused because tag 1 takes exactly 4.
    QTest::newRow("input item too long") << QByteArray::fromHex("0105020000");
    // 0x31 is 49, and 2 + 47 bytes are present: complete by its own length, but one short of the
    // 50 a model identity needs.
    QTest::newRow("model identity one byte short") << QByteArray::fromHex("0431").append(QByteArray(47, '\0'));
    QTest::newRow("item runs past the data") << QByteArray::fromHex("03062003");
    // The first two items are valid by themselves and would set the input to 2 and a new gain. The
    // third claims 4 bytes and has 2. As the state must stay unchanged, the device may not apply
    // items one after another until it meets the bad one.
    QTest::newRow("good item, then one past the data") << QByteArray::fromHex("01040200" "030620030000" "0104");
    // A length below 2 cannot cover its own tag and length bytes, and a reader advancing by zero
    // would never reach the valid item behind it.
    QTest::newRow("zero length") << QByteArray::fromHex("0100" "01040200");
    QTest::newRow("a lone byte behind an item") << QByteArray::fromHex("01040200" "03");
    // The length byte 0x10 announces 16 bytes, where the accepted vendor item above has 0x12 = 18.
    QTest::newRow("vendor data too short") << QByteArray::fromHex("02100b0000008500090304000000000000");
}

// A refusal must reach the controller as Rejected with error code 1, not as a time-out, and it
// must leave the state alone and emit no deviceDataChanged.
void TestOrvMockDevice::damagedExtensionRefused()
{
    QFETCH(QByteArray, items);
    const State before(*m_device);
    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    LogCapture log;
    const Outcome outcome = run(m_device->submitDeviceDataExtension(items));
    QVERIFY(!outcome.finished);
    QCOMPARE(outcome.reason, BasicRequest::Rejected);
    QCOMPARE(outcome.errorCode, quint16(1));
    QVERIFY(State(*m_device) == before);
    QCOMPARE(changed.size(), 0);
}

void TestOrvMockDevice::directoryOrderAndNames()
{
    const QByteArray image = m_registry->binaryConverter()->toBinary(namedPreset(*m_registry, QStringLiteral("Café")).get());
    // Stored out of order on purpose of the check: (3, true) goes first, yet the directory must
    // start with (0, false). Factory positions precede user ones, as recallAndDeleteOfUserPreset()
    // also shows, where (0, true) is listed behind (1, false).
    for (const PresetPosition &position : {PresetPosition(3, true), PresetPosition(0, false), PresetPosition(1, true)})
        m_device->executeCmd(command(Msg::PresetTransferMsg, {BasicHeader::EXP, BasicHeader::BLS},
                                     MockFixture::position(position.slot, position.flag), image));
    const QList<PresetPosition> expected{PresetPosition(0, false), PresetPosition(1, true), PresetPosition(3, true)};

    const MockDevice::Answer answer =
        m_device->executeCmd(command(Msg::PresetListMsg, {BasicHeader::EXP, BasicHeader::REQ}, QByteArray(4, '\0')));
    const QByteArray data = answer.second;
    // A 4-byte head and 26 bytes for each preset: 4 + 3 * 26 = 82. Within an entry the slot is
    // byte 0, the flag byte 1, and the name starts at byte 3, hence the offsets 4, 5 and 7 in the
    // loop.
    QCOMPARE(data.size(), 4 + 3 * 26);
    QCOMPARE(data.left(4), QByteArray::fromHex("0000ff00"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(quint8(data.at(4 + 26 * i)), expected.at(i).slot);
        QCOMPARE(bool(data.at(5 + 26 * i)), expected.at(i).flag);
        // Latin-1, as every reader decodes them.
        QCOMPARE(data.mid(7 + 26 * i, 5), QByteArray("Caf\xe9\0", 5));
    }

    DevicePresetList list;
    QVERIFY(run<RetrievePresetListRequest>(m_device->retrievePresetList(), [&](RetrievePresetListRequest *r) {
                list = r->presetList();
            }).finished);
    QCOMPARE(list.count(), 3);
    // The running preset is the working one, which is not in the list, so the parsed list has no
    // active slot to report.
    QCOMPARE(list.activeSlot(), -1);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(list.positionAt(i), expected.at(i));
        QCOMPARE(list.nameAt(i), QStringLiteral("Café"));
    }
    // The working preset is stored but never listed.
    QVERIFY(m_device->storedPositions().contains(PresetPosition::workingPreset()));
    QCOMPARE(m_device->presetList().count(), 3);
}

void TestOrvMockDevice::uploadDownloadRenameDelete()
{
    std::unique_ptr<DevicePreset> preset = namedPreset(*m_registry, QStringLiteral("Alpha"));
    // The output count is set before the gain, so that output 0 exists when its value is written.
    preset->setOutputCount(1);
    preset->setValue(outputGain(0), -4.5);
    QSignalSpy lists(m_device.get(), &Device::retrievedPresetList);
    QVERIFY(run(m_device->submitNewPreset(preset.get(), false)).finished);
    QVERIFY(lists.size() >= 1);
    QCOMPARE(m_device->presetList().count(), 1);
    // The second argument of submitNewPreset() is the user flag. With false on an empty device the
    // preset takes the first factory slot, (0, false).
    QCOMPARE(m_device->presetList().positionAt(0), PresetPosition(0, false));
    QCOMPARE(m_device->presetList().nameAt(0), QStringLiteral("Alpha"));

    std::unique_ptr<DevicePreset> received;
    QVERIFY(run<RetrievePresetRequest>(m_device->retrievePresetAt(0, 0), [&](RetrievePresetRequest *r) {
                received.reset(r->preset());
                // The unique_ptr takes the preset over from the request, so the parent link is cut
                // to leave it one owner.
                received->setParent(nullptr);
            }).finished);
    QVERIFY(received);
    QCOMPARE(received->name(), QStringLiteral("Alpha"));
    QCOMPARE(received->value(outputGain(0)).toDouble(), -4.5);

    // Renaming goes by list index, deleting below by position. The count must stay 1, so the
    // renamed preset replaces the old one instead of joining it.
    QVERIFY(run(m_device->renamePreset(0, QStringLiteral("Beta"))).finished);
    QCOMPARE(m_device->presetList().nameAt(0), QStringLiteral("Beta"));
    QCOMPARE(m_device->presetList().count(), 1);

    QVERIFY(run(m_device->deletePreset(PresetPosition(0, false))).finished);
    QCOMPARE(m_device->presetList().count(), 0);
    QVERIFY(m_device->storedImage(PresetPosition(0, false)).isEmpty());
}

// Follows a factory preset through recall, a live change and another recall. The simulated
// positions show what the device holds; activePosition() and isActivePresetDirty() show what the
// controller has learned from it.
void TestOrvMockDevice::recallOfBasePresetAndModifiedFlag()
{
    for (const char *name : {"First", "Second"})
        QVERIFY(m_device->addPreset(namedPreset(*m_registry, QString::fromLatin1(name)).get(), false));
    QSignalSpy active(m_device.get(), &Device::activePresetPositionChanged);
    QVERIFY(run(m_device->recallPresetAt(1, 0)).finished);
    // The controller's view of the active preset can arrive after the recall has finished, so the
    // test waits for it before it dereferences the optional.
    QTRY_VERIFY(m_device->activePosition().has_value());
    QCOMPARE(*m_device->activePosition(), PresetPosition(1, false));
    QCOMPARE(m_device->activePresetIndex(), 1);
    QVERIFY(!m_device->isActivePresetDirty());
    QCOMPARE(m_device->simulatedBasePosition(), PresetPosition(1, false));
    // A recall copies the preset's image unchanged into the working slot. For a factory preset,
    // active and base position are the same.
    QCOMPARE(m_device->storedImage(PresetPosition::workingPreset()), m_device->storedImage(PresetPosition(1, false)));
    QCOMPARE(presetName(m_device->activePreset().get()), QStringLiteral("Second"));

    // A live value makes it modified; the next active-preset answer says so.
    const Orv::LiveCmd cmd = Orv::liveCmdForValue(*m_registry->descriptionForDeviceType(0x84), outputGain(0), -3.0, false);
    QVERIFY(run(sendLive(m_device.get(), cmd.toByteArray())).finished);
    bool dirty = false;
    PresetPosition activeRead;
    QVERIFY(run<ActivePresetIdRequest>(m_device->retrieveActivePresetId(), [&](ActivePresetIdRequest *r) {
                dirty = r->isDirty();
                activeRead = r->activePosition();
            }).finished);
    QVERIFY(dirty);
    // The live change sets the dirty flag but does not move the active position: preset 1 keeps
    // running, modified.
    QCOMPARE(activeRead, PresetPosition(1, false));

    // Recalling again clears it.
    QVERIFY(run(m_device->recallPresetAt(0, 0)).finished);
    QVERIFY(!m_device->isModified());
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(0, false));
}

void TestOrvMockDevice::recallAndDeleteOfUserPreset()
{
    std::unique_ptr<DevicePreset> base = namedPreset(*m_registry, QStringLiteral("Hall"));
    base->setOutputCount(2);
    base->setValue(outputGain(0), -2.0);
    // "Other" takes factory slot 0, so "Hall" lands in slot 1. The reference set below must name
    // that slot.
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, QStringLiteral("Other")).get(), false));
    QVERIFY(m_device->addPreset(base.get(), false));
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(6501));
    // The structure is adapted to the base first; the reference then stores the base's name and
    // slot, by which the device finds it on recall.
    Orv::adaptStructureToBasePreset(user.get(), base.get());
    Orv::setPresetReference(user.get(), QStringLiteral("Hall"), 1);
    user->setName(QStringLiteral("Evening"));
    QVERIFY(m_device->addPreset(user.get(), true));
    // User and factory slots are counted separately: the first user preset gets slot 0 although
    // (0, false) is taken. In the list it follows the two factory presets, at index 2.
    QCOMPARE(m_device->presetList().positionAt(2), PresetPosition(0, true));

    // The expected working preset: the user's values on its base.
    std::unique_ptr<DevicePreset> expected(m_registry->binaryConverter()->toPreset(m_device->storedImage({1, false})));
    // The user's values go onto a copy parsed from the stored base image, so the stored preset
    // itself is not touched. The device's working image must match the result byte for byte.
    Orv::applyToBasePreset(user.get(), expected.get());

    LogCapture log;
    QVERIFY(run(m_device->recallPresetAt(2, 0)).finished);
    // For a user preset the two positions differ: active is the user preset, base is the factory
    // preset it refers to.
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(0, true));
    QCOMPARE(m_device->simulatedBasePosition(), PresetPosition(1, false));
    QCOMPARE(m_device->storedImage(PresetPosition::workingPreset()),
             m_registry->binaryConverter()->toBinary(expected.get()));
    QCOMPARE(log.count(QStringLiteral("Updating base preset Hall with user preset Evening")), 1);

    // Deleting the active user preset makes its base active and modified.
    QVERIFY(run(m_device->deletePreset(PresetPosition(0, true))).finished);
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(1, false));
    QVERIFY(m_device->isModified());
    const MockDevice::Answer answer = m_device->executeCmd(
        command(Msg::ActivePresetMsg, {BasicHeader::EXP, BasicHeader::REQ}, QByteArray(4, '\0')));
    // Byte 1 is the status, now 05 where the untouched device in answerHeader() reports 04; bytes
    // 2 and 3 are the active and the base slot, both 1.
    QCOMPARE(header(answer).payload(), QByteArray::fromHex("00050101"));
    QCOMPARE(m_device->presetList().count(), 2);
}

// The controller's "Submit" sends its whole user preset to the working slot
// with the user flag: the device runs it on its base preset, as a recalled
// user preset, and stores or lists nothing new.
void TestOrvMockDevice::userPresetSentToTheWorkingSlotRuns()
{
    std::unique_ptr<DevicePreset> base = namedPreset(*m_registry, QStringLiteral("Music"));
    base->setOutputCount(2);
    base->item(TreeItemAddress{"device", "output", 0})->setChildValue(QStringLiteral("limiter-configurable"), true);
    // A precondition: if the base already had 800, finding 800 in the working preset later would
    // prove nothing.
    QVERIFY(base->value(basePeakThreshold(0)).toDouble() != 800.0);
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, QStringLiteral("Speech")).get(), false));
    QVERIFY(m_device->addPreset(base.get(), false));
    QVERIFY(run(m_device->recallPresetAt(1, 0)).finished);
    QTRY_VERIFY(m_device->activePosition().has_value());
    QVERIFY(!m_device->isActivePresetDirty());
    // Taken after the recall, so the recall's own effects are part of the comparison and just the
    // submit is measured.
    const QByteArray listed = m_device->presetList().toByteArray();
    const QList<PresetPosition> stored = m_device->storedPositions();

    std::unique_ptr<DevicePreset> user(m_registry->createPreset(6501));
    Orv::adaptStructureToBasePreset(user.get(), base.get());
    Orv::setPresetReference(user.get(), QStringLiteral("Music"), 1);
    // The result of setValue() is checked, so an address the adapted user preset lacks fails here
    // and not later as a puzzling image mismatch.
    QVERIFY(user->setValue(userPeakThreshold(0), 800.0));
    QVERIFY(user->setValue(outputGain(1), -4.5));
    std::unique_ptr<DevicePreset> expected(m_registry->binaryConverter()->toPreset(m_device->storedImage({1, false})));
    Orv::applyToBasePreset(user.get(), expected.get());

    LogCapture log;
    QVERIFY(run(m_device->submitWorkingPreset(user.get(), true)).finished);

    // Nothing stored or listed beside what was.
    QCOMPARE(m_device->presetList().toByteArray(), listed);
    QCOMPARE(m_device->storedPositions(), stored);
    // Slot 255 with the user flag is an instruction to run the preset, not a place to store it, so
    // no image may appear there.
    QVERIFY(m_device->storedImage({255, true}).isEmpty());
    DevicePresetList read;
    QVERIFY(run<RetrievePresetListRequest>(m_device->retrievePresetList(), [&](RetrievePresetListRequest *r) {
                read = r->presetList();
            }).finished);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(read.names(), (QStringList{QStringLiteral("Speech"), QStringLiteral("Music")}));

    // The device runs the submitted values on its base preset.
    QCOMPARE(m_device->storedImage(PresetPosition::workingPreset()),
             m_registry->binaryConverter()->toBinary(expected.get()));
    std::unique_ptr<DevicePreset> working(
        m_registry->binaryConverter()->toPreset(m_device->storedImage(PresetPosition::workingPreset())));
    QCOMPARE(working->value(basePeakThreshold(0)).toDouble(), 800.0);
    QCOMPARE(working->value(outputGain(1)).toDouble(), -4.5);
    // The user's values go into the working image alone; the stored base preset keeps its bytes.
    QCOMPARE(m_device->storedImage({1, false}), m_registry->binaryConverter()->toBinary(base.get()));
    QCOMPARE(log.count(QStringLiteral("Updating base preset Music with user preset")), 1);

    // The recalled preset stays active, changed; the device says so.
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(1, false));
    QCOMPARE(m_device->simulatedBasePosition(), PresetPosition(1, false));
    // isModified() is the simulated device's own flag, isActivePresetDirty() the controller's
    // copy. The submit has to update both.
    QVERIFY(m_device->isModified());
    QVERIFY(m_device->isActivePresetDirty());
    const MockDevice::Answer answer = m_device->executeCmd(
        command(Msg::ActivePresetMsg, {BasicHeader::EXP, BasicHeader::REQ}, QByteArray(4, '\0')));
    QCOMPARE(header(answer).payload(), QByteArray::fromHex("00050101"));
}

void TestOrvMockDevice::runningUserPresetRefused_data()
{
    QTest::addColumn<int>("baseSlot");
    QTest::addColumn<bool>("readable");
    // "Hall" is stored in slot 0, so a reference to slot 4 finds no base preset. The second row
    // names the right slot but sends bytes that are no preset.
    QTest::newRow("its base preset is not stored") << 4 << true;
    QTest::newRow("an image that cannot be read") << 0 << false;
}

// A base preset is recalled first, so there is a running state to lose. The refused submit must
// leave the working image, both positions, the modified flag and the list as they were.
void TestOrvMockDevice::runningUserPresetRefused()
{
    QFETCH(int, baseSlot);
    QFETCH(bool, readable);
    std::unique_ptr<DevicePreset> base = namedPreset(*m_registry, QStringLiteral("Hall"));
    QVERIFY(m_device->addPreset(base.get(), false));
    QVERIFY(run(m_device->recallPresetAt(0, 0)).finished);
    std::unique_ptr<DevicePreset> user(m_registry->createPreset(6501));
    Orv::adaptStructureToBasePreset(user.get(), base.get());
    Orv::setPresetReference(user.get(), QStringLiteral("Hall"), baseSlot);
    const QByteArray image = readable ? m_registry->binaryConverter()->toBinary(user.get()) : QByteArray("broken");

    const State before(*m_device);
    const QByteArray listed = m_device->presetList().toByteArray();
    LogCapture log;
    const MockDevice::Answer answer = m_device->executeCmd(
        command(Msg::PresetTransferMsg, {BasicHeader::EXP, BasicHeader::BLS}, position(255, true), image));
    QVERIFY(header(answer).isError());
    QCOMPARE(header(answer).errorCode(), 1u);
    QVERIFY(State(*m_device) == before);
    QCOMPARE(m_device->presetList().toByteArray(), listed);
    QCOMPARE(log.count(QStringLiteral("Cannot run the submitted user preset")), 1);
}

void TestOrvMockDevice::positionFields()
{
    // Two different images go to slot 2, told apart by the flag alone, so a misread flag would
    // return or delete the wrong one.
    const QByteArray factoryImage = m_registry->binaryConverter()->toBinary(namedPreset(*m_registry, QStringLiteral("Factory")).get());
    const QByteArray userImage = m_registry->binaryConverter()->toBinary(namedPreset(*m_registry, QStringLiteral("User")).get());
    // Upload with BLS: the field starts behind the size word.
    QVERIFY(command(Msg::PresetTransferMsg, {BasicHeader::BLS}, position(2, false), factoryImage).header()->payload().mid(4)
            == position(2, false));
    m_device->executeCmd(command(Msg::PresetTransferMsg, {BasicHeader::BLS}, position(2, false), factoryImage));
    m_device->executeCmd(command(Msg::PresetTransferMsg, {BasicHeader::BLS}, position(2, true), userImage));
    QCOMPARE(m_device->storedImage({2, false}), factoryImage);
    QCOMPARE(m_device->storedImage({2, true}), userImage);

    // Download: bit 0 of field byte 0 is the flag.
    QCOMPARE(m_device->executeCmd(command(Msg::PresetTransferMsg, {BasicHeader::REQ}, position(2, true))).second, userImage);
    QCOMPARE(m_device->executeCmd(command(Msg::PresetTransferMsg, {BasicHeader::REQ}, position(2, false))).second, factoryImage);

    // Recall: bit 1 of field byte 1; byte 0 is the option and selects nothing.
    m_device->executeCmd(command(Msg::ActivePresetMsg, {}, QByteArray::fromHex("01000200")));
    // In the field 01 00 02 00 the slot is byte 2 and the flag bit in byte 1 is clear. If byte 0
    // were taken for the flag, as in a transfer, (2, true) would become active.
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(2, false));

    // Delete: bit 0 of field byte 0.
    m_device->executeCmd(command(Msg::DeletePresetMsg, {}, position(2, true)));
    // The user preset is gone and its factory twin in the same slot stays. The working preset is
    // stored like any other, under its own position.
    QCOMPARE(m_device->storedPositions(), (QList<PresetPosition>{{2, false}, PresetPosition::workingPreset()}));
}

void TestOrvMockDevice::liveRecords()
{
    std::unique_ptr<DevicePreset> start = namedPreset(*m_registry, QStringLiteral("Live"));
    start->setOutputCount(2);
    QVERIFY(m_device->setWorkingPreset(start.get()));
    const PresetDescription &description = *m_registry->descriptionForDeviceType(0x84);
    QByteArray records = Orv::liveCmdForValue(description, outputGain(0), -7.5, false).toByteArray();
    records += Orv::liveCmdForValue(description, outputMute(1), true, false).toByteArray();
    // The last 8 bytes, a record's first half setting output 0's gain to 0,
    // are no record.
    records += Orv::liveCmdForValue(description, outputGain(0), 0.0, false).toByteArray().left(8);
    // Two whole records of 16 bytes and half of a third: 16 + 16 + 8 = 40.
    QCOMPARE(records.size(), 40);
    QVERIFY(run(sendLive(m_device.get(), records)).finished);
    std::unique_ptr<DevicePreset> working(m_registry->binaryConverter()->toPreset(m_device->storedImage(PresetPosition::workingPreset())));
    // Had the trailing half record been applied, the gain would read 0 here.
    QCOMPARE(working->value(outputGain(0)).toDouble(), -7.5);
    QVERIFY(working->value(outputMute(1)).toBool());
    QVERIFY(m_device->isModified());

    // An address the preset does not have is ignored.
    const QByteArray before = m_device->storedImage(PresetPosition::workingPreset());
    LogCapture log;
    // The preset has two outputs, so output 40 does not exist. The command is still answered as a
    // success; the device logs the address and leaves the image alone.
    QVERIFY(run(sendLive(m_device.get(), Orv::makeLiveCmd(outputGain(40), 0, false).toByteArray())).finished);
    QCOMPARE(log.count(QStringLiteral("Ignoring cmd for addr")), 1);
    QCOMPARE(m_device->storedImage(PresetPosition::workingPreset()), before);
}

void TestOrvMockDevice::eraseKeepsMetersRunning()
{
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, QStringLiteral("Gone")).get(), false));
    QVERIFY(run(m_device->eraseFlash()).finished);
    QCOMPARE(m_device->presetList().count(), 0);
    QVERIFY(m_device->storedPositions().isEmpty());
    // The working preset is gone too.
    const MockDevice::Answer answer = m_device->executeCmd(
        command(Msg::PresetTransferMsg, {BasicHeader::EXP, BasicHeader::REQ}, position(255, false)));
    // Downloading a missing preset is no error on the wire: the answer is a normal one with an
    // empty data block. It is the request that finds no preset in it and ends with
    // ProcessingError, not Rejected.
    QVERIFY(!header(answer).isError());
    QVERIFY(answer.second.isEmpty());
    QCOMPARE(run(m_device->retrieveWorkingPreset(0)).reason, BasicRequest::ProcessingError);

    // Live records and recalls on nothing are refused, unchanged.
    LogCapture log;
    // Taken after the erase, so the comparison is against an empty device.
    const State before(*m_device);
    const Orv::LiveCmd cmd = Orv::liveCmdForValue(*m_registry->descriptionForDeviceType(0x84), outputGain(0), -3.0, false);
    Outcome outcome = run(sendLive(m_device.get(), cmd.toByteArray()));
    QCOMPARE(outcome.reason, BasicRequest::Rejected);
    QCOMPARE(outcome.errorCode, quint16(1));
    // Addressed by position, since the list is empty and has no index to recall by. "Gone" had
    // this position before the erase.
    outcome = run(m_device->recallPreset(PresetPosition(0, false), 0));
    QCOMPARE(outcome.reason, BasicRequest::Rejected);
    QVERIFY(State(*m_device) == before);

    // The meters run on, unscaled.
    QSignalSpy monitoring(m_device.get(), &Device::receivedMonitoringData);
    m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, QByteArray::fromHex("0000e803" "01000000")));
    QTRY_VERIFY(monitoring.size() >= 2);
    const auto data = monitoring.last().at(1).value<MonitoringData>();
    QVERIFY(data.isValid());
    // With no working preset to give an output count, the meters still report six outputs.
    QCOMPARE(data.outputCount(), 6);
}

// A pulse carries the time-out in milliseconds at byte 2 and the monitoring period in centiseconds
// at byte 4, both little-endian: e8 03 is 1000 ms, 0a 00 is 10 cs. The pulses go straight to
// executeCmd(), so the test decides when they stop.
void TestOrvMockDevice::pulsesStartAndStopMeters()
{
    QSignalSpy monitoring(m_device.get(), &Device::receivedMonitoringData);
    LogCapture log;
    // Time-out 1000 ms, period 10 cs.
    const QByteArray pulse = QByteArray::fromHex("0000e8030a000000");
    QVERIFY(!header(m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, pulse))).isError());
    QVERIFY(m_device->isMonitoring());
    QCOMPARE(log.count(QStringLiteral("Connection, monitoring period: 10 cs, timeout: 1000 ms")), 1);
    m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, pulse));
    // A repeated pulse with the same values keeps the connection alive without a second log line.
    QCOMPARE(log.count(QStringLiteral("Connection, monitoring period:")), 1);
    QTRY_VERIFY(monitoring.size() >= 1);
    QCOMPARE(monitoring.first().at(0).value<Device *>(), m_device.get());
    QCOMPARE(monitoring.first().at(2).toInt(), 0);

    // Period 0 stops the meters; the connection stays.
    m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, QByteArray::fromHex("0000e80300000000")));
    QVERIFY(!m_device->isMonitoring());
    QVERIFY(m_device->isConnectionTimerActive());

    // Without pulses the connection times out and the meters stop.
    m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, QByteArray::fromHex("00001e0001000000")));
    QVERIFY(m_device->isMonitoring());
    // The last pulse asked for a time-out of 1e 00 = 30 ms and none follows, so the timer runs out
    // by itself while the event loop turns.
    QTRY_VERIFY(!m_device->isConnectionTimerActive());
    QVERIFY(!m_device->isMonitoring());
    QCOMPARE(log.count(QStringLiteral("Live Mode connection timed out")), 1);

    // Off line: no monitoring data.
    m_device->setOnline(false);
    m_device->executeCmd(command(Msg::ConnectionPulseMsg, {}, QByteArray::fromHex("0000e80301000000")));
    monitoring.clear();
    // The period is 1 cs, so a device on line would have several messages due within these 50 ms.
    // The spy was cleared just before, which leaves out the earlier ones.
    QTest::qWait(50);
    QCOMPARE(monitoring.size(), 0);
}

void TestOrvMockDevice::pulserKeepsDeviceConnected()
{
    auto *pulser = new ConnectionPulser(m_device.get());
    QSignalSpy monitoring(m_device.get(), &Device::receivedMonitoringData);
    pulser->setMonitoringPeriod(20);
    pulser->startPulsing(100, 400);
    QTRY_COMPARE(pulser->connectionState(), ConnectionPulser::Connected);
    QTRY_VERIFY(monitoring.size() >= 3);
    QVERIFY(m_device->isMonitoring());

    // Off line the pulses time out and the pulser stops.
    QSignalSpy states(pulser, &ConnectionPulser::connectionStateChanged);
    // The spy above is in place before the device goes off line and after the pulser has
    // connected, so its last entry belongs to the loss of the connection.
    m_device->setOnline(false);
    QTRY_COMPARE(pulser->connectionState(), ConnectionPulser::Off);
    QCOMPARE(states.last().at(1).value<ConnectionPulser::ErrorCode>(), ConnectionPulser::PulseTimedOut);
}

void TestOrvMockDevice::monitoringMessage()
{
    // The index into the level table is shared by all devices and moves on with each message.
    // Without the reset, the levels would depend on which tests ran before.
    OrvMockDevice::resetLevelIndex();
    QList<MonitoringData> messages;
    for (int i = 0; i < 6; ++i)
        messages << MonitoringData(m_device->monitoringMessage());
    const QByteArray first = messages.first().message();
    // 20 bytes of head, four input levels of 4 bytes, six output levels of 4 and six status blocks
    // of 12 (two floats, the temperature byte and three reserved): 20 + 16 + 24 + 72 = 132.
    QCOMPARE(first.size(), 132);
    QCOMPARE(first.left(20), QByteArray::fromHex("01040602" "0104" "0408" "00000000" "0000000000000000"));
    QVERIFY(messages.first().isValid());
    QVERIFY(messages.first().hasOutputStatus());
    QCOMPARE(messages.first().inputLevels(), (QVector<float>{0.25f, 0.5f, 0.45f, 0.6f}));
    QCOMPARE(messages.first().outputLevels(), (QVector<float>{0.7f, 0.9f, 1.5f, 0.6f, 0.8f, 0.4f}));

    // 1.5 with gain 1: a = 1/1.5, b = 1, c = 175.
    const tOutputStatus loud = messages.first().outputStatus(2);
    QCOMPARE(loud.peakLimiterGain, 1.0f / 1.5f);
    QCOMPARE(loud.rmsLimiterGain, 1.0f);
    QCOMPARE(loud.tempValue, quint8(175));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(loud.reserved), 3), QByteArray(3, '\0'));
    // The sixth message starts its outputs at the table's first value, 0.2.
    QCOMPARE(messages.last().outputLevels().first(), 0.2f);
    const tOutputStatus quiet = messages.last().outputStatus(0);
    QCOMPARE(quiet.peakLimiterGain, 1.0f);
    // The expected temperatures fit 100 + 50 * level: 0.2 gives 110 here, 1.5 gives 175 above, and
    // a muted output gives 100.
    QCOMPARE(quiet.tempValue, quint8(110));
}

void TestOrvMockDevice::metersFollowGainAndMute()
{
    std::unique_ptr<DevicePreset> preset = namedPreset(*m_registry, QStringLiteral("Levels"));
    preset->setOutputCount(3);
    preset->setValue(outputGain(0), -6.0);
    preset->setValue(outputMute(1), true);
    QVERIFY(m_device->setWorkingPreset(preset.get()));
    OrvMockDevice::resetLevelIndex();
    const MonitoringData data(m_device->monitoringMessage());
    const QVector<float> levels = data.outputLevels();
    // The gain is in dB and scales the amplitude: 10^(-6 / 20) is about 0.501, so 0.7 becomes
    // about 0.351. The product is formed in double and rounded to float once.
    QCOMPARE(levels.at(0), float(0.7 * std::pow(10.0, -6.0 / 20.0)));
    QCOMPARE(levels.at(1), 0.0f);
    QCOMPARE(data.outputStatus(1).tempValue, quint8(100));
    // Output 2 has neither gain nor mute and shows the table's value, as in monitoringMessage().
    QCOMPARE(levels.at(2), 1.5f);
    // The same answer again from the same image.
    OrvMockDevice::resetLevelIndex();
    // With the index reset, the message depends on the working image alone, so two calls give
    // equal bytes.
    QCOMPARE(m_device->monitoringMessage(), data.message());
}

void TestOrvMockDevice::shortPayloadsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("request");
    QTest::addColumn<bool>("blockStart");
    QTest::addColumn<QByteArray>("arguments");
    // One byte short of a 16-byte record. In liveRecords() a cut tail behind whole records is
    // ignored; without a single whole record the command is refused.
    QTest::newRow("live command shorter than a record") << int(Msg::LiveCommand) << false << false << QByteArray(15, '\x01');
    QTest::newRow("device data without its head") << int(Msg::DeviceDataMsg) << false << false << QByteArray(1, '\0');
    // Long enough for the head but not for the record, which reaches at least to offset 65, where
    // the vendor id is.
    QTest::newRow("device data record cut short") << int(Msg::DeviceDataMsg) << false << false << QByteArray(40, '\0');
    QTest::newRow("recall without a field") << int(Msg::ActivePresetMsg) << false << false << QByteArray(3, '\0');
    QTest::newRow("delete without a field") << int(Msg::DeletePresetMsg) << false << false << QByteArray(2, '\0');
    QTest::newRow("download without a field") << int(Msg::PresetTransferMsg) << true << false << QByteArray();
    QTest::newRow("upload with block start, field cut") << int(Msg::PresetTransferMsg) << false << true << QByteArray(2, '\0');
    // Four bytes hold the time-out, but the period behind it is absent.
    QTest::newRow("pulse without its period") << int(Msg::ConnectionPulseMsg) << false << false << QByteArray(4, '\0');
}

// The header is put together by hand, so the arguments reach the device exactly as short as the
// row gives them.
void TestOrvMockDevice::shortPayloadsRefused()
{
    QFETCH(int, type);
    QFETCH(bool, request);
    QFETCH(bool, blockStart);
    QFETCH(QByteArray, arguments);
    // Gives the device a factory preset in slot 0, so a recall or delete carried out despite its
    // cut field would have something to change.
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, QStringLiteral("Kept")).get(), false));
    const State before(*m_device);
    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    QList<int> flags;
    auto header = QSharedPointer<BasicHeader>::create();
    header->setMsgType(quint8(type));
    if (request)
        header->setFlag(BasicHeader::REQ);
    if (blockStart)
        header->setFlag(BasicHeader::BLS);
    header->appendPayload(arguments);
    LogCapture log;
    const MockDevice::Answer answer = m_device->executeCmd(DeviceCommand(DeviceAddress(), header, QByteArray("image")));
    // The local variable header hides the fixture's function of that name, hence the qualified
    // call.
    QVERIFY(MockFixture::header(answer).isError());
    QCOMPARE(MockFixture::header(answer).errorCode(), 1u);
    QVERIFY(answer.second.isEmpty());
    QVERIFY(State(*m_device) == before);
    QCOMPARE(changed.size(), 0);
    QVERIFY(!m_device->isMonitoring());
}

void TestOrvMockDevice::unsupportedTypesAndReordering()
{
    LogCapture log;
    for (const int type : {0, 8, 10, 11, 12}) {
        const MockDevice::Answer answer = m_device->executeCmd(command(quint8(type), {BasicHeader::EXP}, QByteArray::fromHex("07000000")));
        // A refused command of an unsupported type gets its error flag but not the usual code 1.
        // The error code is read from the payload, and 07 00 00 00 is still there, so it reads 7.
        QVERIFY(header(answer).isError());
        // The command's own payload stays.
        QCOMPARE(header(answer).errorCode(), 7u);
    }
    QCOMPARE(log.count(QStringLiteral("Unsupported cmd:")), 5);

    auto *reorder = new SimpleCommandRequest(m_device.get(), [](const AbstractDeviceCommandFactory *factory) {
        return factory->reorderPresetsCmds(QByteArray::fromHex("0100"));
    });
    reorder->send();
    const Outcome outcome = run(reorder);
    // Reordering differs from the unsupported types: the device knows the command and refuses it
    // with its own error code 1.
    QCOMPARE(outcome.reason, BasicRequest::Rejected);
    QCOMPARE(outcome.errorCode, quint16(1));
    QCOMPARE(log.count(QStringLiteral("Preset reordering not implemented.")), 1);
}

// Off line the device does not answer, so requests end with TimedOut and not with Rejected. Back
// on line, the same device serves the next request without being made anew.
void TestOrvMockDevice::offlineRequestsTimeOut()
{
    m_device->setOnline(false);
    QCOMPARE(run(m_device->retrievePresetList()).reason, BasicRequest::TimedOut);
    QCOMPARE(run(m_device->retrieveActivePresetId()).reason, BasicRequest::TimedOut);
    m_device->setOnline(true);
    QVERIFY(run(m_device->retrieveActivePresetId()).finished);
}

void TestOrvMockDevice::addPresetWithoutFreeSlot()
{
    // Every user slot taken (with images that cannot be read: listed
    // without names); slot 255 is the running preset's, never a stored one.
    LogCapture log;
    // Slots 0 to 254 are 255 positions. Storing does not read the image, so the single byte "x" is
    // accepted; running it from slot 255 would need a readable preset.
    for (int slot = 0; slot < 255; ++slot)
        m_device->executeCmd(command(Msg::PresetTransferMsg, {}, position(quint8(slot), true), QByteArray("x")));
    QCOMPARE(m_device->presetList().count(), 255);
    QCOMPARE(m_device->presetList().nameAt(254), QString());
    const std::unique_ptr<DevicePreset> preset = namedPreset(*m_registry, QStringLiteral("NoRoom"));
    // addPreset() reports the lack of a slot by returning false, and it must not fall back to 255.
    QVERIFY(!m_device->addPreset(preset.get(), true));
    QCOMPARE(m_device->presetList().count(), 255);
    QVERIFY(!m_device->storedPositions().contains(PresetPosition(255, true)));
    // Factory slots are still free.
    QVERIFY(m_device->addPreset(preset.get(), false));
    // Factory slots are counted apart from the full user range, so the same preset goes to (0,
    // false).
    QCOMPARE(m_device->storedImage({0, false}), m_registry->binaryConverter()->toBinary(preset.get()));
}

// Runs the tests on a QCoreApplication: the requests, timers and QTRY checks need an event loop
// but no display. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestOrvMockDevice)
#include "tst_orvmockdevice.moc"
