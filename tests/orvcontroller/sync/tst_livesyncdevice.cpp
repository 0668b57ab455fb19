// The synchronisation manager and its live synchroniser against a simulated
// ORV device (answering every 2 ms) kept connected by a connection pulser,
// on a recalled base preset whose outputs the user controls and whose EQs
// and filters are all released. The messages the device receives are held
// against an independent decoder (tests/tools/livemessages.py, crossover
// sections against scipy.signal designs); the device's working preset must
// end with every value sent.

#include "builtinresources.h"
#include "connectionpulser.h"
#include "devicerequest.h"
#include "livecmd.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "presetdescription.h"
#include "pythontool.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "treeitemdescription.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <algorithm>

using namespace SyncFixture;

namespace {

// Milliseconds, passed to setResponseInterval() in init(). Answers come in through the event loop,
// so the tests wait with the QTRY macros instead of comparing straight after a setter.
constexpr int answerInterval = 2;

// The simulated device, keeping every message it executes.
class CapturingMockDevice : public OrvMockDevice
{
public:
    using OrvMockDevice::OrvMockDevice;

    // The bytes are copied before the base class runs the command, so a command it refuses is
    // recorded too. Only the header is kept, which for live messages is the entire message because
    // their records are part of the header bytes.
    Answer executeCmd(const DeviceCommand &command) override
    {
        executed << command.header()->bytes();
        return OrvMockDevice::executeCmd(command);
    }

    // Selects by type and REQ flag: by default messages without the flag, with true the reads,
    // which savedPresetIsRecalledSilently() counts. The result keeps the order of execution, and
    // checkMessages() relies on that when it pairs messages with expectations by position.
    QList<QByteArray> messages(quint8 type, bool request = false) const
    {
        QList<QByteArray> found;
        for (const QByteArray &bytes : executed) {
            const BasicHeader header(bytes);
            if (header.msgType() == type && header.flag(BasicHeader::REQ) == request)
                found << bytes;
        }
        return found;
    }

    QList<QByteArray> executed;
};

// The live messages of each batch: the requests sent in one pass of the
// event loop, read before any of them is answered.
class BatchRecorder : public QObject
{
public:
    explicit BatchRecorder(Device *device)
    {
        connect(device, &Device::requestSent, this, &BatchRecorder::onRequestSent);
    }

    // In sending order, without empty entries: a pass that sent no live command adds nothing. The
    // index therefore matches the batch number counted in burstKeepsEveryLastValue().
    QList<QList<QByteArray>> batches;

private:
    // The first request of a pass queues close() and the following ones only join the list. The
    // queued call runs once control is back in the event loop, so requests sent in one go end up
    // in one batch.
    void onRequestSent(DeviceRequest *request)
    {
        if (m_open.isEmpty())
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        m_open << request;
    }

    void close()
    {
        QList<QByteArray> batch;
        for (const QPointer<DeviceRequest> &request : qAsConst(m_open)) {
            // A request that was deleted before the queued call ran has left a null pointer and is
            // skipped.
            if (!request)
                continue;
            for (const DeviceCommand &command : request->pendingCommands()) {
                // The device signals its other requests through the same signal; they must not
                // appear in a batch or open one of their own.
                if (msgType(command) == V2DeviceCommandFactory::LiveCommand)
                    batch << command.header()->bytes();
            }
        }
        m_open.clear();
        if (!batch.isEmpty())
            batches << batch;
    }

