// The synchronisation manager against a directly connected device whose
// commands the test answers, rejects or lets time out: the merged link
// state, the master gain debounce, input selection, the preset operations
// with their silent recalls, and the failure boxes (a scripted prompter).

#include "builtinresources.h"
#include "connectionpulser.h"
#include "logcapture.h"
#include "scriptedprompter.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "userpresetcontext.h"
#include "userpresetsync.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace SyncFixture;

namespace {

// A controller's manager on a recorded device with a connection pulser.
struct Rig
{
    // The initialisers run in the order the members are declared, so dev has to stand before
    // pulser, which is built on its device. The manager is left out on purpose: a test can first
    // bring the pulser into a state and then call make(). The default extension describes input 2
    // at raw gain 600 (-20 dB), not muted.
    explicit Rig(const ORVDeviceConfigRepo &registry, const QByteArray &extension = extensionItems(2, 600, 0))
        : registry(registry)
        , dev(registry, extension)
        , pulser(new ConnectionPulser(dev.device.get()))
        , user(registry.createPreset(UserType))
    {
    }

    // Has to run before bringPresetInSync(), which uses the manager without a null check. The
    // returned reference is valid as long as the rig lives and make() is not called again, since a
    // second call replaces the manager.
    SyncManager &make()
    {
        manager = std::make_unique<SyncManager>(user.get(), dev.device.get(), pulser);
        return *manager;
    }

    // The binary form of a preset, used both as the payload of a simulated answer to a preset read
    // and as the expected payload of an upload.
    QByteArray image(const DevicePreset &preset) const { return registry.binaryConverter()->toBinary(preset); }

    // Starts the pulser and answers its first pulse.
    void connectPulser()
    {
        // The pulse goes out through the event loop, so one round of event processing has to come
        // before answerAll(), which would otherwise find no pulse to answer.
        pulser->startPulsing(SyncManager::pulsePeriod, SyncManager::connectionTimeout);
        QCoreApplication::processEvents();
        dev.answerAll(V2DeviceCommandFactory::ConnectionPulseMsg);
    }

    // Runs the first preset resync to its end on the base preset in slot 0.
    bool bringPresetInSync(const DevicePreset &base)
    {
        // The manager needs to know the active preset before it resyncs, so the device reports
        // base slot 0 first.
        dev.reportActivePreset(PresetPosition(0, false), 0);
        manager->resyncPreset();
        // A first resync reads two presets, one after the other. An answered read leaves the
        // unanswered list, so the second round waits for the second read. Both get the same image,
        // which leaves no difference between the two. A read that does not come ends the wait with
        // false. QVERIFY returns without a value and so cannot be used in a function returning
        // bool; the callers wrap the result instead.
        for (int read = 0; read < 2; ++read) {
            if (!QTest::qWaitFor([&] { return !dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true).isEmpty(); }))
                return false;
            dev.answer(dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true).first(), QByteArray(),
                       image(base));
        }
        return manager->presetLink() == SyncManager::LinkInSync;
    }

    // The operation's commands (not the list and identity reads that follow
    // them) that no answer reached yet: preset transfers, recalls and device
    // data writes.
    QList<DeviceCommand> openOperationCommands() const
    {
        // The second argument of unanswered() picks reads (true) or writes (false). The lists are
        // joined by kind and not by time, so first() is the next command only while a single one
        // is open; failureBoxes() checks that size before it takes it.
        return dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true)
            + dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, false)
            + dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false)
            + dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false);
    }

    // Held by reference: the registry has to outlive the rig. The tests pass the fixture's
    // registry, which lives for the whole run.
    const ORVDeviceConfigRepo &registry;
    RecordedDevice dev;
    ConnectionPulser *pulser; // the device's child
    std::unique_ptr<DevicePreset> user;
    // Declared last and so destroyed first, while the preset, the device and the pulser it was
    // given still exist.
    std::unique_ptr<SyncManager> manager;
};

// Arguments of a recall (option, flag byte, slot, 0) or of a preset transfer
// (flag, 0, slot, 0).
QByteArray arguments(const DeviceCommand &command)
{
    // Only the message's own payload ends in these four bytes; the preset image of an upload is in
    // the command's payload(). A silent recall of user slot 1 gives 01 02 01 00, an upload to user
    // slot 1 gives 01 00 01 00.
    return message(command).payload().right(4);
}

