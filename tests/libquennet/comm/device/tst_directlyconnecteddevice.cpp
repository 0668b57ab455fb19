// The device data and preset requests and the device operations, answered
// by hand through a recording communicator: the answers' edge cases, the
// active-preset tracking and the slot reservation. The same requests over a
// real line are in tests/communication.

#include "activepresetidrequest.h"
#include "binaryconverter.h"
#include "builtinresources.h"
#include "devicepreset.h"
#include "directlyconnecteddevice.h"
#include "logcapture.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemodels.h"
#include "renamepresetrequest.h"
#include "requestdoubles.h"
#include "retrievedevicedatarequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "trivialpresetpreprocessor.h"
#include "v2devicecommandfactory.h"
#include "zevexception.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Id of the device under test. The tests use 0x1234 for some other device on the line.
constexpr quint32 uid = 0x0BADC0DE;
const DeviceAddress lineAddress(SerialPortInfo(QStringLiteral("/dev/ttyTEST0")));

// Builds one record of a preset list: slot in byte 0, user flag in byte 1, name from byte 3, zeros
// elsewhere. The name overwrites as many bytes as it has, so the record keeps its size as long as
// the name fits behind byte 3.
QByteArray entry(quint8 slot, bool flag, const QByteArray &name)
{
    QByteArray bytes(tPresetListEntry::size, '\0');
    bytes[0] = char(slot);
    bytes[1] = char(flag ? 1 : 0);
    bytes.replace(3, name.size(), name);
    return bytes;
}

// The 68-byte record behind the two leading bytes of a V2 answer.
QByteArray recordAnswer(const QByteArray &name, const QByteArray &extension = QByteArray())
{
    QByteArray record(tDeviceData::size, '\0');
    record[0] = char(0x84);
    // The name is cut to the field and replaces just as many bytes, so the record keeps its
    // length. Byte 33 of the record is byte 35 of the whole answer, where deviceDataAnswers()
    // looks for the name.
    record.replace(33, qMin(name.size(), tDeviceData::nameSize), name.left(tDeviceData::nameSize));
    return QByteArray(2, '\0') + record + extension;
}

// Makes every upload fail while its presets are being prepared, before a command exists.
class ThrowingPreprocessor : public AbstractPresetPreprocessor
{
public:
    QList<DevicePreset *> process(const DevicePreset &, const DeviceData &) const override
    {
        throw PresetIncompatible(QStringLiteral("no such component"));
    }
};

// Records how a request ends. Spies see only signals emitted after their creation, so a Watch has
// to be set up before the request can end; the tests create it right after the call that returns
// the request.
struct Watch
{
    explicit Watch(BasicRequest *request)
        : finished(request, &BasicRequest::finished)
        , failed(request, &BasicRequest::failed)
        , progressed(request, &BasicRequest::progressed)
    {
    }
    // Counts both outcomes, so a request that ends twice, or both ways, shows up as 2.
    int ends() const { return finished.size() + failed.size(); }
    // Gives the first failure's reason, or -1 as long as the request has not failed.
    int reason() const { return failed.isEmpty() ? -1 : int(failed.first().first().value<BasicRequest::FailureReason>()); }

    QSignalSpy finished;
    QSignalSpy failed;
    QSignalSpy progressed;
};

} // namespace

// Most tests start an operation on m_device, attach a Watch, let pending events carry the command
// to the RecordingCommunicator and then answer it by hand. The answer is handled within the
// emitting call, so results can be checked at once, whereas follow-up commands appear in the queue
// only after events have run again.
class TestDirectlyConnectedDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceDataAnswers_data();
    void deviceDataAnswers();
    void presetListAnswers_data();
    void presetListAnswers();
    void activePresetAnswers_data();
    void activePresetAnswers();
    void presetDownloadConverts();
    void undecodablePresetFails();
    void uploadSendsOnePerFactoryWithProgress();
    void uploadFailsAfterSendWhenMembersCannotBeBuilt();
    void renameDownloadsThenUploads();
    void renameToRefusedNameFails();
    void recallOutsideTheListRecallsWorkingPreset_data();
    void recallOutsideTheListRecallsWorkingPreset();
    void newPresetsReserveFreeSlots();
    void noFreeSlotFailsAfterSend_data();
    void noFreeSlotFailsAfterSend();
    void recallNoticesAndMonitoring();
    void markDirtyOnce();
    void overwriteOfActiveCleanPositionMarksDirty();
    void onlineAndAddressChanges();
    void severalComponentsReadDeviceDataAfterInit();
    void deviceDataSubmissionIsFollowedByRefresh();