    // Non-empty exactly while a close() is queued. The recorder does not own the requests, hence
    // the guarded pointers.
    QList<QPointer<DeviceRequest>> m_open;
};

// One record the decoder should find in a message. The flag is the delay-recompute mark, given as
// 0 or 1 because the decoder receives JSON numbers.
QJsonObject record(const TreeItemAddress &address, const QVariant &value, bool flag = false)
{
    return QJsonObject{{"address", address.toString()}, {"value", QJsonValue::fromVariant(value)}, {"flag", flag ? 1 : 0}};
}

// The order matters: indexOf() turns a name into the list position that is written to the preset
// and passed to the decoder, so Bessel is 1 and Linkwitz-Riley 3.
const QStringList characteristics{"Critical", "Bessel", "Butterworth", "Linkwitz-Riley"};

// One crossover filter, used both to set the preset and to state what must arrive. Type and
// characteristic are kept as texts and turned into list positions where they are written.
struct Crossover
{
    int output;
    int filter;
    // Goes into the expectation only and is not written to the preset. In this test filter 0 of an
    // output occupies slots 3 to 6 and filter 1 slots 7 and 8.
    QVector<int> eqSlots;
    QString filterType;
    QString characteristic;
    int order;
    double frequency;
    bool active;
};

// Stands for all records of a crossover at once. It names the design and its slots instead of
// coefficients, so the decoder works out the filter sections by itself and no number from the
// tested code enters the expectation.
QJsonObject crossoverRecords(const Crossover &c)
{
    QJsonArray slotList;
    for (int slot : c.eqSlots)
        slotList << slot;
    // Low Pass becomes 0 and any other text 1, the same mapping editsReachTheDevice() uses when it
    // writes the type.
    return QJsonObject{{"crossover", QJsonObject{{"output", c.output},
                                                 {"slots", slotList},
                                                 {"filtertype", c.filterType == QLatin1String("Low Pass") ? 0 : 1},
                                                 {"characteristic", characteristics.indexOf(c.characteristic)},
                                                 {"order", c.order},
                                                 {"frequency", c.frequency},
                                                 {"active", c.active}}}};
}

// Replaces the index of the output's filter element, so output 1 with filter 1 gives filter[1]
// below output[1]. The result also serves as a prefix for finding the crossover a changed address
// belongs to.
TreeItemAddress filterAddress(const Crossover &c)
{
    return at(output(c.output), "filter").withLastIndex(c.filter);
}

} // namespace

// init() runs before each test function and each data row, so every case starts with a new device,
// user preset and manager that are already in sync. Only the registry is shared between them.
class TestLiveSyncDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editsReachTheDevice();
    void burstKeepsEveryLastValue_data();
    void burstKeepsEveryLastValue();
    void masterGainAndInputReachTheDevice();
    void savedPresetIsRecalledSilently();

private:
    // Runs the Python checker over the messages with their expectations and
    // fails on any difference it reports.
    void checkMessages(const QList<QByteArray> &messages, const QJsonArray &expectations);
    std::unique_ptr<DevicePreset> workingPreset() const;

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<CapturingMockDevice> m_device;
    ConnectionPulser *m_pulser = nullptr;
    std::unique_ptr<DevicePreset> m_user;
    std::unique_ptr<SyncManager> m_manager;
};

void TestLiveSyncDevice::initTestCase()
{
    initBuiltinDescriptions();
    m_registry = makeRegistry();
}

// The order of steps counts: the base preset is stored and recalled before the pulser connects,
// and the connection stands before the manager asks for the resync, which reads both presets from
// the device.
void TestLiveSyncDevice::init()
{
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setDeviceTypeId(deviceType);
    m_device = std::make_unique<CapturingMockDevice>(factory.deviceData(), m_registry->binaryConverter(),
                                                     m_registry->presetPreprocessor(deviceType));
    m_device->setResponseInterval(answerInterval);
    std::unique_ptr<DevicePreset> base = makeBasePreset(*m_registry);
    QVERIFY(m_device->addPreset(base.get(), false));
    m_device->recallPresetAt(0, 0);
    // The second position is an optional that is filled some time after the recall. Waiting here
    // also keeps the next line from dereferencing an empty one.
    QTRY_VERIFY(m_device->secondPosition().has_value());
    QCOMPARE(*m_device->secondPosition(), PresetPosition(0, false));

    m_pulser = new ConnectionPulser(m_device.get());
    m_pulser->startPulsing(SyncManager::pulsePeriod, SyncManager::connectionTimeout);
    QTRY_VERIFY(m_pulser->isConnected());

    m_user.reset(m_registry->createPreset(UserType));
    m_manager = std::make_unique<SyncManager>(m_user.get(), m_device.get(), m_pulser);
    // A new manager does not synchronise on its own; it stays out of sync until resyncPreset() is
    // called.
    QCOMPARE(m_manager->linkState(), int(SyncManager::LinkOutOfSync));
    m_manager->resyncPreset();
    // The 60 seconds are an upper limit for slow machines; the macro returns as soon as the state
    // is reached.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->linkState(), int(SyncManager::LinkInSync), 60000);
    // Shows that the resync gave the user preset the structure of the base preset. The tests
    // address these outputs and filters and would otherwise write to elements that do not exist.
    QCOMPARE(m_user->outputCount(), baseOutputs);
    QCOMPARE(m_user->childCount(output(2), S("filter")), 2);
    // Connecting and resyncing have left messages of their own; from here on the tests count and
    // compare from zero.
    m_device->executed.clear();
}