// Picks the manager call in failureBoxes(). Overwrite and OverwriteFactoryPreset make the same
// call and differ only in the active preset that the device reports beforehand.
enum Operation {
    Recall,
    MasterGain,
    SelectInput,
    Overwrite,
    OverwriteFactoryPreset,
    SaveAsNew,
    Import,
};

} // namespace

// Needed to carry an Operation through a QTest data column. The macro specialises a Qt template,
// so it stands at global scope, after the enum and outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestSyncManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the tests, and runs each _data slot before the test of the same
    // name to fill its rows.
    void initTestCase();

    void startsOutOfSyncWithTheDevicesValues_data();
    void startsOutOfSyncWithTheDevicesValues();
    void subStatesFollowTheirSources();
    void stoppedPulserIsRestartedByResync();
    void masterGainIsDebounced();
    void deviceDataDoNotOverrideADebouncedGain();
    void selectInput_data();
    void selectInput();
    void failureBoxes_data();
    void failureBoxes();
    void silentRecallAfterOverwrite_data();
    void silentRecallAfterOverwrite();
    void saveAsNewTakesTheFirstFreeUserSlot();
    void importUploadsOnItsBasePreset();

private:
    // Built once in initTestCase() and shared by the tests, which build their own Rig on top of
    // it.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DevicePreset> m_base;
};

void TestSyncManager::initTestCase()
{
    initBuiltinDescriptions();
    m_registry = makeRegistry();
    // Made from the registry, so it has to come after it.
    m_base = makeBasePreset(*m_registry);
}

void TestSyncManager::startsOutOfSyncWithTheDevicesValues_data()
{
    // The pulser column is the ConnectionState as a number: 0 off, 1 pulsing, 2 connected. The
    // connectionLink column runs the other way: 0 in sync, 1 synchronising, 2 out of sync.
    QTest::addColumn<int>("pulser");
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<int>("connectionLink");
    QTest::addColumn<double>("gain");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("input");

    // Raw gain 600 = -20 dB; status bit 0 is the mute.
    QTest::newRow("pulser off") << 0 << extensionItems(2, 600, 0) << 2 << -20.0 << false << 2;
    // The raw gain counts tenths of a dB from -80 dB: 850 / 10 - 80 = 5 dB. Status 1 has bit 0
    // set, hence muted.
    QTest::newRow("pulsing") << 1 << extensionItems(4, 850, 1) << 1 << 5.0 << true << 4;
    // Without items in the device data the manager falls back to 0 dB, unmuted and input 0.
    QTest::newRow("connected, no items") << 2 << QByteArray() << 0 << 0.0 << false << 0;
}

void TestSyncManager::startsOutOfSyncWithTheDevicesValues()
{
    QFETCH(int, pulser);
    QFETCH(QByteArray, extension);
    QFETCH(int, connectionLink);
    QFETCH(double, gain);
    QFETCH(bool, mute);
    QFETCH(int, input);

    Rig rig(*m_registry, extension);
    // The pulser reaches its state before the manager exists, so the manager has to read the
    // current state when it is built; no later signal would tell it.
    if (pulser >= 1)
        rig.pulser->startPulsing(SyncManager::pulsePeriod, SyncManager::connectionTimeout);
    if (pulser == 2) {
        QCoreApplication::processEvents();
        rig.dev.answerAll(V2DeviceCommandFactory::ConnectionPulseMsg);
    }
    QCOMPARE(int(rig.pulser->connectionState()), pulser);
    SyncManager &manager = rig.make();
    // The merged state is out of sync in every row, even with a connected pulser, because no
    // preset has been synchronised yet. Input and gain start in sync since their values were just
    // taken from the device.
    QCOMPARE(manager.linkState(), int(SyncManager::LinkOutOfSync));
    QCOMPARE(manager.presetLink(), int(SyncManager::LinkOutOfSync));
    QCOMPARE(manager.connectionLink(), connectionLink);
    QCOMPARE(manager.inputLink(), int(SyncManager::LinkInSync));
    QCOMPARE(manager.masterGainLink(), int(SyncManager::LinkInSync));
    QCOMPARE(manager.masterGain(), gain);
    QCOMPARE(manager.masterMute(), mute);
    QCOMPARE(int(manager.userInput()), input);
    QCOMPARE(manager.liveSyncer()->state(), LiveSyncer::NotInSync);
}