private:
    // Answers the last queued command.
    void answerLast(const QByteArray &payload = QByteArray(), const QByteArray &blockData = QByteArray(),
                    std::initializer_list<int> flags = {})
    {
        // Lets a request sent just before put its command in the queue. A failing QVERIFY below
        // leaves only this helper; the calling test goes on.
        QCoreApplication::processEvents();
        QVERIFY(!m_communicator->queued.isEmpty());
        m_communicator->answer(m_communicator->queued.last(), flags, payload, blockData);
    }
    // Gives the device a known preset list. The four zero bytes are the head of the answer, which
    // names slot 0 as the active one.
    void fillList(const QByteArray &entries)
    {
        m_device->retrievePresetList();
        answerLast(QByteArray(), QByteArray(4, '\0') + entries);
        QCOMPARE(m_device->presetList().count(), entries.size() / tPresetListEntry::size);
    }
    // Runs pending events first, so follow-up commands are included. Answered commands stay in the
    // queue, so the result may be one that has already been answered; an empty queue gives a
    // default DeviceCommand.
    DeviceCommand lastCommand()
    {
        QCoreApplication::processEvents();
        return m_communicator->queued.isEmpty() ? DeviceCommand() : m_communicator->queued.last();
    }
    // The caller owns the preset, which therefore has to live as long as the test uses it.
    std::unique_ptr<DevicePreset> orvPreset(const QString &name)
    {
        std::unique_ptr<DevicePreset> preset(m_registry->createPreset(Orv::AmplifierPresetType));
        preset->setName(name);
        return preset;
    }

    // Shared by all tests, while communicator and device are made anew for each one. The device
    // uses the registry's converter and preprocessor, so the registry is declared first and
    // destroyed last.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<RecordingCommunicator> m_communicator;
    std::unique_ptr<DirectlyConnectedDevice> m_device;
};

void TestDirectlyConnectedDevice::initTestCase()
{
    // Has to come before the registry, which is given Qt resource paths, those starting with ":/".
    initBuiltinDescriptions();
    m_registry = std::make_unique<ORVDeviceConfigRepo>(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                                       QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                                       QStringLiteral(":/vmconfig"));
}

void TestDirectlyConnectedDevice::init()
{
    m_communicator = std::make_unique<RecordingCommunicator>();
    m_device = std::make_unique<DirectlyConnectedDevice>(m_communicator.get(), lineAddress, uid, 1);
    DeviceData data;
    // Drops the two leading bytes of the answer, since DeviceData takes the bare record. The name
    // "Stage left" turns up again in a log text checked by recallNoticesAndMonitoring().
    data.append(recordAnswer("Stage left").mid(2, tDeviceData::size));
    // With a component count of 1 this queues nothing, so a test starts with an empty queue;
    // severalComponentsReadDeviceDataAfterInit() shows what a higher count does.
    m_device->init(data, m_registry->binaryConverter(), m_registry->presetPreprocessor(0x84), 1, QByteArray());
}

void TestDirectlyConnectedDevice::cleanup()
{
    // The device was given a plain pointer to the communicator, so it has to go first.
    m_device.reset();
    m_communicator.reset();
    // Requests that ended delete themselves on the next pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDirectlyConnectedDevice::deviceDataAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<quint32>("answerUid");
    QTest::addColumn<QString>("warning"); // empty: finishes

    const QByteArray name31(31, 'n');
    // Two leading bytes and the 68-byte record: the shortest answer that is accepted. The next row
    // is one byte less.
    QTest::newRow("exactly 70 bytes") << recordAnswer("A") << uid << QString();
    QTest::newRow("69 bytes") << recordAnswer("A").left(69) << uid << "Size of received data is too small: 69";
    // The longest name that is accepted; one more character makes the whole record invalid.
    QTest::newRow("31-character name") << recordAnswer(name31) << uid << QString();
    QTest::newRow("32-character name") << recordAnswer(name31 + 'x') << uid << "Received invalid data.";
    // The log shows the id 0x0BADC0DE in lower case and without its leading zero.
    QTest::newRow("another device answers") << recordAnswer("A") << quint32(0x1234)
                                            << "The request sent to 0xbadc0de was answered by 0x1234 . Is there an IP conflict?";
}

void TestDirectlyConnectedDevice::deviceDataAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(quint32, answerUid);
    QFETCH(QString, warning);

    LogCapture log;
    RetrieveDeviceDataRequest *request = m_device->refreshDeviceData();
    Watch watch(request);
    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    const DeviceCommand command = lastCommand();
    // The answer is put together here rather than by answer(), because one row needs a foreign
    // unique id. It starts from a copy of the command's header bytes, so the command itself stays
    // as it was sent.
    auto header = QSharedPointer<BasicHeader>::create(command.header()->bytes());
    header->truncatePayload();
    header->clearFlags();
    header->setFlag(BasicHeader::RES);
    header->setUniqueId(answerUid);
    emit m_communicator->receivedResponse(command, header, answer);

    QCOMPARE(watch.ends(), 1);
    if (warning.isEmpty()) {
        QCOMPARE(watch.finished.size(), 1);
        QCOMPARE(changed.size(), 1);
        // The name starts at 2 + 33 = 35. Reading it as a C string stops at the first zero byte
        // and so drops the filling of the field.
        QCOMPARE(m_device->deviceData().name(), QString::fromLatin1(answer.mid(35).constData()));
        // Everything behind the 70 bytes is the extension, which is empty in these rows.
        QCOMPARE(m_device->deviceDataExtension(), answer.mid(70));
    } else {
        // A refused answer must leave the known device data alone, so there is no change signal
        // either.
        QCOMPARE(watch.reason(), int(BasicRequest::ProcessingError));
        QCOMPARE(log.count(warning), 1);
        QCOMPARE(changed.size(), 0);
    }
}

