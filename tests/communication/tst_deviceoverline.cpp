// A DirectlyConnectedDevice over a pseudo-terminal against the Python
// device peer: real ORV presets up and down, rename, delete, recalls, the
// active preset, device data, and what the device sends unasked.

#include "../libquennet/binary/presetfixture.h"

#include "activepresetidrequest.h"
#include "devicelink.h"
#include "devicepreset.h"
#include "renamepresetrequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"

#include <QtTest>

// Each test talks to a peer and a device of its own, made in init() and dropped in cleanup(), so
// no stored preset or recorded event carries over to the next. Checks look from both ends: at the
// state of the device object, and at the events the peer noted for what reached it.
class TestDeviceOverLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void presetCrossesTheWireBothWays();
    void renameDeleteAndRecalls();
    void deviceDataSubmissionAndRefresh();
    void unaskedMessagesOfThisDeviceOnly();

private:
    // Uploads to (slot, flag) and waits for the list that shows it.
    int store(const DevicePreset &preset, PresetPosition position);
    std::unique_ptr<DevicePreset> preset(quint32 seed, int taps = 0);
    // Gives -1 when no row bears the name, and the first row when several do.
    int indexOfName(const QString &name) const { return m_link->device->presetList().names().indexOf(name); }

    // Kept across the tests and declared before m_link, so it is destroyed after it: the device is
    // initialised with the registry's converter.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DeviceLink> m_link;
};

void TestDeviceOverLine::initTestCase()
{
    m_registry = DeviceLink::makeRegistry();
}

void TestDeviceOverLine::init()
{
    m_link = std::make_unique<DeviceLink>();
    // A failed check in init() keeps the test function from running, so the tests can rely on a
    // connected device with an empty list.
    QVERIFY(m_link->connect(*m_registry));
    QVERIFY(DeviceLink::finishes(m_link->device->refreshPresetList()));
    QCOMPARE(m_link->device->presetList().count(), 0);
    // The active preset is asked for behind the list.
    QTRY_VERIFY_WITH_TIMEOUT(m_link->device->activePosition().has_value(), 10000);
    QCOMPARE(m_link->device->activePosition(), std::optional<PresetPosition>(PresetPosition::workingPreset()));
}