// Reverse order of creation: the manager was given raw pointers to the user preset and the device,
// so it has to go before both.
void TestLiveSyncDevice::cleanup()
{
    m_manager.reset();
    m_user.reset();
    m_device.reset();
}

// Decodes the image the simulated device holds for its working position, so a test sees what
// arrived there and not what the manager assumes. Each call converts anew, which makes the result
// a snapshot owned by the caller.
std::unique_ptr<DevicePreset> TestLiveSyncDevice::workingPreset() const
{
    return m_registry->binaryConverter()->toPreset(m_device->storedImage(PresetPosition::workingPreset()));
}

// Message i is held against expectation i, and all pairs go to the decoder in one run. A failing
// QtTest macro returns from this function only: the test is marked as failed, but the caller
// carries on with its next line.
void TestLiveSyncDevice::checkMessages(const QList<QByteArray> &messages, const QJsonArray &expectations)
{
    // Must come first, since the loop below indexes the expectations with the message index.
    QCOMPARE(messages.size(), expectations.size());
    QJsonArray list;
    for (int i = 0; i < messages.size(); ++i)
        list << QJsonObject{{"hex", QString::fromLatin1(messages.at(i).toHex())}, {"expect", expectations.at(i)}};
    const QJsonObject request{
        {"description", QStringLiteral(SORVANE_SOURCE_DIR "/libquennet/preset/descriptions/userconfig.xml")},
        {"messages", list}};
    const QByteArray output =
        runPython({toolScript(QStringLiteral("livemessages.py"))}, QJsonDocument(request).toJson());
    // Empty output would parse to an empty result list and look like a wrong count. This check
    // separates a decoder that did not run from one that disagrees.
    QVERIFY2(!output.isEmpty(), "the decoder did not run");
    const QJsonArray results = QJsonDocument::fromJson(output).object().value("results").toArray();
    // Output that is not valid JSON yields an empty array, and the loop below would then pass
    // without having checked a single message.
    QCOMPARE(results.size(), messages.size());
    for (int i = 0; i < results.size(); ++i) {
        const QJsonObject result = results.at(i).toObject();
        const QJsonArray errors = result.value("errors").toArray();
        QStringList texts;
        for (const QJsonValue &error : errors)
            texts << error.toString();
        // Stops at the first message with differences and prints its position, the records the
        // decoder read and all differences found in it.
        QVERIFY2(errors.isEmpty(), qPrintable(QStringLiteral("message %1 (%2): %3")
                                                  .arg(i)
                                                  .arg(result.value("records").toVariant().toStringList().join(' '))
                                                  .arg(texts.join("; "))));
    }
}

