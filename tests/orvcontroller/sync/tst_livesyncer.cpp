// The live synchroniser against a directly connected device whose commands
// the test answers, rejects or lets time out: its states, the batches, the
// delay-recompute flags, the abort of everything pending on a failure, the
// resynchronisation and the whole-preset upload.

#include "builtinresources.h"
#include "livesyncer.h"
#include "logcapture.h"
#include "syncfixture.h"
#include "userpresetcontext.h"

#include <QSignalSpy>
#include <QtTest>

using namespace SyncFixture;

namespace {

// Keeps order and repetitions, so a test can compare the complete course of states and notices a
// superfluous signal as well as a missing one.
QList<int> states(const QSignalSpy &spy)
{
    QList<int> list;
    for (const QList<QVariant> &arguments : spy)
        list << int(arguments.at(0).value<LiveSyncer::State>());
    return list;
}

// One text per command, its records joined by blanks. A record reads address=raw value, and a
// trailing + marks the delay-recompute flag.
QStringList liveTexts(const QList<DeviceCommand> &commands)
{
    QStringList texts;
    for (const DeviceCommand &command : commands)
        texts << recordTexts(liveRecords(command)).join(QLatin1Char(' '));
    return texts;
}

// One controller's synchroniser on a recorded device.
struct Rig
{
    explicit Rig(const ORVDeviceConfigRepo &registry)
        : registry(registry)
        , dev(registry)
        , user(registry.createPreset(UserType))
        , syncer(user.get(), dev.device.get())
    {
    }

    // The binary form of a preset, used as the device's reply to a read and for comparing whole
    // presets byte by byte.
    QByteArray image(const DevicePreset &preset) const { return registry.binaryConverter()->toBinary(preset); }

    // The last preset read the device has been asked for.
    DeviceCommand lastRetrieve() const
    {
        // Reads and uploads share this message type, so after submitPreset() the last entry is the
        // upload. Without any transfer the result is a default-constructed command.
        const QList<DeviceCommand> transfers = dev.commands(V2DeviceCommandFactory::PresetTransferMsg);
        return transfers.isEmpty() ? DeviceCommand() : transfers.last();
    }

    // Runs a resync to its end with the base preset in slot `slot` and the
    // device's working preset (the base preset when none is given).
    bool bringInSync(const DevicePreset &base, const DevicePreset *working = nullptr, quint8 slot = 0)
    {
        // The position has to be reported before resync(), which refuses to start without a base
        // preset. Meant for a rig without earlier transfers, as the first wait would otherwise be
        // satisfied at once by an old one.
        dev.reportActivePreset(PresetPosition(slot, false), slot);
        syncer.resync();
        if (!QTest::qWaitFor([&] { return dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size() >= 1; }))
            return false;
        // Counted before the answer is given, because the answer is what makes the synchroniser
        // ask for the second preset. The working preset is read first, the base preset second.
        const int before = dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();
        dev.answer(lastRetrieve(), QByteArray(), image(working ? *working : base));
        if (!QTest::qWaitFor([&] { return dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size() > before; }))
            return false;
        dev.answer(lastRetrieve(), QByteArray(), image(base));
        // No wait is needed: the synchroniser handles the answer within the call and has reached
        // its final state when the call returns.
        return syncer.state() == LiveSyncer::InSync;
    }

    // Members are built in the order declared here: the synchroniser comes last because it is
    // given pointers to the user preset and the device, and is therefore destroyed first. The
    // registry is only referenced and has to outlive the rig.
    const ORVDeviceConfigRepo &registry;
    RecordedDevice dev;
    std::unique_ptr<DevicePreset> user;
    LiveSyncer syncer;
};

// Slot, flag and component of a preset transfer request.
QString transferTarget(const DeviceCommand &command)
{
    const BasicHeader header = message(command);
    // The arguments are the last four bytes of the payload, with the flag in byte 0 and the slot
    // in byte 2. Slot 255 is the working preset; the flag tells user presets (1) from base presets
    // (0).
    const QByteArray arguments = header.payload().right(4);
    return QStringLiteral("slot %1 flag %2 component %3")
        .arg(quint8(arguments.at(2)))
        .arg(quint8(arguments.at(0)))
        .arg(header.component());
}

} // namespace