void TestSyncManager::subStatesFollowTheirSources()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    // The spies are set up before the pulser connects, so the manager follows the changes through
    // signals and not through its start values.
    QSignalSpy link(&manager, &SyncManager::linkStateChanged);
    QSignalSpy started(&manager, &SyncManager::presetSyncStarted);
    rig.connectPulser();
    QCOMPARE(manager.connectionLink(), int(SyncManager::LinkInSync));
    // One sub-state that is out of sync, here the preset's, is enough to hold the merged state
    // back.
    QCOMPARE(manager.linkState(), int(SyncManager::LinkOutOfSync));

    QVERIFY(rig.bringPresetInSync(*m_base));
    // The two reads of a first resync count as one started synchronisation.
    QCOMPARE(started.size(), 1);
    QCOMPARE(manager.linkState(), int(SyncManager::LinkInSync));

    // A live change shows as synchronising until the device has it.
    link.clear();
    // The manager follows the user preset itself: the link changes within this call, before a live
    // command has gone out. The command follows later, which is why the next check polls for it.
    rig.user->setValue(at(output(0), "gain"), -6.0);
    QCOMPARE(manager.linkState(), int(SyncManager::LinkSynchronizing));
    QTRY_COMPARE(rig.dev.liveCommands().size(), 1);
    rig.dev.answerAll(V2DeviceCommandFactory::LiveCommand);
    QCOMPARE(manager.linkState(), int(SyncManager::LinkInSync));
    // Exactly two changes, to synchronising and back to in sync. The answer of the device causes
    // no state in between.
    QCOMPARE(link.size(), 2);

    // Each live state maps to one preset link; a value out of range is
    // ignored.
    const QList<QPair<LiveSyncer::State, int>> map = {{LiveSyncer::NotInSync, 2},
                                                      {LiveSyncer::Synchronizing, 1},
                                                      {LiveSyncer::InSync, 0},
                                                      {LiveSyncer::ChangesPending, 1},
                                                      {LiveSyncer::State(7), 1}};
    for (const auto &step : map) {
        // The slot is called directly to reach states that a simulated device would not produce on
        // demand. State 7 comes after ChangesPending, so the expected 1 is the value kept from
        // that step.
        manager.onSyncStateChanged(step.first);
        QCOMPARE(manager.presetLink(), step.second);
    }
    // One start came from bringPresetInSync() and one from the Synchronizing step. Neither the
    // live change nor ChangesPending counts as a start.
    QCOMPARE(started.size(), 2);
    const QList<QPair<ConnectionPulser::ConnectionState, int>> connection = {{ConnectionPulser::Pulsing, 1},
                                                                             {ConnectionPulser::Off, 2},
                                                                             {ConnectionPulser::ConnectionState(5), 2},
                                                                             {ConnectionPulser::Connected, 0}};
    for (const auto &step : connection) {
        // State 5 comes directly after Off and must keep the 2. The last step shows that an
        // ignored value does not block the ones that follow.
        manager.onConnectionStateChanged(step.first);
        QCOMPARE(manager.connectionLink(), step.second);
    }
}

void TestSyncManager::stoppedPulserIsRestartedByResync()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    rig.connectPulser();
    QVERIFY(rig.bringPresetInSync(*m_base));
    QCOMPARE(manager.linkState(), int(SyncManager::LinkInSync));

    // A refused pulse stops the pulser.
    rig.pulser->startPulsing(SyncManager::pulsePeriod, SyncManager::connectionTimeout);
    QCoreApplication::processEvents();
    // Takes the newest open pulse, since an older one may still be waiting.
    rig.dev.reject(rig.dev.unanswered(V2DeviceCommandFactory::ConnectionPulseMsg, false).last());
    QTRY_COMPARE(rig.pulser->connectionState(), ConnectionPulser::Off);
    QCOMPARE(manager.linkState(), int(SyncManager::LinkOutOfSync));

    QSignalSpy progress(&manager, &SyncManager::syncProgressed);
    QSignalSpy started(&manager, &SyncManager::presetSyncStarted);
    // The stopped pulser's last pulse lets the device leave connection mode.
    QCoreApplication::processEvents();
    rig.dev.answerAll(V2DeviceCommandFactory::ConnectionPulseMsg);
    QCOMPARE(rig.pulser->connectionState(), ConnectionPulser::Off);
    // Back in the event loop, as a user's click is: the ended pulses are gone.
    QTest::qWait(10);
    // Counted just before the resync, so that mid(pulses) below returns only the pulses sent
    // because of it.
    const int pulses = rig.dev.commands(V2DeviceCommandFactory::ConnectionPulseMsg).size();
    manager.resync();
    // Progress starts at 0 within the resync() call, and the pulser is running again before the
    // event loop gets a turn.
    QCOMPARE(progress.first().first().toDouble(), 0.0);
    QCOMPARE(rig.pulser->connectionState(), ConnectionPulser::Pulsing);
    QCOMPARE(manager.connectionLink(), int(SyncManager::LinkSynchronizing));
    // resync() covers the preset too, not only the connection and the device data.
    QCOMPARE(started.size(), 1);
    QCoreApplication::processEvents();
    // The pulse asks for a 7000 ms connection time-out; the device data are
    // read again.
    const QList<DeviceCommand> newPulses = rig.dev.commands(V2DeviceCommandFactory::ConnectionPulseMsg).mid(pulses);
    QVERIFY(!newPulses.isEmpty());
    // Bytes 2 and 3 hold the time-out in little-endian order: 58 1b is 0x1b58 = 7000.
    QCOMPARE(message(newPulses.first()).payload().mid(2, 2).toHex(), QByteArray("581b"));
    QCOMPARE(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, true).size(), 1);
    rig.dev.answerAll(V2DeviceCommandFactory::ConnectionPulseMsg);
    QCOMPARE(manager.connectionLink(), int(SyncManager::LinkInSync));
}