// Two batches are sent, with the first answered completely before the second begins. Expectations
// are collected in sending order and checked together at the end, because the device's message
// list is not cleared in between.
void TestLiveSyncDevice::editsReachTheDevice()
{
    // First batch: four crossover filters, set element by element.
    const QList<Crossover> filters = {
        {0, 0, {3, 4, 5, 6}, "Low Pass", "Butterworth", 4, 1200.0, true},
        {1, 1, {7, 8}, "High Pass", "Bessel", 3, 150.0, true},
        {2, 0, {3, 4, 5, 6}, "Low Pass", "Linkwitz-Riley", 8, 800.0, true},
        {2, 1, {7, 8}, "High Pass", "Critical", 2, 3000.0, true},
    };
    // One entry per message, itself an array because a message may carry several records.
    QJsonArray expected;
    // The expected order is taken from the preset's own signals and not from the calls below,
    // since an element set to the value it already has need not be announced.
    QSignalSpy changes(m_user.get(), &DevicePreset::valueChanged);
    for (const Crossover &c : filters) {
        const TreeItemAddress filter = filterAddress(c);
        // Enumerations are written as list positions.
        m_user->setValue(filter.subAddress("filtertype"), c.filterType == QLatin1String("Low Pass") ? 0 : 1);
        m_user->setValue(filter.subAddress("characteristic"), characteristics.indexOf(c.characteristic));
        m_user->setValue(filter.subAddress("order"), c.order);
        m_user->setValue(filter.subAddress("frequency"), c.frequency);
        m_user->setValue(filter.subAddress("active"), c.active);
    }
    // One message per changed live element (the filter type is none), in
    // first-change order, each with the slots as they are when the batch
    // leaves.
    QList<TreeItemAddress> changed;
    for (const QList<QVariant> &arguments : qAsConst(changes)) {
        const TreeItemAddress address = arguments.first().value<TreeItemAddress>();
        // Drops the filter types, which are not live, and repeated changes, so each address stays
        // at the place of its first change.
        if (Orv::isLiveAddress(address) && !changed.contains(address))
            changed << address;
    }
    // Of the five elements written per filter four are live. Three per filter, twelve in all, are
    // demanded, because one may have held its value already. The bound also keeps the next loop
    // from passing on a nearly empty list.
    QVERIFY(changed.size() >= filters.size() * 3);
    for (const TreeItemAddress &address : qAsConst(changed)) {
        // The result is dereferenced directly, so every address in the list has to lie below one
        // of the four filters. An edit elsewhere placed before this loop would break that.
        const Crossover &c = *std::find_if(filters.cbegin(), filters.cend(), [&](const Crossover &candidate) {
            return address.startsWith(filterAddress(candidate));
        });
        const QString tag = address.lastTag();
        // Characteristic and order are expected as texts, for example Butterworth and 4, although
        // they were set as numbers. Frequency and active are read back from the preset as they
        // are.
        const QVariant value = tag == QLatin1String("characteristic") ? QVariant(c.characteristic)
            : tag == QLatin1String("order")                           ? QVariant(QString::number(c.order))
                                                                      : m_user->value(address);
        // Uses the final settings for every message of a filter: the batch leaves after the last
        // edit, so the message for the first changed element already carries the finished
        // crossover.
        expected << QJsonArray{record(address, value), crossoverRecords(c)};
    }
    // Without this wait the edits below could join the first batch, and an element changed in both
    // parts would be sent once instead of twice.
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->linkState(), int(SyncManager::LinkInSync), 60000);
    // Kept to show at the end that the first batch held exactly one message per changed address.
    const QList<QByteArray> firstBatch = m_device->messages(V2DeviceCommandFactory::LiveCommand);

    // Second batch: plain values, one EQ band, and two filters changed again.
    m_user->setValue(at(input(0), "gain"), 3.5);
    m_user->setValue(at(input(1), "mute"), true);
    m_user->setValue(at(input(0), "delay"), 48);
    m_user->setValue(at(output(1), "gain"), -12.5);
    m_user->setValue(at(output(2), "mute"), true);
    m_user->setValue(at(output(0), "phase-inversion"), true);
    m_user->setValue(at(output(1), "post-fir-delay"), 30);
    m_user->setValue(at(input(1), "eq[0]/frequency"), 250.0);
    m_user->setValue(at(input(1), "eq[0]/gain"), -4.0);
    m_user->setValue(at(input(1), "eq[0]/quality"), 1.5);
    m_user->setValue(at(output(2), "eq[2]/gain"), 6.0);
    m_user->setValue(filterAddress(filters.at(0)).subAddress("frequency"), 1500.0);
    m_user->setValue(filterAddress(filters.at(1)).subAddress("active"), false);
    // Changing the frequency alone sends the slots of the filter again, so the expectation needs
    // the complete settings with just this value replaced.
    Crossover moved = filters.at(0);
    moved.frequency = 1500.0;
    Crossover off = filters.at(1);
    off.active = false;

    // Thirteen edits, thirteen messages, listed in the order of the calls above. In band eq[0] of
    // input 1 the frequency and the gain carry the flag, while the quality, the last value of that
    // band, does not.
    QJsonArray second{
        QJsonArray{record(at(input(0), "gain"), 3.5)},
        QJsonArray{record(at(input(1), "mute"), true)},
        QJsonArray{record(at(input(0), "delay"), 48)},
        QJsonArray{record(at(output(1), "gain"), -12.5)},
        QJsonArray{record(at(output(2), "mute"), true)},
        QJsonArray{record(at(output(0), "phase-inversion"), true)},
        // The output's delay: its base pre-FIR delay (40) and the post-FIR delay.
        QJsonArray{record(at(output(1), "delay"), preFirDelays[1] + 30), record(at(output(1), "post-fir-delay"), 30)},
        QJsonArray{record(at(input(1), "eq[0]/frequency"), 250.0, true)},
        QJsonArray{record(at(input(1), "eq[0]/gain"), -4.0, true)},
        QJsonArray{record(at(input(1), "eq[0]/quality"), 1.5)},
        QJsonArray{record(at(output(2), "eq[2]/gain"), 6.0)},
        QJsonArray{record(filterAddress(moved).subAddress("frequency"), 1500.0), crossoverRecords(moved)},
        QJsonArray{record(filterAddress(off).subAddress("active"), false), crossoverRecords(off)},
    };
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->linkState(), int(SyncManager::LinkInSync), 60000);
    for (const QJsonValue &message : second)
        expected << message;
    checkMessages(m_device->messages(V2DeviceCommandFactory::LiveCommand), expected);
    QCOMPARE(firstBatch.size(), changed.size());

    // The device wrote the user preset's addresses into its working preset.
    const std::unique_ptr<DevicePreset> working = workingPreset();
    // The values have passed through the binary format and are chosen to survive it: a gain is
    // stored in tenths of a dB plus 800, so 3.5 becomes 835 and -12.5 becomes 675.
    QCOMPARE(working->value(at(input(0), "gain")).toDouble(), 3.5);
    QCOMPARE(working->value(at(input(1), "mute")).toBool(), true);
    QCOMPARE(working->value(at(input(0), "delay")).toInt(), 48);
    QCOMPARE(working->value(at(output(1), "gain")).toDouble(), -12.5);
    QCOMPARE(working->value(at(output(2), "mute")).toBool(), true);
    QCOMPARE(working->value(at(output(0), "phase-inversion")).toBool(), true);
    // 40 + 30 = 70: the device holds the sum under the delay and the post-FIR part separately
    // under its own address.
    QCOMPARE(working->value(at(output(1), "delay")).toInt(), preFirDelays[1] + 30);
    QCOMPARE(working->value(at(output(1), "post-fir-delay")).toInt(), 30);
    QCOMPARE(working->value(at(input(1), "eq[0]/frequency")).toDouble(), 250.0);
    QCOMPARE(working->value(at(input(1), "eq[0]/gain")).toDouble(), -4.0);
    QCOMPARE(working->value(at(input(1), "eq[0]/quality")).toDouble(), 1.5);
    QCOMPARE(working->value(at(output(2), "eq[2]/gain")).toDouble(), 6.0);
    QCOMPARE(working->value(filterAddress(moved).subAddress("frequency")).toDouble(), 1500.0);
    QCOMPARE(working->value(filterAddress(off).subAddress("active")).toBool(), false);
    // Live messages alter the working preset and not the stored one, so the device and its
    // reported state both have to show the difference.
    QVERIFY(m_device->isModified());
    QVERIFY(m_device->isActivePresetDirty());
}