// Each test builds its own rig, so neither states nor recorded commands carry over. The tests play
// the device's part: nothing is answered unless they do it.
class TestLiveSyncer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void batchSendsEachAddressOnceWithItsLastValue();
    void batchTimerIsNotRestartedByLaterChanges();
    void valuesOfOneEqBandDelayRecompute();
    void changesAreDroppedWhileNotSending_data();
    void changesAreDroppedWhileNotSending();
    void addressesThatCannotTravelAreIgnored_data();
    void addressesThatCannotTravelAreIgnored();
    void vanishedElementIsDroppedWithAWarning();
    void failureAbortsEverythingPending_data();
    void failureAbortsEverythingPending();
    void lastRequestEndingWhileChangesWait();
    void messageLayout_data();
    void messageLayout();

    void resyncRebuildsTheUserPreset();
    void resyncRefusesBrokenBasePositions_data();
    void resyncRefusesBrokenBasePositions();
    void resyncFailsWhenTheBaseChangesMeanwhile();
    void resyncFailsWhenAReadFails_data();
    void resyncFailsWhenAReadFails();
    void newerResyncSupersedesAnOlderOne();
    void submitPresetUploadsTheWholePreset_data();
    void submitPresetUploadsTheWholePreset();

private:
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    // Shared by all tests and left unchanged; a test that needs other values works on a clone.
    std::unique_ptr<DevicePreset> m_base;
};

void TestLiveSyncer::initTestCase()
{
    initBuiltinDescriptions();
    m_registry = makeRegistry();
    m_base = makeBasePreset(*m_registry);
}

void TestLiveSyncer::batchSendsEachAddressOnceWithItsLastValue()
{
    Rig rig(*m_registry);
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
    // The synchroniser installs its context in the user preset on construction, before any resync.
    QCOMPARE(rig.user->context(), rig.syncer.context());
    QVERIFY(rig.bringInSync(*m_base));
    QVERIFY(!rig.dev.device->isActivePresetDirty());
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);

    // This gain is changed twice: it keeps the first place in the queue but is sent with the later
    // value, -3 dB.
    rig.user->setValue(at(output(1), "gain"), -6.0);
    rig.user->setValue(at(output(0), "mute"), true);
    rig.user->setValue(at(output(1), "gain"), -3.0);
    rig.user->setValue(at(input(0), "gain"), 2.0);
    QCOMPARE(rig.syncer.dirtyAddresses(),
             (QList<TreeItemAddress>{at(output(1), "gain"), at(output(0), "mute"), at(input(0), "gain")}));
    QCOMPARE(rig.syncer.state(), LiveSyncer::ChangesPending);

    QTRY_COMPARE(rig.dev.liveCommands().size(), 3);
    // The value at sending time: -3 dB, gain binary = dB x 10 + 800.
    QCOMPARE(liveTexts(rig.dev.liveCommands()),
             (QStringList{"/device[0]/output[1]/gain[0]=770", "/device[0]/output[0]/mute[0]=1",
                          "/device[0]/input[0]/gain[0]=820"}));
    // Once sent, an address leaves the queue, while its request still counts as pending until it
    // is answered. The two figures are independent.
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QCOMPARE(rig.syncer.pendingRequestCount(), 3);

    const QList<DeviceCommand> live = rig.dev.liveCommands();
    // The answers are given out of order, the last request before the middle one. The state must
    // follow the number of open requests and not the end of the one sent last.
    rig.dev.answer(live.at(0));
    rig.dev.answer(live.at(2));
    QCOMPARE(rig.syncer.state(), LiveSyncer::ChangesPending);
    rig.dev.answer(live.at(1));
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
    // Two transitions in total: further edits and partial answers while changes are pending
    // announce nothing.
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::ChangesPending, LiveSyncer::InSync}));
    // The device's active preset now differs from what it stores.
    QVERIFY(rig.dev.device->isActivePresetDirty());
}