void TestDeviceOverLine::cleanup()
{
    // The peer's error text goes away with the link, so it has to be read before the reset.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "Peer:" << m_link->peer.errorText().right(3000);
    m_link.reset();
    // Objects handed to deleteLater() would otherwise wait for an event loop to run, which might
    // be the one of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The presets share one shape except for the taps: none by default, 512 in the test that uploads
// and downloads.
std::unique_ptr<DevicePreset> TestDeviceOverLine::preset(quint32 seed, int taps)
{
    Fixture::Shape shape;
    shape.inputs = 4;
    shape.outputs = 4;
    shape.hardwareOutputs = 4;
    shape.stereoLinks = 3;
    shape.inputEqs = 6;
    shape.outputEqs = 8;
    shape.filters = 2;
    shape.taps = taps;
    return Fixture::makePreset(*m_registry, Fixture::OrvType, shape, seed);
}

// Returns the preset's row in the list, not its slot: with slot 0 stored first, slot 5 lands in
// row 1. A failed upload gives -1, which matches no row that a test expects.
int TestDeviceOverLine::store(const DevicePreset &preset, PresetPosition position)
{
    if (!DeviceLink::finishes(m_link->device->overwritePreset(&preset, position)))
        return -1;
    // The list is read by hand here (without the active preset behind it);
    // a new preset reads it by itself.
    DeviceLink::finishes(m_link->device->retrievePresetList());
    return m_link->device->presetList().indexOf(position);
}

void TestDeviceOverLine::presetCrossesTheWireBothWays()
{
    const std::unique_ptr<DevicePreset> sent = preset(7, 512);
    // Set up before the upload, because the device reads the list by itself afterwards and that
    // signal could come before a later spy.
    QSignalSpy listed(m_link->device.get(), &Device::retrievedPresetList);
    SubmitPresetRequest *upload = m_link->device->submitNewPreset(sent.get(), true);
    QSignalSpy progressed(upload, &BasicRequest::progressed);
    QVERIFY(DeviceLink::finishes(upload));
    QVERIFY(!progressed.isEmpty());
    QCOMPARE(progressed.last().first().toDouble(), 1.0);
    QVERIFY(m_link->peer.waitForEvents(QStringLiteral("stored")));
    // Keeps the first two words of the event, slot and flag, and drops whatever follows. On the
    // empty device the new preset lands in slot 0 with the flag set.
    QCOMPARE(m_link->peer.events(QStringLiteral("stored")).first().section(QLatin1Char(' '), 0, 1),
             QStringLiteral("slot=0 flag=1"));
    // The new preset's list read ends its reservation.
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), 10000);
    QTRY_VERIFY(m_link->device->scheduledPositions().isEmpty());
    const int index = indexOfName(sent->name());
    QCOMPARE(index, 0);

    RetrievePresetRequest *download = m_link->device->retrievePresetAt(index, 254);
    std::unique_ptr<DevicePreset> received;
    // Connected before finishes() adds its own handler, so the preset has been taken by the time
    // finishes() returns true.
    connect(download, &BasicRequest::finished, this, [&] {
        received.reset(download->preset());
        // The unique_ptr is the owner now; a parent left in place would delete the preset a second
        // time.
        received->setParent(nullptr);
    });
    QVERIFY(DeviceLink::finishes(download));
    QVERIFY(received);
    QCOMPARE(received->presetTypeId(), sent->presetTypeId());
    const QMap<QString, QVariant> expected = Fixture::carriedValues(*sent);
    const QMap<QString, QVariant> actual = Fixture::carriedValues(*received);
    // Goes value by value first, so that a failure names its key. Comparing the keys afterwards
    // catches values that only the received preset has.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: sent %2, received %3")
                                .arg(it.key(), it.value().toString(), actual.value(it.key()).toString())));
    QCOMPARE(actual.keys(), expected.keys());
}

void TestDeviceOverLine::renameDeleteAndRecalls()
{
    Device *device = m_link->device.get();
    const std::unique_ptr<DevicePreset> base = preset(1);
    const std::unique_ptr<DevicePreset> user = preset(2);
    QCOMPARE(store(*base, PresetPosition(0, false)), 0);
    QCOMPARE(store(*user, PresetPosition(5, true)), 1);

    QSignalSpy active(device, &Device::activePresetPositionChanged);
    // Recalls go by row: row 1 reaches the peer as slot 5 with the flag set, and the signal
    // reports the row again.
    QVERIFY(DeviceLink::finishes(device->recallPresetAt(1, 0)));
    // Waits, because the change of position may arrive after the request has finished.
    QTRY_COMPARE_WITH_TIMEOUT(active.size(), 1, 10000);
    QCOMPARE(active.last(), (QVariantList{1, false}));
    // The device names its base preset as the second position.
    QVERIFY(device->secondPosition() == PresetPosition(0, false));
    QVERIFY(DeviceLink::finishes(device->recallPresetAt(0, 0)));
    QTRY_COMPARE_WITH_TIMEOUT(active.size(), 2, 10000);
    QCOMPARE(active.last(), (QVariantList{0, false}));
    QCOMPARE(m_link->peer.events(QStringLiteral("recall")),
             (QStringList{QStringLiteral("slot=5 flag=1"), QStringLiteral("slot=0 flag=0")}));

    // The working preset changes: the device says so when asked.
    QVERIFY(DeviceLink::finishes(device->submitWorkingPreset(user.get(), false)));
    // This is the device object's own view; the request below fetches the peer's answer to compare
    // with it.
    QVERIFY(device->isActivePresetDirty());
    ActivePresetIdRequest *asked = device->retrieveActivePresetId();
    bool dirty = false;
    // Copies the flag inside the handler, so nothing depends on the request living on after its
    // end.
    connect(asked, &BasicRequest::finished, this, [&] { dirty = asked->isDirty(); });
    QVERIFY(DeviceLink::finishes(asked));
    QVERIFY(dirty);

    // Made after both uploads, so their list reads do not count: the rename brings the first list
    // and the deletion the second.
    QSignalSpy listed(device, &Device::retrievedPresetList);
    QVERIFY(DeviceLink::finishes(device->renamePreset(1, QStringLiteral("Encore (2)"))));
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 10000);
    QCOMPARE(device->presetList().names(), (QStringList{base->name(), QStringLiteral("Encore (2)")}));

    // Deletion takes a position where renaming and recalling take a row; slot 5 with the flag set
    // is the preset in row 1.
    QVERIFY(DeviceLink::finishes(device->deletePreset(PresetPosition(5, true))));
    QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 2, 10000);
    QCOMPARE(device->presetList().names(), QStringList{base->name()});
    QCOMPARE(m_link->peer.events(QStringLiteral("deleted")), QStringList{QStringLiteral("slot=5 flag=1")});
}