// A single gain makes a whole batch collapse into one message. The mixed row puts two values of
// one EQ band among unrelated ones, which brings the delay-recompute flag into play.
void TestLiveSyncDevice::burstKeepsEveryLastValue_data()
{
    QTest::addColumn<QList<TreeItemAddress>>("addresses");
    QTest::newRow("one gain") << QList<TreeItemAddress>{at(output(1), "gain")};
    QTest::newRow("mixed") << QList<TreeItemAddress>{at(output(0), "gain"), at(input(1), "gain"),
                                                     at(output(2), "eq[1]/gain"), at(output(2), "eq[1]/frequency"),
                                                     at(input(0), "delay")};
}

// Makes 1000 timed edits while batches leave and answers arrive, and logs for each edit the batch
// it falls into. Afterwards every recorded batch is compared with what the log says it should
// contain.
void TestLiveSyncDevice::burstKeepsEveryLastValue()
{
    QFETCH(QList<TreeItemAddress>, addresses);
    constexpr int edits = 1000;
    // Has to exist before the first edit, so that its first batch is number 0 of the log as well.
    BatchRecorder recorder(m_device.get());

    // Which batch each edit falls into, and the value it wrote.
    struct Edit
    {
        int batch;
        TreeItemAddress address;
        QVariant value;
    };
    QVector<Edit> done;
    const LiveSyncer *syncer = m_manager->liveSyncer();
    // The first change that starts the batch timer raises this to 0, the index of the first
    // recorded batch.
    int batch = -1;
    int count = 0;
    // A fixed start value repeats the same sequence of addresses and values in each run; only the
    // timing differs.
    quint32 seed = 12345;
    QTimer drag;
    // An edit about every 3 ms against an answer every 2 ms makes edits, sending and answers
    // overlap.
    drag.setInterval(3);
    connect(&drag, &QTimer::timeout, this, [&] {
        // A linear congruential generator that relies on unsigned wrap-around. The address and the
        // step are taken from higher bits because the lowest bits of such a generator repeat after
        // very few steps.
        seed = seed * 1103515245u + 12345u;
        const TreeItemAddress address = addresses.at(int((seed >> 16) % quint32(addresses.size())));
        // 0 to 399, which gives gains from -40.0 to -0.1, frequencies from 100 to 1097.5 and
        // delays from 0 to 1197.
        const int step = int((seed >> 8) % 400u);
        QVariant value;
        if (address.lastTag() == QLatin1String("gain"))
            value = -40.0 + step * 0.1;
        else if (address.lastTag() == QLatin1String("frequency"))
            value = 100.0 + step * 2.5;
        else
            value = step * 3;
        // A change that starts the batch timer opens the next batch.
        const bool batchOpen = syncer->isBatchTimerActive();
        // Like the timer state above, this has to be read before setValue(), which may change
        // both.
        const QVariant before = m_user->value(address);
        m_user->setValue(address, value);
        if (!batchOpen && syncer->isBatchTimerActive())
            ++batch;
        // An edit that repeats the present value is not logged, since no batch will contain it.
        // The log takes the value read back from the preset, because that is the one to be sent.
        if (m_user->value(address) != before)
            done.append({batch, address, m_user->value(address)});
        // Counts each tick, including those that changed nothing, so the drag ends after 1000
        // attempts.
        if (++count == edits)
            drag.stop();
    });
    drag.start();
    // The edits take at least 3 seconds at this interval; the limit leaves room for a loaded
    // machine.
    QTRY_VERIFY_WITH_TIMEOUT(count == edits, 120000);
    // In sync with nothing queued: the last request of a batch may end while
    // the next batch still waits, which is in sync as well.
    QTRY_VERIFY_WITH_TIMEOUT(syncer->state() == LiveSyncer::InSync && syncer->dirtyAddresses().isEmpty()
                                 && syncer->pendingRequestCount() == 0,
                             30000);

    const PresetDescription &description = *m_user->description();
    // Converts to the raw number that travels in a message, so values are compared after the same
    // rounding on both sides.
    const auto binary = [&](const TreeItemAddress &address, const QVariant &value) {
        return quint32(description.itemDescription(address.lastTag())->binaryValueFromVariant(value));
    };
    // The counter holds the index of the last batch, hence the + 1.
    QCOMPARE(recorder.batches.size(), batch + 1);
    // With a single batch nothing would show that changes made after it has left open another one.
    QVERIFY(recorder.batches.size() > 1);
    int maxPerAddress = 0;
    for (int b = 0; b < recorder.batches.size(); ++b) {
        // What the batch should hold: each address once, in the order of its
        // first change since the last batch, with the last value written.
        QList<TreeItemAddress> order;
        QHash<QString, QVariant> last;
        for (const Edit &edit : qAsConst(done)) {
            if (edit.batch != b)
                continue;
            if (!order.contains(edit.address))
                order << edit.address;
            last[edit.address.toString()] = edit.value;
        }
        QList<TreeItemAddress> sent;
        const QList<QByteArray> batch = recorder.batches.at(b);
        for (int m = 0; m < batch.size(); ++m) {
            // Skips the 12 header bytes and reads the first record. That is enough here because
            // none of the addresses used needs more than one, unlike an output's post-FIR delay or
            // a crossover element.
            const Orv::LiveCmd cmd = Orv::LiveCmd::fromByteArray(batch.at(m).mid(12, Orv::LiveCmd::size));
            const TreeItemAddress address = Orv::liveCmdAddress(cmd);
            sent << address;
            QCOMPARE(cmd.value, binary(address, last.value(address.toString())));
            // Of the band's values queued together, all but the last wait.
            bool later = false;
            // Looks for a later entry below the same parent. Positions in the expected order are
            // used for the messages too, which the comparison of both lists after the loop
            // confirms.
            for (int n = m + 1; n < order.size(); ++n)
                later = later || order.at(n).startsWith(address.parentAddress());
            // For a plain gain the parent is the input or output itself and may match a later
            // entry, so the flag is expected for EQ bands only. With band gain, input gain, band
            // frequency in one batch, the first message carries it and the third does not.
            QCOMPARE(cmd.delayRecompute(), later && address.parentAddress().lastTag() == QLatin1String("eq"));
        }
        // The expected order holds each address once, so this rules out missing, additional,
        // repeated and misplaced messages.
        QCOMPARE(sent, order);
        for (const TreeItemAddress &address : qAsConst(sent))
            maxPerAddress = qMax(maxPerAddress, int(sent.count(address)));
    }
    // Exactly 1: the value would stay 0 if no message had been examined at all.
    QCOMPARE(maxPerAddress, 1);

    // The device ends with every last value.
    const std::unique_ptr<DevicePreset> working = workingPreset();
    // Covers every address of the row, also one whose last edit left many batches before the end.
    for (const TreeItemAddress &address : qAsConst(addresses)) {
        QCOMPARE(binary(address, working->value(address)), binary(address, m_user->value(address)));
        QVERIFY(working->value(address) == m_user->value(address));
    }
}