void TestLiveSyncer::batchTimerIsNotRestartedByLaterChanges()
{
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    // A change every 30 ms for 600 ms or more: a timer that restarted with
    // every change would send nothing before the changes stop.
    for (int i = 0; i < 20; ++i) {
        rig.user->setValue(at(output(2), "gain"), -40.0 + i);
        // qWait() runs the event loop, without which the batch timer could not fire during the
        // drag.
        QTest::qWait(30);
    }
    const int sentDuringDrag = rig.dev.liveCommands().size();
    // A lower bound, as the exact number of batches depends on the timing of the machine.
    QVERIFY2(sentDuringDrag >= 2, qPrintable(QString::number(sentDuringDrag)));
    // The last change may still be waiting for its batch when the loop ends. It is -21 dB, which
    // makes 590 in raw form.
    QTRY_VERIFY(rig.syncer.dirtyAddresses().isEmpty() && !rig.syncer.isBatchTimerActive());
    QTRY_COMPARE(liveTexts(rig.dev.liveCommands()).last(), QStringLiteral("/device[0]/output[2]/gain[0]=590"));
    // Every message carries the one address.
    for (const QString &text : liveTexts(rig.dev.liveCommands()))
        QVERIFY2(text.startsWith(QLatin1String("/device[0]/output[2]/gain[0]=")), qPrintable(text));
}

// The quality is the last value of band 1, although an output gain lies between it and the others.
// The change of band 0 that follows belongs to another band and so does not put the flag on the
// quality.
void TestLiveSyncer::valuesOfOneEqBandDelayRecompute()
{
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    rig.user->setValue(at(input(0), "eq[1]/frequency"), 250.0);
    rig.user->setValue(at(input(0), "eq[1]/gain"), 4.5);
    rig.user->setValue(at(output(0), "gain"), -1.0);
    rig.user->setValue(at(input(0), "eq[1]/quality"), 2.0);
    rig.user->setValue(at(input(0), "eq[0]/gain"), -2.0);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 5);
    // One message per address; all but the last value of band 1 carry the
    // flag, whatever lies between them.
    QCOMPARE(liveTexts(rig.dev.liveCommands()),
             (QStringList{"/device[0]/input[0]/eq[1]/frequency[0]=500+", "/device[0]/input[0]/eq[1]/gain[0]=845+",
                          "/device[0]/output[0]/gain[0]=790", "/device[0]/input[0]/eq[1]/quality[0]=800",
                          "/device[0]/input[0]/eq[0]/gain[0]=780"}));
}

void TestLiveSyncer::changesAreDroppedWhileNotSending_data()
{
    QTest::addColumn<bool>("resyncRunning");
    QTest::newRow("not in sync") << false;
    QTest::newRow("synchronizing") << true;
}

// A resync replaces the values of the user preset, so an edit made before or during one is not
// kept for sending later.
void TestLiveSyncer::changesAreDroppedWhileNotSending()
{
    QFETCH(bool, resyncRunning);
    Rig rig(*m_registry);
    // The reads of this resync are left unanswered, which holds the synchroniser in Synchronizing
    // for the whole test.
    if (resyncRunning) {
        rig.dev.reportActivePreset(PresetPosition(0, false), 0);
        rig.syncer.resync();
    }
    const LiveSyncer::State before = rig.syncer.state();
    QCOMPARE(before, resyncRunning ? LiveSyncer::Synchronizing : LiveSyncer::NotInSync);
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    rig.user->setValue(at(output(0), "gain"), -10.0);
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QVERIFY(!rig.syncer.isBatchTimerActive());
    // Two intervals, so a timer started by mistake would have fired and sent its batch by now.
    QTest::qWait(2 * LiveSyncer::batchInterval);
    QVERIFY(rig.dev.liveCommands().isEmpty());
    QCOMPARE(rig.syncer.state(), before);
    QCOMPARE(spy.size(), 0);
}

// Each row names an element that exists in the preset but has no live message of its own.
void TestLiveSyncer::addressesThatCannotTravelAreIgnored_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("name") << at(deviceAddress(), "name") << QVariant(QStringLiteral("Renamed"));
    QTest::newRow("base reference") << at(deviceAddress(), "base/preset-idx") << QVariant(5);
    QTest::newRow("stereo link") << at(deviceAddress(), "stereo-link") << QVariant(true);
    QTest::newRow("filter type") << at(output(0), "filter[0]/filtertype") << QVariant(1);
}

void TestLiveSyncer::addressesThatCannotTravelAreIgnored()
{
    QFETCH(TreeItemAddress, address);
    QFETCH(QVariant, value);
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    // A wrong address would change nothing, and the test would then pass without having tried
    // anything.
    QVERIFY2(rig.user->hasItem(address), qPrintable(address.toString()));
    QSignalSpy changed(rig.user.get(), &DevicePreset::valueChanged);
    rig.user->setValue(address, value);
    // A new base preset in the context is announced as a change too.
    rig.syncer.context()->setBasePreset(std::unique_ptr<DevicePreset>(m_base->clone()));
    // One signal for the value and one for the base preset at least. This proves that the
    // synchroniser had something to ignore.
    QVERIFY(changed.size() >= 2);
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
}