void TestDirectlyConnectedDevice::presetListAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("activeSlot");

    const QByteArray two = entry(0, false, "Base") + entry(3, true, "User");
    // The third byte of the head is the active slot; 255 stands for none and is reported as -1.
    QTest::newRow("no active slot (255)") << QByteArray::fromHex("0000ff00") + two << 2 << -1;
    QTest::newRow("active slot 3") << QByteArray::fromHex("00000300") + two << 2 << 3;
    // Only whole entries count: the five bytes behind the second entry are too few for a third.
    QTest::newRow("remainder of 5 bytes ignored") << QByteArray::fromHex("00000000") + two + "12345" << 2 << 0;
    // An answer without a complete head is not a failure. The request finishes and the list is
    // empty, with no active slot.
    QTest::newRow("shorter than the head") << QByteArray::fromHex("0000") << 0 << -1;
    QTest::newRow("empty") << QByteArray() << 0 << -1;
}

void TestDirectlyConnectedDevice::presetListAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, entries);
    QFETCH(int, activeSlot);

    QSignalSpy listed(m_device.get(), &Device::retrievedPresetList);
    RetrievePresetListRequest *request = m_device->retrievePresetList();
    Watch watch(request);
    answerLast(QByteArray(), answer);
    QCOMPARE(watch.finished.size(), 1);
    QCOMPARE(listed.size(), 1);
    const DevicePresetList list = m_device->presetList();
    // An empty list counts as filled too: it has been read, there was just nothing in it.
    QVERIFY(list.isFilled());
    QCOMPARE(list.count(), entries);
    QCOMPARE(list.activeSlot(), activeSlot);
    if (entries == 2) {
        QCOMPARE(list.names(), (QStringList{QStringLiteral("Base"), QStringLiteral("User")}));
        QCOMPARE(list.positionAt(1), PresetPosition(3, true));
    }
}

void TestDirectlyConnectedDevice::activePresetAnswers_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<PresetPosition>("active");
    QTest::addColumn<PresetPosition>("second");
    QTest::addColumn<bool>("dirty");

    // Byte 1 holds the flags, byte 2 the active slot and byte 3 the second slot. Among the flags,
    // 0x02 marks a user preset and 0x01 a changed one, so 0x07 with slot 5 gives position (5,
    // true) and dirty.
    QTest::newRow("flags 0x07") << QByteArray::fromHex("00070509") << true << PresetPosition(5, true)
                                << PresetPosition(9, false) << true;
    // Byte 3 still holds 9, but without the flags it is not used, and the second position equals
    // the active one.
    QTest::newRow("no second position") << QByteArray::fromHex("00000209") << true << PresetPosition(2, false)
                                        << PresetPosition(2, false) << false;
    QTest::newRow("3 bytes") << QByteArray::fromHex("000705") << false << PresetPosition() << PresetPosition()
                             << false;
}

void TestDirectlyConnectedDevice::activePresetAnswers()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(PresetPosition, active);
    QFETCH(PresetPosition, second);
    QFETCH(bool, dirty);

    LogCapture log;
    ActivePresetIdRequest *request = m_device->retrieveActivePresetId();
    Watch watch(request);
    // The results are read after the request has finished, so it must still exist then.
    // processEvents() does not carry out deferred deletions here; cleanup() does that explicitly.
    QPointer<ActivePresetIdRequest> alive(request);
    answerLast(payload);
    QCOMPARE(lastCommand().header()->component(), quint8(0));
    if (!ok) {
        QCOMPARE(watch.reason(), int(BasicRequest::ProcessingError));
        QCOMPARE(log.count(QStringLiteral("Size of received msg too small 3")), 1);
        // A failed request has no positions to compare.
        return;
    }
    QCOMPARE(watch.finished.size(), 1);
    QVERIFY(alive);
    QCOMPARE(request->activePosition(), active);
    QCOMPARE(request->secondPosition(), second);
    QCOMPARE(request->isDirty(), dirty);
}