// Master gain and input selection belong to the device and not to the preset: they travel in
// device data messages and have link states of their own.
void TestLiveSyncDevice::masterGainAndInputReachTheDevice()
{
    // Set up before the gain changes, so the count of one further down also shows that those did
    // not announce an input change.
    QSignalSpy inputChanged(m_manager.get(), &SyncManager::userInputChanged);
    // Two bursts of five changes, the second after the first has gone.
    for (int burst = 0; burst < 2; ++burst) {
        // Burst 0 runs from -20 to -16 dB and burst 1 from -10 to -6 dB. Mute is requested by the
        // last call of burst 0 alone, so the end values of the two bursts differ in both parts.
        for (int i = 0; i < 5; ++i)
            m_manager->setMasterGain(-20.0 + burst * 10 + i, i == 4 && burst == 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_manager->masterGainLink(), int(SyncManager::LinkInSync), 60000);
        // Five calls give one message, holding the last values. The list is not cleared between
        // the bursts, hence burst + 1.
        QCOMPARE(m_device->messages(V2DeviceCommandFactory::DeviceDataMsg).size(), burst + 1);
    }
    // -6 dB (raw 740) and no mute, from the last call.
    const QByteArray gainItem = ExtensionItem::find(m_device->deviceDataExtension(), ExtensionItem::MasterGain);
    // The raw gain is stored low byte first: 740 = 0x02E4 appears as e4 02. The two bytes after it
    // hold the mute state, 0 here and 01 00 in the first burst.
    QCOMPARE(gainItem.toHex(), QByteArray("0306e4020000"));
    const QByteArray first = BasicHeader(m_device->messages(V2DeviceCommandFactory::DeviceDataMsg).first()).payload();
    // The first burst: -16 dB (raw 640), muted.
    QCOMPARE(first.toHex(), QByteArray("0100" "0306" "8002" "0100"));
    QCOMPARE(m_manager->masterGain(), -6.0);
    QCOMPARE(m_manager->masterMute(), false);

    m_manager->selectInput(Orv::UserInputAes);
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->inputLink(), int(SyncManager::LinkInSync), 60000);
    QTRY_COMPARE(inputChanged.size(), 1);
    QCOMPARE(ExtensionItem::find(m_device->deviceDataExtension(), ExtensionItem::InputSelection).toHex(),
             QByteArray("01040204"));
    QCOMPARE(Orv::userInputForDevice(m_device.get()), Orv::UserInputAes);
    // Neither the gain nor the input selection may disturb the link of the preset.
    QCOMPARE(m_manager->linkState(), int(SyncManager::LinkInSync));
}