void TestLiveSyncer::vanishedElementIsDroppedWithAWarning()
{
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    LogCapture log;
    rig.user->setValue(at(output(0), "eq[2]/gain"), 3.0);
    rig.user->setValue(at(output(1), "gain"), -2.0);
    // Removes eq[2] while its change is queued. The address was valid when it was noted and no
    // longer is when the batch is put together.
    rig.user->item(output(0))->setChildCount(S("eq"), 2);
    QTRY_VERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    // Only the vanished element is left out; the rest of its batch goes out as usual, here -2 dB
    // as 780.
    QCOMPARE(liveTexts(rig.dev.liveCommands()), QStringList{"/device[0]/output[1]/gain[0]=780"});
    QCOMPARE(log.count(QStringLiteral("Dropping change of /device[0]/output[0]/eq[2]/gain[0]")), 1);
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    // A single answer completes the batch, so the dropped change has left no pending request
    // behind.
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
}

void TestLiveSyncer::failureAbortsEverythingPending_data()
{
    QTest::addColumn<bool>("timeOut");
    QTest::newRow("rejected") << false;
    QTest::newRow("timed out") << true;
}

void TestLiveSyncer::failureAbortsEverythingPending()
{
    QFETCH(bool, timeOut);
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    rig.user->setValue(at(output(0), "gain"), -1.0);
    rig.user->setValue(at(output(1), "gain"), -2.0);
    rig.user->setValue(at(output(2), "gain"), -3.0);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 3);
    // A newer change waits for its batch.
    rig.user->setValue(at(input(1), "mute"), true);
    // Both kinds of unfinished work now exist, three requests on the line and one change not yet
    // sent, and the failure has to clear both.
    QVERIFY(rig.syncer.isBatchTimerActive());

    // Copied before the failure, so the commands expected to be cancelled can still be named
    // afterwards.
    const QList<DeviceCommand> live = rig.dev.liveCommands();
    if (timeOut)
        rig.dev.timeOut(live.at(0));
    else
        rig.dev.reject(live.at(0));

    // Compared without waiting: the abort is complete when the failing answer returns.
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
    QCOMPARE(rig.syncer.pendingRequestCount(), 0);
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QVERIFY(!rig.syncer.isBatchTimerActive());
    // The other two were taken back from the line.
    QTRY_COMPARE(rig.dev.communicator.cancelled, (QList<DeviceCommand>{live.at(1), live.at(2)}));
    // One transition despite three aborted requests: the cancelled ones must not report a failure
    // of their own.
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::ChangesPending, LiveSyncer::NotInSync}));

    // Nothing more goes out until a resync.
    rig.user->setValue(at(output(0), "gain"), -9.0);
    // Gives a batch that was started by mistake the time to leave; the number of live commands has
    // to stay at three.
    QTest::qWait(2 * LiveSyncer::batchInterval);
    QCOMPARE(rig.dev.liveCommands().size(), 3);
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
}

// In sync means that no request is open, not that nothing is queued. The state therefore falls
// back to in sync between two batches and leaves it again when the next one is sent.
void TestLiveSyncer::lastRequestEndingWhileChangesWait()
{
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    rig.user->setValue(at(output(0), "gain"), -1.0);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    rig.user->setValue(at(output(1), "gain"), -2.0);
    QVERIFY(rig.syncer.isBatchTimerActive());
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    // The change of output 1 is still waiting at this point and does not hold the state back.
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 2);
    QCOMPARE(rig.syncer.state(), LiveSyncer::ChangesPending);
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::ChangesPending, LiveSyncer::InSync, LiveSyncer::ChangesPending,
                                      LiveSyncer::InSync}));
}

void TestLiveSyncer::messageLayout_data()
{
    // The expected 16 bytes after the header. The value starts at byte 12 with its low byte first,
    // so 740 appears as e4 02 and 666 = 0x29A as 9a 02. In the valid row the element's own code
    // comes before that of its parent.
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QByteArray>("records");
    // -6 dB on output 1: gain code 4 index 0, output code 2 index 1, value
    // 740 = 0x2E4.
    QTest::newRow("output gain") << false << QByteArray::fromHex("0000 0400 0201 0000 0000 0000 e402 0000");
    // The input and gain codes in reversed order, value 666.
    QTest::newRow("malformed test command") << true << QByteArray::fromHex("0000 0100 0400 0000 0000 0000 9a02 0000");
}