void TestDirectlyConnectedDevice::presetDownloadConverts()
{
    const std::unique_ptr<DevicePreset> sent = orvPreset(QStringLiteral("Downloaded"));
    // Made by the same converter that the device was given, so the download has to restore the
    // preset from it.
    const QByteArray image = m_registry->binaryConverter()->toBinary(*sent);
    RetrievePresetRequest *request = m_device->retrievePreset(PresetPosition(4, true), 254);
    Watch watch(request);
    const DeviceCommand command = lastCommand();
    // In a download the first byte is the user flag and the third the slot: (4, true) becomes 01
    // 00 04 00. A recall lays out its position differently.
    QCOMPARE(command.header()->payload(), QByteArray::fromHex("01000400"));
    QCOMPARE(command.header()->component(), quint8(254));
    DevicePreset *received = nullptr;
    // Takes the preset over while the finished signal is being handled. Detached from its parent,
    // it is not deleted along with it and can go to the unique_ptr below.
    connect(request, &BasicRequest::finished, this, [&] {
        received = request->preset();
        received->setParent(nullptr);
    });
    answerLast(QByteArray(), image);
    QCOMPARE(watch.finished.size(), 1);
    QVERIFY(received);
    std::unique_ptr<DevicePreset> owned(received);
    QCOMPARE(owned->name(), QStringLiteral("Downloaded"));
    QCOMPARE(owned->presetTypeId(), int(Orv::AmplifierPresetType));
}

void TestDirectlyConnectedDevice::undecodablePresetFails()
{
    LogCapture log;
    RetrievePresetRequest *request = m_device->retrieveWorkingPreset(0);
    Watch watch(request);
    // A hundred equal bytes are no preset image, so the converter refuses them and the request
    // fails although the transfer itself went well.
    answerLast(QByteArray(), QByteArray(100, '\x5A'));
    QCOMPARE(watch.reason(), int(BasicRequest::ProcessingError));
    QCOMPARE(log.count(QStringLiteral("Failed to import the received preset:")), 1);
}

void TestDirectlyConnectedDevice::uploadSendsOnePerFactoryWithProgress()
{
    // Two generations on one device: one upload each, both to component 0.
    struct ConvertingDevice : FactoryDevice
    {
        using FactoryDevice::FactoryDevice;
        using Device::setBinaryConverter;
        using Device::setPresetPreprocessor;
    };
    // The using declarations above make the two setters callable from this test.
    ConvertingDevice converting(m_communicator.get());
    converting.addFactory(std::make_unique<V2DeviceCommandFactory>(lineAddress, 1, 10));
    converting.addFactory(std::make_unique<V2DeviceCommandFactory>(lineAddress, 1, 20));
    converting.setBinaryConverter(m_registry->binaryConverter());
    converting.setPresetPreprocessor(m_registry->presetPreprocessor(0x84));

    const std::unique_ptr<DevicePreset> preset = orvPreset(QStringLiteral("Up"));
    // A request created directly has to be sent by hand, while the device methods in the other
    // tests return requests already under way. The Watch is attached in between, so it misses
    // nothing.
    auto *request = new SubmitPresetRequest(&converting, preset.get(), PresetPosition(3, true));
    Watch watch(request);
    request->send();
    QCoreApplication::processEvents();
    QCOMPARE(m_communicator->queued.size(), 2);
    const QByteArray image = m_registry->binaryConverter()->toBinary(*preset);
    for (const DeviceCommand &command : qAsConst(m_communicator->queued)) {
        QCOMPARE(command.header()->component(), quint8(0));
        QCOMPARE(command.payload(), image);
        // The position follows behind four other bytes: user flag 1, then slot 3 in the third
        // place.
        QCOMPARE(command.header()->payload().mid(4), QByteArray::fromHex("01000300"));
    }
    // Progress of a single command is passed on as it is, not averaged over both uploads: the
    // first one alone takes the request to 1.0.
    emit m_communicator->cmdProgressed(m_communicator->queued.at(0), 0.0);
    emit m_communicator->cmdProgressed(m_communicator->queued.at(0), 1.0);
    m_communicator->answer(m_communicator->queued.at(0));
    // One upload is still open, so the request must not have ended; only the last answer finishes
    // it.
    QCOMPARE(watch.ends(), 0);
    m_communicator->answer(m_communicator->queued.at(1));
    QCOMPARE(watch.finished.size(), 1);
    QCOMPARE(watch.progressed.size(), 2);
    QCOMPARE(watch.progressed.at(0).first().toDouble(), 0.0);
    QCOMPARE(watch.progressed.at(1).first().toDouble(), 1.0);
}

void TestDirectlyConnectedDevice::uploadFailsAfterSendWhenMembersCannotBeBuilt()
{
    ThrowingPreprocessor throwing;
    DeviceData data = m_device->deviceData();
    // Initialises the device a second time, only to swap in the throwing preprocessor.
    m_device->init(data, m_registry->binaryConverter(), &throwing, 1, QByteArray());
    LogCapture log;
    const std::unique_ptr<DevicePreset> preset = orvPreset(QStringLiteral("Up"));
    SubmitPresetRequest *request = m_device->overwritePreset(preset.get(), PresetPosition(1, false));
    Watch watch(request);
    // The cause is logged during the call, but the failed signal comes later from the event loop.
    // That leaves the caller time to connect to the request it has just been handed.
    QCOMPARE(watch.ends(), 0);
    QCOMPARE(log.count(QStringLiteral("no such component")), 1);
    QTRY_COMPARE(watch.reason(), int(BasicRequest::ProcessingError));
    QCoreApplication::processEvents();
    // Nothing may reach the device when the presets for the upload could not be built.
    QVERIFY(m_communicator->queued.isEmpty());
}