void TestSyncManager::masterGainIsDebounced()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    QSignalSpy changed(&manager, &SyncManager::masterGainChanged);
    const double gains[] = {-10.0, -9.5, -9.0, -8.5, -8.0};
    // The changes come in one go, faster than the debounce period. Only -8.0 is above -8.5, so
    // only the last call mutes, and the command sent later has to carry the gain and the mute of
    // that same call.
    for (double gain : gains)
        manager.setMasterGain(gain, gain > -8.5);
    QCOMPARE(manager.masterGainLink(), int(SyncManager::LinkSynchronizing));
    QVERIFY(manager.isMasterGainPending());
    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false).size(), 1);
    // Two further periods give a second, unwanted command the time to appear; the size check after
    // the wait would catch it.
    QTest::qWait(2 * SyncManager::masterGainDebounce);
    const QList<DeviceCommand> sent = rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false);
    QCOMPARE(sent.size(), 1);
    // Items only (byte 0 bit 0), then 03 06, 720 = -8 dB, status 1 = muted.
    QCOMPARE(message(sent.first()).payload().toHex(), QByteArray("0100" "0306" "d002" "0100"));
    rig.dev.answer(sent.first());
    QCOMPARE(manager.masterGainLink(), int(SyncManager::LinkInSync));
    // The manager's own changes are not signalled back to the caller; masterGainChanged reports
    // values that come from the device.
    QCOMPARE(changed.size(), 0);

    // A gain below the element's range goes out as its lowest value instead
    // of wrapping around in the 16-bit field.
    manager.setMasterGain(-120.0, false);
    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false).size(), 1);
    QCOMPARE(message(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false).first()).payload().toHex(),
             QByteArray("0100" "0306" "0000" "0000"));
}

void TestSyncManager::deviceDataDoNotOverrideADebouncedGain()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    QSignalSpy gainChanged(&manager, &SyncManager::masterGainChanged);
    QSignalSpy inputChanged(&manager, &SyncManager::userInputChanged);
    // Starts the debounce period; no command has gone out when the device data arrive.
    manager.setMasterGain(-3.0, false);
    // -40 dB arrive while the change waits: not taken; the input is.
    rig.dev.refreshDeviceData(extensionItems(3, 400, 0));
    // Device data are taken item by item: the waiting gain shields gain and mute, while the input
    // from the same data is accepted and signalled.
    QVERIFY(manager.isMasterGainPending());
    QCOMPARE(manager.masterGain(), -3.0);
    QCOMPARE(gainChanged.size(), 0);
    QCOMPARE(inputChanged.size(), 1);
    QCOMPARE(manager.userInput(), Orv::UserInputDante12);

    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false).size(), 1);
    // The pending change ends with the accepted write, and from here on the device's values count
    // again.
    rig.dev.answer(rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false).first());
    // Once sent, device data set gain and mute again.
    rig.dev.refreshDeviceData(extensionItems(3, 400, 1));
    // Gain and mute changed together, from -3 dB unmuted to -40 dB muted, and arrive in a single
    // signal with both values.
    QCOMPARE(gainChanged.size(), 1);
    QCOMPARE(gainChanged.first().at(0).toDouble(), -40.0);
    QCOMPARE(gainChanged.first().at(1).toBool(), true);
    QCOMPARE(manager.masterGain(), -40.0);
    QCOMPARE(manager.masterGainLink(), int(SyncManager::LinkInSync));
}