void TestLiveSyncer::messageLayout()
{
    QFETCH(bool, broken);
    QFETCH(QByteArray, records);
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    LogCapture log;
    if (broken)
        rig.syncer.sendBrokenMsg();
    else
        rig.user->setValue(at(output(1), "gain"), -6.0);
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    const DeviceCommand command = rig.dev.liveCommands().first();
    const QByteArray bytes = command.header()->bytes();
    // 12 bytes of header and one record of 16. All of it counts as header bytes, which is why the
    // payload is expected to be empty.
    QCOMPARE(bytes.size(), 12 + 16);
    // Type 1, version 1, flag word EXP only, unique id 0, then the sequence
    // number, component 254 and byte 11 = 0; no size word before the records.
    QCOMPARE(bytes.left(8).toHex(), QByteArray("0101020000000000"));
    // Bytes 8 and 9 hold the sequence number, which differs from message to message and is left
    // out of the comparison.
    QCOMPARE(bytes.mid(10, 2).toHex(), QByteArray("fe00"));
    QCOMPARE(bytes.mid(12).toHex(), records.toHex());
    QVERIFY(command.payload().isEmpty());
    // The log line belongs to the malformed command alone and must not appear for an ordinary
    // change.
    QCOMPARE(log.count(QStringLiteral("Throwing a spanner in the works...")), broken ? 1 : 0);
}

void TestLiveSyncer::resyncRebuildsTheUserPreset()
{
    Rig rig(*m_registry);
    // Differs from the base preset in three values, so the result shows which of the two presets
    // each part was taken from.
    std::unique_ptr<DevicePreset> working(m_base->clone());
    working->item(output(1))->setChildValue(S("gain"), -12.0);
    working->item(input(0))->setChildValue(S("mute"), true);
    working->item(output(0))->setChildValue(S("post-fir-delay"), 25);
    rig.dev.reportActivePreset(PresetPosition(3, false), std::nullopt);

    // A live request still on its way and a change waiting for its batch.
    QVERIFY(rig.bringInSync(*m_base, nullptr, 3));
    rig.user->setValue(at(output(0), "gain"), -1.0);
    // This request stays unanswered for now, while the change after it is still queued. The resync
    // has to cope with both.
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    rig.user->setValue(at(output(2), "gain"), -2.0);

    // Created after the edits, so that it records the transitions of the resync alone.
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    QSignalSpy progress(&rig.syncer, &LiveSyncer::syncProgressed);
    const int transfersBefore = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();
    rig.syncer.resync();
    QCOMPARE(rig.syncer.state(), LiveSyncer::Synchronizing);
    // The queued change is discarded at once, since the values read from the device will replace
    // it.
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QVERIFY(!rig.syncer.isBatchTimerActive());

    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfersBefore + 1);
    // The first read goes to the working preset. The base preset is asked for only after the
    // answer to this one.
    QCOMPARE(transferTarget(rig.lastRetrieve()), QStringLiteral("slot 255 flag 0 component 254"));
    emit rig.dev.communicator.cmdProgressed(rig.lastRetrieve(), 0.5);
    // The live request that ends meanwhile does not end the resync.
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    QCOMPARE(rig.syncer.state(), LiveSyncer::Synchronizing);
    rig.dev.answer(rig.lastRetrieve(), QByteArray(), rig.image(*working));

    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfersBefore + 2);
    QCOMPARE(transferTarget(rig.lastRetrieve()), QStringLiteral("slot 3 flag 0 component 254"));
    emit rig.dev.communicator.cmdProgressed(rig.lastRetrieve(), 0.5);
    rig.dev.answer(rig.lastRetrieve(), QByteArray(), rig.image(*m_base));

    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::Synchronizing, LiveSyncer::InSync}));
    QCOMPARE(progress.size(), 2);
    // Each of the two reads makes up half of the progress: half of the first is 0.25, and half of
    // the second is 0.5 + 0.25 = 0.75.
    QCOMPARE(progress.at(0).at(0).toDouble(), 0.25);
    QCOMPARE(progress.at(1).at(0).toDouble(), 0.75);

    // Structure from the base preset, values from the working preset.
    QCOMPARE(rig.user->value(at(deviceAddress(), "base/name")).toString(), QStringLiteral("Stage Base"));
    // The slot reported as the second position, not anything stored in the image of the base
    // preset.
    QCOMPARE(rig.user->value(at(deviceAddress(), "base/preset-idx")).toInt(), 3);
    QCOMPARE(rig.user->outputCount(), baseOutputs);
    QCOMPARE(rig.user->childCount(output(0), S("eq")), eqsPerOutput);
    QCOMPARE(rig.user->childCount(output(0), S("filter")), 2);
    QCOMPARE(rig.user->childCount(input(1), S("eq")), eqsPerInput);
    QCOMPARE(rig.user->value(at(output(1), "gain")).toDouble(), -12.0);
    QCOMPARE(rig.user->value(at(input(0), "mute")).toBool(), true);
    QCOMPARE(rig.user->value(at(output(0), "post-fir-delay")).toInt(), 25);
    // The context keeps the base preset that was read, for use after the resync.
    QVERIFY(rig.syncer.context()->basePreset());
    QCOMPARE(rig.syncer.context()->basePreset()->name(), QStringLiteral("Stage Base"));
    QCOMPARE(rig.syncer.pendingRequestCount(), 0);
}