void TestDirectlyConnectedDevice::renameDownloadsThenUploads()
{
    fillList(entry(0, false, "Base") + entry(2, true, "Old"));
    const std::unique_ptr<DevicePreset> stored = orvPreset(QStringLiteral("Old"));
    // Index 1 is a place in the list, not a slot: it stands for the user preset in slot 2, as the
    // payload below shows.
    RenamePresetRequest *request = m_device->renamePreset(1, QStringLiteral("New name"));
    Watch watch(request);
    const DeviceCommand retrieve = lastCommand();
    // Message type 6 fetches a preset. The rename needs the whole preset, since the name is part
    // of the image.
    QCOMPARE(retrieve.header()->msgType(), 6);
    QCOMPARE(retrieve.header()->component(), quint8(254));
    QCOMPARE(retrieve.header()->payload(), QByteArray::fromHex("01000200"));
    // This answer sets off the second half: the downloaded preset gets its new name and is
    // uploaded to the same place.
    answerLast(QByteArray(), m_registry->binaryConverter()->toBinary(*stored));
    const DeviceCommand upload = lastCommand();
    // Answered commands stay in the queue, so this makes sure that a new one has been added.
    QVERIFY(!(upload == retrieve));
    QCOMPARE(upload.header()->component(), quint8(0));
    QVERIFY(upload.header()->hasBlockFlag());
    // Decodes the uploaded image, which proves that the name was changed in the preset itself.
    const std::unique_ptr<DevicePreset> renamed = m_registry->binaryConverter()->toPreset(upload.payload());
    QCOMPARE(renamed->name(), QStringLiteral("New name"));
    QCOMPARE(watch.ends(), 0);
    answerLast();
    QCOMPARE(watch.finished.size(), 1);
    // The list read from fillList(), the download and the upload. Reading the list again is queued
    // only when events run, which happens in the next lastCommand().
    QCOMPARE(m_communicator->queued.size(), 3);
    // The list is read again.
    QCOMPARE(lastCommand().header()->msgType(), 3);
}

void TestDirectlyConnectedDevice::renameToRefusedNameFails()
{
    fillList(entry(2, true, "Old"));
    LogCapture log;
    RenamePresetRequest *request = m_device->renamePreset(0, QStringLiteral("bad/name"));
    Watch watch(request);
    // The name is tried on the downloaded preset, so the refusal shows only after this answer.
    answerLast(QByteArray(), m_registry->binaryConverter()->toBinary(*orvPreset(QStringLiteral("Old"))));
    QCOMPARE(watch.reason(), int(BasicRequest::ProcessingError));
    // Just the list read and the download: no upload follows, and the stored preset stays as it
    // was.
    QCOMPARE(m_communicator->queued.size(), 2);
    QCOMPARE(log.count(QStringLiteral("Cannot rename the preset to bad/name")), 1);
}

void TestDirectlyConnectedDevice::recallOutsideTheListRecallsWorkingPreset_data()
{
    QTest::addColumn<bool>("readList");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("payload");

    // Slot 255 without the user flag is the working preset. It stands in for any index that has no
    // entry: -1 and 2 lie directly on either side of the valid range 0 to 1.
    QTest::newRow("index -1") << true << -1 << QByteArray::fromHex("0000ff00");
    QTest::newRow("index = count") << true << 2 << QByteArray::fromHex("0000ff00");
    // Index 0 would be valid, but as long as no list has been read it has no position.
    QTest::newRow("list not read") << false << 0 << QByteArray::fromHex("0000ff00");
    // Index 1 is slot 4 with the user flag, which a recall writes as 0x02 in byte 1, followed by
    // the slot.
    QTest::newRow("user preset at 1") << true << 1 << QByteArray::fromHex("00020400");
}

void TestDirectlyConnectedDevice::recallOutsideTheListRecallsWorkingPreset()
{
    QFETCH(bool, readList);
    QFETCH(int, index);
    QFETCH(QByteArray, payload);

    if (readList)
        fillList(entry(0, false, "Base") + entry(4, true, "User"));
    SimpleCommandRequest *request = m_device->recallPresetAt(index, 0);
    QCOMPARE(request->timeout(), 2000);
    Watch watch(request);
    const DeviceCommand recall = lastCommand();
    QCOMPARE(recall.header()->msgType(), 4);
    QCOMPARE(recall.header()->component(), quint8(255));
    QCOMPARE(recall.header()->payload(), payload);
    // Once recalled, the active preset is asked for.
    QSignalSpy active(m_device.get(), &Device::activePresetPositionChanged);
    answerLast();
    QCOMPARE(watch.finished.size(), 1);
    // The recall and the query for the active preset share message type 4, so the check for a
    // request below is needed to recognise the query.
    QCOMPARE(lastCommand().header()->msgType(), 4);
    QVERIFY(lastCommand().header()->isRequest());
    answerLast(QByteArray::fromHex("00020400"));
    QCOMPARE(active.size(), 1);
    // The device reports slot 4 with the user flag. The signal carries the index in the list,
    // which is 1, or -1 if no list is there to look the position up in.
    QCOMPARE(active.first().at(0).toInt(), readList ? 1 : -1);
}