void TestSyncManager::selectInput_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

void TestSyncManager::selectInput()
{
    QFETCH(bool, accepted);
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    // Stands in for the message boxes and records them, so that a failure can be checked without a
    // dialog waiting for a click.
    ScriptedPrompter prompts;
    QSignalSpy changed(&manager, &SyncManager::userInputChanged);
    manager.selectInput(Orv::UserInputDante34);
    // The new input shows at once, before the device has agreed. The link state is what tells the
    // user that it is still open.
    QCOMPARE(manager.userInput(), Orv::UserInputDante34);
    QCOMPARE(manager.inputLink(), int(SyncManager::LinkSynchronizing));
    // Unlike the master gain, an input selection is not debounced: one round of the event loop
    // sends it.
    QCoreApplication::processEvents();
    const QList<DeviceCommand> sent = rig.dev.unanswered(V2DeviceCommandFactory::DeviceDataMsg, false);
    QCOMPARE(sent.size(), 1);
    // Items only, then 01 04, the input, and 4 in the reserved byte.
    QCOMPARE(message(sent.first()).payload().toHex(), QByteArray("0100" "0104" "0404"));
    if (accepted) {
        rig.dev.answer(sent.first());
        QCOMPARE(manager.inputLink(), int(SyncManager::LinkInSync));
        // The signal comes with the device's acceptance and not with the request.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<Orv::UserInputType>(), Orv::UserInputDante34);
        QVERIFY(prompts.messages().isEmpty());
        return;
    }
    rig.dev.reject(sent.first());
    QCOMPARE(manager.inputLink(), int(SyncManager::LinkOutOfSync));
    QCOMPARE(manager.linkState(), int(SyncManager::LinkOutOfSync));
    // A rejected selection is reported by the box and the link state only, without a change
    // signal.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Failed Selecting Input"));
    // Until the next device data.
    rig.dev.refreshDeviceData(extensionItems(2, 600, 0));
    QCOMPARE(manager.inputLink(), int(SyncManager::LinkInSync));
    QCOMPARE(manager.userInput(), Orv::UserInputAes);
}

void TestSyncManager::failureBoxes_data()
{
    QTest::addColumn<Operation>("operation");
    // The zero-based index of the command that fails; those before it succeed. With -1 the
    // operation fails before it sends a command.
    QTest::addColumn<int>("failingStep");
    QTest::addColumn<bool>("timeOut");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Names the sub-state that has to be out of sync after the failure.
    QTest::addColumn<QString>("link");

    const QString rejected = QStringLiteral("Request rejected by device.");
    QTest::newRow("recall") << Recall << 0 << false << "Failed Recalling Preset"
                            << "An error occurred when trying to recall preset: " + rejected << "preset";
    QTest::newRow("master gain") << MasterGain << 0 << true << "Failed Sending Master Gain"
                                 << "An error occurred when trying to send Master Gain: Request timed out."
                                 << "masterGain";
    QTest::newRow("input selection") << SelectInput << 0 << false << "Failed Selecting Input"
                                     << "An error occurred when trying to select input: " + rejected << "input";
    QTest::newRow("overwrite") << Overwrite << 0 << false << "Failed Uploading User Preset"
                               << "The preset could not be uploaded to Stage left." << "preset";
    QTest::newRow("overwrite: silent recall") << Overwrite << 1 << false << "Failed Recalling Preset"
                                              << "An error occurred when trying to recall preset: " + rejected
                                              << "preset";
    // The loop in failureBoxes() does not run at all here: the manager refuses to overwrite a base
    // preset by itself.
    QTest::newRow("overwrite of a factory preset")
        << OverwriteFactoryPreset << -1 << false << "Failed Uploading User Preset"
        << "The preset could not be uploaded to Stage left." << "preset";
    QTest::newRow("save as new") << SaveAsNew << 0 << true << "Failed Uploading User Preset"
                                 << "The preset could not be uploaded to Stage left." << "preset";
    QTest::newRow("save as new: silent recall") << SaveAsNew << 1 << false << "Failed Recalling Preset"
                                                << "An error occurred when trying to recall preset: " + rejected
                                                << "preset";
    // An import takes three commands: reading the base preset (0), uploading (1) and recalling the
    // new preset (2). The following rows fail one step later each.
    QTest::newRow("import: base preset") << Import << 0 << false << "Failed Uploading Imported Preset"
                                         << "The base preset could not be obtained from \"Stage left\"." << "preset";
    QTest::newRow("import: upload") << Import << 1 << false << "Failed Uploading Imported Preset"
                                    << "The preset could not be uploaded to Stage left." << "preset";
    QTest::newRow("import: recall") << Import << 2 << true << "Failed Recalling New Preset"
                                    << "An error occurred when trying to recall the new preset: Request timed out."
                                    << "preset";
}