void TestLiveSyncer::resyncRefusesBrokenBasePositions_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no active base preset") << false << "Broken state: No active base preset set";
    QTest::newRow("base is a user preset") << true << "Broken state: active base preset points to a user preset";
}

void TestLiveSyncer::resyncRefusesBrokenBasePositions()
{
    QFETCH(bool, reported);
    QFETCH(QString, logged);
    Rig rig(*m_registry);
    if (reported)
        rig.dev.reportActivePreset(PresetPosition(2, true), std::nullopt);
    // The complete image is kept, so the comparison at the end notices a change anywhere in the
    // user preset.
    const QByteArray before = rig.image(*rig.user);
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    LogCapture log;
    rig.syncer.resync();
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
    // The refusal happens inside resync(), yet the state passes through Synchronizing first, so
    // listeners see a start and an end.
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::Synchronizing, LiveSyncer::NotInSync}));
    QCOMPARE(log.count(logged), 1);
    // Lets queued work run, so a read that was started in spite of the refusal would be recorded.
    QTest::qWait(20);
    QVERIFY(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).isEmpty());
    QCOMPARE(rig.image(*rig.user), before);
}

// The working preset is read correctly, but the active base preset moves from slot 0 to slot 1
// before the answer. Combining those values with another base preset would give a state the device
// did not have.
void TestLiveSyncer::resyncFailsWhenTheBaseChangesMeanwhile()
{
    Rig rig(*m_registry);
    rig.dev.reportActivePreset(PresetPosition(0, false), 0);
    rig.syncer.resync();
    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 1);
    rig.dev.reportActivePreset(PresetPosition(1, false), 1);
    LogCapture log;
    rig.dev.answer(rig.lastRetrieve(), QByteArray(), rig.image(*m_base));
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
    QCOMPARE(log.count(QStringLiteral("Active preset state has changed during synchronisation process: (0, 0) false "
                                      "-> (1, 0) false . Considering synchronization failed!")),
             1);
    QTest::qWait(20);
    // Still one transfer: the failure is noticed before the base preset is asked for.
    QCOMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 1);
    QVERIFY(!rig.syncer.context()->basePreset());
}

void TestLiveSyncer::resyncFailsWhenAReadFails_data()
{
    QTest::addColumn<int>("failingRead");
    QTest::addColumn<bool>("timeOut");
    QTest::newRow("working preset rejected") << 0 << false;
    QTest::newRow("base preset times out") << 1 << true;
}

void TestLiveSyncer::resyncFailsWhenAReadFails()
{
    QFETCH(int, failingRead);
    QFETCH(bool, timeOut);
    Rig rig(*m_registry);
    rig.dev.reportActivePreset(PresetPosition(0, false), 0);
    rig.syncer.resync();
    // The reads before the failing one are answered normally. With failingRead = 1 the working
    // preset arrives and the base preset times out.
    for (int read = 0; read <= failingRead; ++read) {
        QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), read + 1);
        if (read < failingRead)
            rig.dev.answer(rig.lastRetrieve(), QByteArray(), rig.image(*m_base));
        else if (timeOut)
            rig.dev.timeOut(rig.lastRetrieve());
        else
            rig.dev.reject(rig.lastRetrieve());
    }
    QCOMPARE(rig.syncer.state(), LiveSyncer::NotInSync);
    // The context receives a base preset only when both reads succeed.
    QVERIFY(!rig.syncer.context()->basePreset());
}