void TestDirectlyConnectedDevice::newPresetsReserveFreeSlots()
{
    // User slots 0 and 1 are taken. The base preset in slot 2 does not block user slot 2, because
    // each flag has its own slots.
    fillList(entry(0, true, "A") + entry(1, true, "B") + entry(2, false, "C"));
    const std::unique_ptr<DevicePreset> preset = orvPreset(QStringLiteral("New"));
    SubmitPresetRequest *first = m_device->submitNewPreset(preset.get(), true);
    const DeviceCommand firstUpload = lastCommand();
    SubmitPresetRequest *second = m_device->submitNewPreset(preset.get(), true);
    const DeviceCommand secondUpload = lastCommand();
    QCOMPARE(first->position(), PresetPosition(2, true));
    // Slot 2 is not in the list yet but reserved by the first upload, so the second one moves on
    // to 3.
    QCOMPARE(second->position(), PresetPosition(3, true));
    QCOMPARE(firstUpload.header()->payload().mid(4), QByteArray::fromHex("01000200"));
    QCOMPARE(secondUpload.header()->payload().mid(4), QByteArray::fromHex("01000300"));
    QCOMPARE(m_device->scheduledPositions().size(), 2);

    // The first upload fails, the second goes through; each reads the list.
    emit m_communicator->cmdTimedOut(firstUpload);
    m_communicator->answer(secondUpload);
    QCoreApplication::processEvents();
    QList<DeviceCommand> listReads;
    for (const DeviceCommand &command : qAsConst(m_communicator->queued)) {
        if (command.header()->msgType() == 3)
            listReads << command;
    }
    // One from fillList() and one for each upload that ended, whether it timed out or was
    // answered.
    QCOMPARE(listReads.size(), 3);
    // The end of an upload does not release its slot; only the list read after it does. Otherwise
    // the slot could be given away again before the list shows the new preset.
    QCOMPARE(m_device->scheduledPositions().size(), 2);
    // The device's list after both uploads: user slot 3 is now taken, while slot 2 never received
    // its preset.
    const QByteArray listed = QByteArray(4, '\0') + entry(0, true, "A") + entry(1, true, "B")
                              + entry(2, false, "C") + entry(3, true, "New");
    // Entry 0 is the list read that fillList() has already answered.
    m_communicator->answer(listReads.at(1), {}, QByteArray(), listed);
    m_communicator->answer(listReads.at(2), {}, QByteArray(), listed);
    QVERIFY(m_device->scheduledPositions().isEmpty());

    // Slot 2 is free again; the working position is never chosen.
    SubmitPresetRequest *third = m_device->submitNewPreset(preset.get(), true);
    QCOMPARE(third->position(), PresetPosition(2, true));
}

// Slot 255 is the working preset's with either flag (with the user flag, the
// user preset the device runs): 255 listed presets of a flag leave none free.
void TestDirectlyConnectedDevice::noFreeSlotFailsAfterSend_data()
{
    QTest::addColumn<bool>("flag");
    QTest::newRow("base presets") << false;
    QTest::newRow("user presets") << true;
}

void TestDirectlyConnectedDevice::noFreeSlotFailsAfterSend()
{
    QFETCH(bool, flag);
    QByteArray entries;
    // Fills slots 0 to 254 and leaves out 255, which must not be offered as free.
    for (int slot = 0; slot < 255; ++slot)
        entries += entry(quint8(slot), flag, "x");
    fillList(entries);
    LogCapture log;
    const std::unique_ptr<DevicePreset> preset = orvPreset(QStringLiteral("New"));
    // The list read is still in the queue, so the later check compares with this count rather than
    // with zero.
    const int queued = m_communicator->queued.size();
    SubmitPresetRequest *request = m_device->submitNewPreset(preset.get(), flag);
    Watch watch(request);
    // As with presets that cannot be built, the failure is reported only after the caller has the
    // request.
    QCOMPARE(watch.ends(), 0);
    QTRY_COMPARE(watch.reason(), int(BasicRequest::ProcessingError));
    QCOMPARE(log.count(QStringLiteral("No free preset slot left")), 1);
    QCoreApplication::processEvents();
    QCOMPARE(m_communicator->queued.size(), queued);
    // The other flag still has every slot.
    SubmitPresetRequest *other = m_device->submitNewPreset(preset.get(), !flag);
    QCOMPARE(other->position(), PresetPosition(0, !flag));
}