void TestSyncManager::failureBoxes()
{
    QFETCH(Operation, operation);
    QFETCH(int, failingStep);
    QFETCH(bool, timeOut);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, link);

    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    rig.connectPulser();
    QVERIFY(rig.bringPresetInSync(*m_base));
    rig.dev.fillPresetList(entry(0, false, "Stage Base") + entry(1, true, "Late Show"));
    // Reports user slot 1, or base slot 1 for the factory preset case. The report alone does not
    // start a resync, so the link is still in sync afterwards.
    rig.dev.reportActivePreset(PresetPosition(1, operation != OverwriteFactoryPreset), 0);
    QCOMPARE(manager.linkState(), int(SyncManager::LinkInSync));
    ScriptedPrompter prompts;

    // Prepared for every row, but only Import hands it over. It refers to base slot 0, which is
    // the preset the manager asks the device for first.
    std::unique_ptr<DevicePreset> imported(rig.user->clone());
    Orv::setPresetReference(imported.get(), QStringLiteral("Stage Base"), 0);
    switch (operation) {
    case Recall:
        manager.recallPreset(0);
        break;
    case MasterGain:
        manager.setMasterGain(-6.0, false);
        break;
    case SelectInput:
        manager.selectInput(Orv::UserInputAnalog);
        break;
    case Overwrite:
    case OverwriteFactoryPreset:
        manager.overwriteCurrentPreset();
        break;
    case SaveAsNew:
        manager.submitCurrentAsNewPreset(QStringLiteral("Late Show 2"));
        break;
    case Import:
        manager.submitNewUserPreset(std::move(imported));
        break;
    }

    // Takes the commands one at a time, because the next one is sent only after the last was
    // answered. For "import: recall" with failing step 2, step 0 answers the read with the base
    // preset, step 1 accepts the upload and step 2 lets the recall time out.
    for (int step = 0; step <= failingStep; ++step) {
        QVERIFY(QTest::qWaitFor([&] { return !rig.openOperationCommands().isEmpty(); }));
        const QList<DeviceCommand> open = rig.openOperationCommands();
        QCOMPARE(open.size(), 1);
        const DeviceCommand command = open.first();
        if (step < failingStep) {
            // A read has to return a preset image, or the operation would stop at this step; a
            // write needs just the acknowledgement.
            const bool read = message(command).flag(BasicHeader::REQ);
            rig.dev.answer(command, QByteArray(), read ? rig.image(*m_base) : QByteArray());
        } else if (timeOut) {
            rig.dev.timeOut(command);
        } else {
            rig.dev.reject(command);
        }
    }

    // The box has to be there as soon as the failure is delivered, and exactly once.
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message box = prompts.messages().first();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QVERIFY(!box.hasParent);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    const int state = link == QLatin1String("preset")       ? manager.presetLink()
                      : link == QLatin1String("masterGain") ? manager.masterGainLink()
                                                             : manager.inputLink();
    QCOMPARE(state, int(SyncManager::LinkOutOfSync));
    QCOMPARE(manager.linkState(), int(SyncManager::LinkOutOfSync));
    // A failed silent recall must not leave its flag set, since the next preset resync would then
    // be skipped.
    QVERIFY(!manager.isSilentRecallPending());
    // Leaves time for a stray follow-up, such as a recall after a failed upload or a second box.
    QTest::qWait(20);
    QVERIFY(rig.openOperationCommands().isEmpty());
    QCOMPARE(prompts.messages().size(), 1);
}

void TestSyncManager::silentRecallAfterOverwrite_data()
{
    QTest::addColumn<bool>("reportInTime");
    QTest::newRow("report within the window") << true;
    QTest::newRow("report after the window") << false;
}