// Two resyncs overlap and their reads end in reverse order. The two images differ in one gain, -30
// against -5 dB, which tells whose data ended up in the user preset.
void TestLiveSyncer::newerResyncSupersedesAnOlderOne()
{
    Rig rig(*m_registry);
    std::unique_ptr<DevicePreset> stale(m_base->clone());
    stale->item(output(0))->setChildValue(S("gain"), -30.0);
    std::unique_ptr<DevicePreset> fresh(m_base->clone());
    fresh->item(output(0))->setChildValue(S("gain"), -5.0);

    rig.dev.reportActivePreset(PresetPosition(0, false), 0);
    rig.syncer.resync();
    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 1);
    // Both commands are kept, since lastRetrieve() would later return just the newest.
    const DeviceCommand older = rig.lastRetrieve();
    rig.syncer.resync();
    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 2);
    const DeviceCommand newer = rig.lastRetrieve();

    rig.dev.answer(newer, QByteArray(), rig.image(*fresh));
    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 3);
    rig.dev.answer(rig.lastRetrieve(), QByteArray(), rig.image(*m_base));
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);

    // The older read ends last: it starts no base read and changes nothing.
    rig.dev.answer(older, QByteArray(), rig.image(*stale));
    // Time for a further read that the late answer might have caused; the count below has to stay
    // at three.
    QTest::qWait(20);
    QCOMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), 3);
    QCOMPARE(rig.syncer.state(), LiveSyncer::InSync);
    QCOMPARE(rig.user->value(at(output(0), "gain")).toDouble(), -5.0);
}

void TestLiveSyncer::submitPresetUploadsTheWholePreset_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void TestLiveSyncer::submitPresetUploadsTheWholePreset()
{
    QFETCH(bool, accepted);
    Rig rig(*m_registry);
    QVERIFY(rig.bringInSync(*m_base));
    // Queued as a live change, but the upload contains the value already, so it must not be sent a
    // second time.
    rig.user->setValue(at(output(0), "gain"), -4.0);
    QSignalSpy spy(&rig.syncer, &LiveSyncer::syncStateChanged);
    QSignalSpy progress(&rig.syncer, &LiveSyncer::syncProgressed);
    const int transfersBefore = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();

    rig.syncer.submitPreset();
    QCOMPARE(rig.syncer.state(), LiveSyncer::Synchronizing);
    QVERIFY(rig.syncer.dirtyAddresses().isEmpty());
    QTRY_COMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfersBefore + 1);
    const DeviceCommand upload = rig.lastRetrieve();
    QVERIFY(message(upload).hasBlockFlag());
    // The working position with the user flag.
    QCOMPARE(transferTarget(upload).left(15), QStringLiteral("slot 255 flag 1"));
    // The payload is the complete user preset, including the edit that was still queued.
    QCOMPARE(upload.payload(), rig.image(*rig.user));
    emit rig.dev.communicator.cmdProgressed(upload, 0.5);
    QCOMPARE(progress.size(), 1);
    // An upload is a single transfer, so its progress is passed on unscaled, unlike the two reads
    // of a resync.
    QCOMPARE(progress.at(0).at(0).toDouble(), 0.5);
    if (accepted)
        rig.dev.answer(upload);
    else
        rig.dev.reject(upload);
    const LiveSyncer::State end = accepted ? LiveSyncer::InSync : LiveSyncer::NotInSync;
    QCOMPARE(rig.syncer.state(), end);
    QCOMPARE(states(spy), (QList<int>{LiveSyncer::Synchronizing, end}));
    // Gives the earlier edit the chance to leave after all. It has to stay unsent in both rows,
    // also when the device rejected the upload.
    QTest::qWait(2 * LiveSyncer::batchInterval);
    QVERIFY(rig.dev.liveCommands().isEmpty());
}

QTEST_GUILESS_MAIN(TestLiveSyncer)
#include "tst_livesyncer.moc"