void TestDeviceOverLine::deviceDataSubmissionAndRefresh()
{
    Device *device = m_link->device.get();
    QCOMPARE(device->name(), QStringLiteral("ORV Peer"));
    // Starts from the current data and changes only the name, since the submission carries the
    // other values too.
    DeviceData data = device->deviceData();
    data.setName(QStringLiteral("Stage right"));
    QSignalSpy changed(device, &Device::deviceDataChanged);
    QVERIFY(DeviceLink::finishes(device->submitDeviceData(data)));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 10000);
    QCOMPARE(m_link->peer.events(QStringLiteral("device-data")), QStringList{QStringLiteral("name=Stage right")});
    QCOMPARE(device->name(), QStringLiteral("Stage right"));

    // One item: the input selection, byte 2.
    QVERIFY(DeviceLink::finishes(device->submitDeviceDataExtension(QByteArray("\x01\x04\x02\x00", 4))));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 10000);
    // The length is given because the item ends in a zero byte, which a plain C string would lose,
    // leaving three bytes. Only the first four bytes are compared, whatever follows them.
    QCOMPARE(device->deviceDataExtension().left(4), QByteArray("\x01\x04\x02\x00", 4));
}

void TestDeviceOverLine::unaskedMessagesOfThisDeviceOnly()
{
    Device *device = m_link->device.get();
    const std::unique_ptr<DevicePreset> user = preset(3);
    // The only preset on the device, so slot 2 is row 0 in the checks below.
    QCOMPARE(store(*user, PresetPosition(2, true)), 0);
    QSignalSpy active(device, &Device::activePresetPositionChanged);
    QSignalSpy monitoring(device, &Device::receivedMonitoringData);

    // Another device's notices come first on the line; only ours count.
    m_link->peer.control(QStringLiteral("recall 9 1 1 0x1234"));
    m_link->peer.control(QStringLiteral("monitor 0x1234"));
    m_link->peer.control(QStringLiteral("recall 2 1 1"));
    // The id equals DeviceLink::peerUid, and the trailing 1 comes out as the third argument of the
    // signal.
    m_link->peer.control(QStringLiteral("monitor 0xbadc0de 1"));
    // Four notices in all: two for the other device and two for this one.
    QVERIFY(m_link->peer.waitForEvents(QStringLiteral("pushed"), 4));
    QTRY_COMPARE(active.size(), 1);
    QTRY_COMPARE(monitoring.size(), 1);
    // A foreign notice that had been let through would stand first here. The signal gives row 0,
    // while activePosition() gives slot 2.
    QCOMPARE(active.first(), (QVariantList{0, true}));
    QCOMPARE(device->activePosition(), PresetPosition(2, true));
    const MonitoringData data = monitoring.first().at(1).value<MonitoringData>();
    QCOMPARE(monitoring.first().at(2).toInt(), 1);
    QCOMPARE(data.inputLevels(), (QVector<float>{-20.0f, -30.0f}));
    QCOMPARE(data.outputLevels().size(), 4);
}

// The requests need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestDeviceOverLine)
#include "tst_deviceoverline.moc"