void TestDirectlyConnectedDevice::recallNoticesAndMonitoring()
{
    fillList(entry(0, false, "Base") + entry(4, true, "User"));
    QSignalSpy active(m_device.get(), &Device::activePresetPositionChanged);
    QSignalSpy monitoring(m_device.get(), &Device::receivedMonitoringData);
    LogCapture log;
    // Sends a message that answers no command, as a device does on its own account. The sender's
    // id is a parameter, because notices from other devices arrive on the same line.
    const auto notice = [&](quint8 type, const QByteArray &payload, quint32 from, quint8 component = 0) {
        BasicHeader header;
        header.setMsgType(type);
        header.setUniqueId(from);
        header.setComponent(component);
        header.appendPayload(payload);
        emit m_communicator->receivedNonResponse(header);
    };
    // User flag and slot 4: the second list entry, unchanged, hence index 1 and not dirty.
    notice(4, QByteArray::fromHex("00020400"), uid);
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.last(), (QVariantList{1, false}));
    // The same state once more must not raise the signal again.
    notice(4, QByteArray::fromHex("00020400"), uid);
    QCOMPARE(active.size(), 1);
    // Flags 0x03 add the dirty mark to the same position, and that alone is a change worth a
    // signal.
    notice(4, QByteArray::fromHex("00030400"), uid);
    QCOMPARE(active.size(), 2);
    QCOMPARE(active.last(), (QVariantList{1, true}));
    // Another device's recall must not move this device's active preset.
    notice(4, QByteArray::fromHex("00000000"), 0x1234);
    QCOMPARE(active.size(), 2);
    // One byte short: the notice is logged and the active preset stays as it was.
    notice(4, QByteArray::fromHex("000000"), uid);
    QCOMPARE(active.size(), 2);
    QCOMPARE(log.count(QStringLiteral("Received presetRecall notification too small 3")), 1);

    // Format 1, one input, two outputs and no options, followed by 4 bytes for each of the three
    // levels.
    const QByteArray levels = QByteArray::fromHex("01010200") + QByteArray(12, '\0');
    notice(10, levels, uid, 2);
    notice(10, levels, 0x1234);
    // Only the device's own message got through; the component it came from is the third argument
    // of the signal.
    QCOMPARE(monitoring.size(), 1);
    QCOMPARE(monitoring.first().at(2).toInt(), 2);
    QCOMPARE(monitoring.first().at(1).value<MonitoringData>().outputLevels().size(), 2);
    // The same message with format byte 0 is invalid. It is logged under the device's name and not
    // passed on.
    notice(10, QByteArray::fromHex("00010200") + QByteArray(12, '\0'), uid);
    QCOMPARE(monitoring.size(), 1);
    QCOMPARE(log.count(QStringLiteral("Received invalid MonitoringData from Stage left")), 1);
    notice(7, QByteArray(), uid);
    QCOMPARE(log.count(QStringLiteral("Ignoring unsupported non-response: 7")), 1);
}

void TestDirectlyConnectedDevice::markDirtyOnce()
{
    QSignalSpy active(m_device.get(), &Device::activePresetPositionChanged);
    // No list has been read, so the index is -1. Marking works all the same, and the second call
    // changes nothing and stays silent.
    m_device->markActivePresetDirty();
    m_device->markActivePresetDirty();
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.first(), (QVariantList{-1, true}));
}

void TestDirectlyConnectedDevice::overwriteOfActiveCleanPositionMarksDirty()
{
    fillList(entry(0, false, "Base") + entry(4, true, "User"));
    // Unlike fillList(), this also asks for the active preset, once the list has been answered.
    // The two answers below must therefore come in this order; the second makes user slot 4 active
    // and clean.
    m_device->refreshPresetList();
    answerLast(QByteArray(), QByteArray(4, '\0') + entry(0, false, "Base") + entry(4, true, "User"));
    answerLast(QByteArray::fromHex("00020400"));
    QCOMPARE(m_device->activePresetIndex(), 1);
    QVERIFY(!m_device->isActivePresetDirty());

    const std::unique_ptr<DevicePreset> preset = orvPreset(QStringLiteral("Other"));
    // Index 0 is not the active preset, so overwriting it has no effect on the dirty mark.
    m_device->overwritePresetAt(0, preset.get());
    answerLast();
    QVERIFY(!m_device->isActivePresetDirty());
    QSignalSpy active(m_device.get(), &Device::activePresetPositionChanged);
    // This is the stored copy of the active preset. Once it is replaced, what the device runs no
    // longer matches it, so the active preset becomes dirty while its index stays 1.
    m_device->overwritePreset(preset.get(), PresetPosition(4, true));
    answerLast();
    QVERIFY(m_device->isActivePresetDirty());
    QCOMPARE(active.size(), 1);
    QCOMPARE(active.first(), (QVariantList{1, true}));

    // The working preset: a longer request time-out, dirty once uploaded.
    SubmitPresetRequest *working = m_device->submitWorkingPreset(preset.get(), false);
    QCOMPARE(working->timeout(), 2000);
    QCOMPARE(working->position(), PresetPosition::workingPreset());
}