// Saving leaves the new user preset active on the device, and the report of that would normally
// lead to a full resync. The manager is expected to skip this one, which shows in the unchanged
// number of preset reads.
void TestLiveSyncDevice::savedPresetIsRecalledSilently()
{
    m_user->setValue(at(output(0), "gain"), -9.0);
    QTRY_COMPARE_WITH_TIMEOUT(m_manager->linkState(), int(SyncManager::LinkInSync), 60000);
    QVERIFY(m_device->isActivePresetDirty());
    // With the REQ flag only reads are counted, so uploading or saving a preset does not alter the
    // number.
    const int reads = m_device->messages(V2DeviceCommandFactory::PresetTransferMsg, true).size();
    // The toolbar's part: a new active preset asks for a resync.
    bool lapsed = false;
    connect(m_device.get(), &Device::activePresetPositionChanged, m_manager.get(), [&] {
        // Checked before resyncPreset(), since that call may use up the pending silent recall.
        // Once set, the mark stays set for later reports.
        lapsed = lapsed || !m_manager->isSilentRecallPending();
        m_manager->resyncPreset();
    });

    m_manager->submitCurrentAsNewPreset(QStringLiteral("Encore"));
    // This is the position inside the simulated device; the position known to the program follows
    // with the next report, which the line after waits for.
    QTRY_COMPARE(m_device->simulatedActivePosition(), PresetPosition(0, true));
    // Both conditions have to hold at the same moment: the new position has been reported and the
    // mark left by the gain edit is gone.
    QTRY_VERIFY(m_device->activePosition() == PresetPosition(0, true) && !m_device->isActivePresetDirty());
    QTRY_VERIFY(!m_manager->isSilentRecallPending());
    // The window is wall-clock time: a machine that stalled past it cannot
    // show the skip.
    if (lapsed)
        QSKIP("the machine stalled for longer than the silent recall window");
    // The report of the recalled preset started no resync.
    QCOMPARE(m_device->messages(V2DeviceCommandFactory::PresetTransferMsg, true).size(), reads);
    QCOMPARE(m_manager->linkState(), int(SyncManager::LinkInSync));
    QCOMPARE(m_device->presetList().nameOf(PresetPosition(0, true)), QStringLiteral("Encore"));
    const std::unique_ptr<DevicePreset> stored =
        m_registry->binaryConverter()->toPreset(m_device->storedImage(PresetPosition(0, true)));
    // The edited gain is in the stored user preset, so the working state was saved and not the
    // untouched base preset.
    QCOMPARE(stored->value(at(output(0), "gain")).toDouble(), -9.0);
    // The saved preset still builds on base preset 0; only the active position moved to the user
    // presets.
    QCOMPARE(m_device->simulatedBasePosition(), PresetPosition(0, false));
}

// Runs on a QCoreApplication, which provides the event loop for the timers and needs no display.
QTEST_GUILESS_MAIN(TestLiveSyncDevice)
#include "tst_livesyncdevice.moc"