void TestSyncManager::silentRecallAfterOverwrite()
{
    QFETCH(bool, reportInTime);
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    QVERIFY(rig.bringPresetInSync(*m_base));
    rig.dev.fillPresetList(entry(0, false, "Stage Base") + entry(1, true, "Late Show"));
    rig.dev.reportActivePreset(PresetPosition(1, true), 0, true);
    QCOMPARE(rig.dev.device->activePresetIndex(), 1);
    // Created before the operation starts, so that it also catches the message of the timer.
    LogCapture log;

    manager.overwriteCurrentPreset();
    QCOMPARE(manager.presetLink(), int(SyncManager::LinkSynchronizing));
    QCoreApplication::processEvents();
    const QList<DeviceCommand> uploads = rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, false);
    QCOMPARE(uploads.size(), 1);
    // Flag 1 and slot 1: the upload goes to the active user preset's own slot.
    QCOMPARE(arguments(uploads.first()).toHex(), QByteArray("01000100"));
    QCOMPARE(uploads.first().payload(), rig.image(*rig.user));
    rig.dev.answer(uploads.first());
    // Already pending when the upload is accepted, before the recall command has gone out, so a
    // quick report from the device cannot slip through.
    QVERIFY(manager.isSilentRecallPending());
    QCoreApplication::processEvents();
    const QList<DeviceCommand> recalls = rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false);
    QCOMPARE(recalls.size(), 1);
    // Option 1 (silent), user flag, slot 1.
    QCOMPARE(arguments(recalls.first()).toHex(), QByteArray("01020100"));
    rig.dev.answer(recalls.first());
    // The device then reports its (recalled, clean) active preset.
    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, true).size(), 1);
    // For the late row, waits until the timer has closed the window and only then lets the device
    // report.
    if (!reportInTime)
        QTRY_VERIFY(!manager.isSilentRecallPending());
    QSignalSpy position(rig.dev.device.get(), &Device::activePresetPositionChanged);
    rig.dev.answer(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, true).first(),
                   bytes({0, 0x06, 1, 0}));
    QCOMPARE(position.size(), 1);

    // The window is wall-clock time: a machine that stalled past it cannot
    // show the skip.
    if (reportInTime && !manager.isSilentRecallPending())
        QSKIP("the machine stalled for longer than the silent recall window");
    // What the toolbar does on the report.
    QSignalSpy started(&manager, &SyncManager::presetSyncStarted);
    // The baseline for the transfer counts below, which tell a skipped resync from one that really
    // reads.
    const int transfers = rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size();
    manager.resyncPreset();
    QCoreApplication::processEvents();
    if (reportInTime) {
        // The skipped resync still ends the operation: the link goes to in sync without a
        // transfer, since the device recalled just what was uploaded. It also uses up the pending
        // flag, so the skip works once.
        QCOMPARE(manager.presetLink(), int(SyncManager::LinkInSync));
        QVERIFY(!manager.isSilentRecallPending());
        QCOMPARE(started.size(), 0);
        QCOMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfers);
        QCOMPARE(log.count(QStringLiteral("Silent recall was pending - omitting resync!")), 1);
        // A later report resynchronises.
        manager.resyncPreset();
        QCoreApplication::processEvents();
    } else {
        QCOMPARE(log.count(QStringLiteral("SilentRecallPendingTimer went into timeout...")), 1);
    }
    // Both rows end with one started resync: in time it is the second call, after the window the
    // first. Only one transfer is added because the first of its reads stays unanswered.
    QCOMPARE(started.size(), 1);
    QCOMPARE(rig.dev.commands(V2DeviceCommandFactory::PresetTransferMsg).size(), transfers + 1);
}