void TestDirectlyConnectedDevice::onlineAndAddressChanges()
{
    QSignalSpy online(m_device.get(), &Device::onlineStateChanged);
    QSignalSpy changed(m_device.get(), &Device::deviceDataChanged);
    // The device is online from the start, so this is no change and gives no signal.
    m_device->setOnline(true);
    QCOMPARE(online.size(), 0);
    m_device->setOnline(false);
    QCOMPARE(online.size(), 1);
    QVERIFY(!m_device->isOnline());

    // Same address and same protocol version: nothing to report.
    m_device->updateAddress(lineAddress, 1);
    QCOMPARE(changed.size(), 0);
    const DeviceAddress other(SerialPortInfo(QStringLiteral("/dev/ttyTEST1")));
    // Address and version change together but give a single signal. The command factory has to
    // follow, or commands would still go to the old address.
    m_device->updateAddress(other, 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_device->protocolVersion(), 0);
    QCOMPARE(m_device->commandFactory()->deviceAddress(), other);
    QCOMPARE(m_device->address(), other);

    // Another communicator: only its messages count now.
    RecordingCommunicator second;
    m_device->setCommunicator(&second);
    QSignalSpy monitoring(m_device.get(), &Device::receivedMonitoringData);
    BasicHeader header;
    header.setMsgType(10);
    header.setUniqueId(uid);
    // A head that announces nothing is the shortest valid monitoring message, which is enough to
    // see who is listened to.
    header.appendPayload(QByteArray::fromHex("01000000"));
    emit m_communicator->receivedNonResponse(header);
    QCOMPARE(monitoring.size(), 0);
    emit second.receivedNonResponse(header);
    QCOMPARE(monitoring.size(), 1);
}

void TestDirectlyConnectedDevice::severalComponentsReadDeviceDataAfterInit()
{
    DirectlyConnectedDevice device(m_communicator.get(), lineAddress, uid, 1);
    // The preprocessor may be null here, as no preset is uploaded in this test.
    device.init(m_device->deviceData(), m_registry->binaryConverter(), nullptr, 3, QByteArray());
    QCoreApplication::processEvents();
    // With several components init() itself asks each one for its data, in order from component 0.
    QCOMPARE(m_communicator->queued.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_communicator->queued.at(i).header()->msgType(), 2);
        QCOMPARE(m_communicator->queued.at(i).header()->component(), quint8(i));
    }
    QSignalSpy changed(&device, &Device::deviceDataChanged);
    for (int i = 0; i < 3; ++i)
        m_communicator->answer(m_communicator->queued.at(i), {}, QByteArray(),
                               recordAnswer("Part " + QByteArray::number(i), i == 0 ? QByteArray("\x01\x04\x00\x02", 4) : QByteArray()));
    // Only component 0 supplies the data and extension of the device. The later answers of
    // components 1 and 2 must neither replace them nor raise the signal again.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(device.deviceData().name(), QStringLiteral("Part 0"));
    QCOMPARE(device.deviceDataExtension(), QByteArray("\x01\x04\x00\x02", 4));
}

void TestDirectlyConnectedDevice::deviceDataSubmissionIsFollowedByRefresh()
{
    DeviceData data = m_device->deviceData();
    // A value other than zero, so that the check of bytes 4 to 7 below proves that it is left out
    // of the submission.
    data.data().firmwareVersion = 0x01020304;
    data.setName(QStringLiteral("Renamed"));
    SubmitDeviceDataRequest *request = m_device->submitDeviceData(data);
    Watch watch(request);
    const DeviceCommand submit = lastCommand();
    QCOMPARE(submit.header()->msgType(), 2);
    // The device keeps its own firmware word.
    const QByteArray record = submit.header()->payload().mid(2, tDeviceData::size);
    QCOMPARE(record.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(record.mid(33, 7), QByteArray("Renamed"));
    // An answer with the error flag counts as Rejected, as opposed to ProcessingError for answers
    // that cannot be used.
    m_communicator->answer(submit, {BasicHeader::ERR});
    QCOMPARE(watch.reason(), int(BasicRequest::Rejected));
    // Read again even though the write was refused.
    QCOMPARE(lastCommand().header()->msgType(), 2);
    // Writing and reading device data share message type 2; only this tells the refresh from the
    // write before it.
    QVERIFY(lastCommand().header()->isRequest());

    m_device->submitDeviceDataExtension(QByteArray("\x01\x04\x00\x03", 4));
    // The extension is sent without the record, directly behind the two leading bytes 01 00.
    QCOMPARE(lastCommand().header()->payload(), QByteArray("\x01\x00\x01\x04\x00\x03", 6));
}

// Supplies the QCoreApplication whose events these tests run by hand, without needing a display.
QTEST_GUILESS_MAIN(TestDirectlyConnectedDevice)
#include "tst_directlyconnecteddevice.moc"