void TestSyncManager::saveAsNewTakesTheFirstFreeUserSlot()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    QVERIFY(rig.bringPresetInSync(*m_base));
    // User slots 0 and 1 are taken, so the new preset has to go to slot 2.
    rig.dev.fillPresetList(entry(0, false, "Stage Base") + entry(0, true, "Matinee") + entry(1, true, "Late Show"));
    QSignalSpy link(&manager, &SyncManager::linkStateChanged);

    manager.submitCurrentAsNewPreset(QStringLiteral("Encore"));
    // The preset is renamed within the call, before the upload is sent, so the image already
    // carries the new name.
    QCOMPARE(rig.user->name(), QStringLiteral("Encore"));
    QCoreApplication::processEvents();
    const QList<DeviceCommand> uploads = rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, false);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(arguments(uploads.first()).toHex(), QByteArray("01000200"));
    // The uploaded image is converted back, which checks what the device would store and not just
    // what the preset in memory says.
    std::unique_ptr<DevicePreset> uploaded = m_registry->binaryConverter()->toPreset(uploads.first().payload());
    QCOMPARE(uploaded->presetTypeId(), int(UserType));
    QCOMPARE(uploaded->name(), QStringLiteral("Encore"));
    rig.dev.answer(uploads.first());
    QVERIFY(manager.isSilentRecallPending());
    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false).size(), 1);
    // Silent (1), user flag (02) and slot 2, the slot just written.
    QCOMPARE(arguments(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false).first()).toHex(),
             QByteArray("01020200"));
    rig.dev.answerAll(V2DeviceCommandFactory::ActivePresetMsg);
    // Saving leaves the preset link alone.
    QCOMPARE(manager.presetLink(), int(SyncManager::LinkInSync));
    QCOMPARE(link.size(), 0);
}

void TestSyncManager::importUploadsOnItsBasePreset()
{
    Rig rig(*m_registry);
    SyncManager &manager = rig.make();
    QVERIFY(rig.bringPresetInSync(*m_base));

    std::unique_ptr<DevicePreset> preset(m_registry->createPreset(UserType));
    // The structure of the base preset comes first, then the value that differs from it.
    Orv::adaptStructureToBasePreset(preset.get(), m_base.get());
    // Slot 4 differs from the active slot 0, so the read below shows that the manager follows the
    // reference and not the active preset.
    Orv::setPresetReference(preset.get(), QStringLiteral("Stage Base"), 4);
    preset->setValue(at(output(2), "gain"), -7.5);
    preset->setName(QStringLiteral("Imported"));
    // Ownership passes to the manager with the move. The QPointer turns null when the preset is
    // deleted, so the test can watch its lifetime.
    QPointer<DevicePreset> imported = preset.get();
    manager.submitNewUserPreset(std::move(preset));
    QCOMPARE(manager.presetLink(), int(SyncManager::LinkSynchronizing));

    QCoreApplication::processEvents();
    QList<DeviceCommand> reads = rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, true);
    QCOMPARE(reads.size(), 1);
    // The base preset it names, kind base, from all components.
    QCOMPARE(arguments(reads.first()).toHex(), QByteArray("00000400"));
    QCOMPARE(int(message(reads.first()).component()), 254);
    rig.dev.answer(reads.first(), QByteArray(), rig.image(*m_base));

    // The preset has to live on until it is uploaded. Its context is its child and is deleted
    // together with it.
    QVERIFY(imported);
    auto *context = qobject_cast<UserPresetContext *>(imported->context());
    QVERIFY(context);
    QCOMPARE(context->parent(), imported.data());
    QVERIFY(context->basePreset());
    QCOMPARE(context->basePreset()->name(), QStringLiteral("Stage Base"));

    QCoreApplication::processEvents();
    const QList<DeviceCommand> uploads = rig.dev.unanswered(V2DeviceCommandFactory::PresetTransferMsg, false);
    QCOMPARE(uploads.size(), 1);
    // No preset list was filled in, so no user slot is taken and the first one, 0, is used. The 4
    // refers to a base preset and plays no part here.
    QCOMPARE(arguments(uploads.first()).toHex(), QByteArray("01000000"));
    std::unique_ptr<DevicePreset> uploaded = m_registry->binaryConverter()->toPreset(uploads.first().payload());
    QCOMPARE(uploaded->name(), QStringLiteral("Imported"));
    QCOMPARE(uploaded->value(at(output(2), "gain")).toDouble(), -7.5);
    rig.dev.answer(uploads.first());

    QTRY_COMPARE(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false).size(), 1);
    // A plain recall of the slot it went to.
    QCOMPARE(arguments(rig.dev.unanswered(V2DeviceCommandFactory::ActivePresetMsg, false).first()).toHex(),
             QByteArray("00020000"));
    // The manager lets go of the imported preset without waiting for the answer to the recall,
    // which this test never gives.
    QTRY_VERIFY(imported.isNull());
    // The device's report of its new active preset lets the toolbar resync.
    QCOMPARE(manager.presetLink(), int(SyncManager::LinkSynchronizing));
}

QTEST_MAIN(TestSyncManager)
#include "tst_syncmanager.moc"
