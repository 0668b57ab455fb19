/*
 * Tests how a preset's use of FIR taps, biquads, inputs and delay memory is counted and compared
 * with the capacities. Data rows describe outputs in the token language of ResourceFixture,
 * makePreset builds a preset from them, and a ResourceSet on that preset yields the counters.
 * Further tests look at the parts behind the totals: biquads per output, the grouping of outputs,
 * and the summing of group maxima. Both descriptions are loaded once before the first test and
 * serve all the presets, which get them as plain pointers.
 */
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "presetdescription.h"
#include "resourcefixtures.h"
#include "resourceset.h"
#include "treeitem.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ResourceFixture;

namespace {

// Kept as int because QtTest requires a streamed value to have exactly the type of its column, and
// the presetType columns are int.
constexpr int amplifierType = Orv::AmplifierPresetType;
constexpr int vt3Type = Orv::Vt3FirPresetType;

} // namespace

// Groups with sorted indices, such as "{0,1} {3}", in failure messages.
char *toString(const OutputGroups &groups)
{
    QStringList parts;
    for (const OutputGroup &group : groups) {
        QList<int> indices = group.values();
        std::sort(indices.begin(), indices.end());
        QStringList numbers;
        for (int index : indices)
            numbers << QString::number(index);
        parts << QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // QtTest frees this string with delete[] after printing it, so it has to be a fresh allocation
    // as made here, not a pointer into a local string.
    return QTest::toString(parts.join(QLatin1Char(' ')));
}

class TestResourceSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void counters_data();
    void counters();
    void capacities_data();
    void capacities();
    void biquadsOfOutput_data();
    void biquadsOfOutput();
    void outputGroups_data();
    void outputGroups();
    void channelGroups();
    void sumOfGroupMaxima();
    void allFit_data();
    void allFit();
    void countersFollowEdits();

private:
    const PresetDescription *description(const QString &path) const;

    // Owned by the test object so that the descriptions outlive the presets built from them in the
    // test functions.
    std::unique_ptr<PresetDescription> m_orv;
    std::unique_ptr<PresetDescription> m_vt3;
};

void TestResourceSet::initTestCase()
{
    initBuiltinDescriptions();
    m_orv = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    m_vt3 = std::make_unique<PresetDescription>(QStringLiteral(":/vt3config"));
}

// QtTest calls this after each data row too, so items removed in one row do not linger into the
// next.
void TestResourceSet::cleanup()
{
    // Removed tree items are deleted from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const PresetDescription *TestResourceSet::description(const QString &path) const
{
    // Every path other than ":/vt3config" selects the ":/config" description, a misspelt one
    // included.
    return path == QLatin1String(":/vt3config") ? m_vt3.get() : m_orv.get();
}

// An empty inputDelays list leaves the default input in place, which is why such rows expect 1
// input. An empty outputMap likewise keeps the default map. QStringList{""} means one output left
// at its defaults, whereas QStringList{} means no output at all.
void TestResourceSet::counters_data()
{
    QTest::addColumn<QString>("descriptionPath");
    QTest::addColumn<int>("presetType");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QList<int>>("inputDelays");
    QTest::addColumn<QList<int>>("outputMap");
    QTest::addColumn<int>("firTaps");
    QTest::addColumn<int>("biquads");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("delayMem");

    const QString orv = QStringLiteral(":/config");
    const QString vt3 = QStringLiteral(":/vt3config");

    QTest::newRow("default preset") << orv << amplifierType << QStringList{""} << QList<int>{}
                                    << QList<int>{} << 0 << 0 << 1 << 0;
    QTest::newRow("no outputs: only the input delays")
        << orv << amplifierType << QStringList{} << QList<int>{50, 20, 0} << QList<int>{} << 0 << 0
        << 3 << 70;
    // Input delays are summed and added to the channel need: 10 + 20 + 100 = 130.
    QTest::newRow("input delays add to the output need")
        << orv << amplifierType << QStringList{"in=3 delay=100"} << QList<int>{10, 20}
        << QList<int>{} << 0 << 0 << 2 << 130;
    // Both outputs keep the default input type and so share a channel. Its longest FIR is the
    // virtual one, giving 1024 for delay memory, while taps and biquads come from the real output
    // alone.
    QTest::newRow("virtual output: no taps, no biquads, but delay memory")
        << orv << amplifierType << QStringList{"fir=512 eq=3", "virtual fir=1024 eq=5"}
        << QList<int>{} << QList<int>{} << 512 << 3 << 1 << 1024;
    QTest::newRow("output on Off adds nothing")
        << orv << amplifierType << QStringList{"fir=512 eq=2", "in=16 fir=1024 eq=4 delay=77"}
        << QList<int>{} << QList<int>{} << 512 << 2 << 1 << 512;
    // Taps add up, 512 + 1024 = 1536, but biquads are a limit per output, so the larger of 10 and
    // 12 counts.
    QTest::newRow("different outputs add taps; biquads are the largest per output")
        << orv << amplifierType << QStringList{"in=3 fir=512 eq=10", "in=4 fir=1024 eq=12"}
        << QList<int>{} << QList<int>{} << 1536 << 12 << 1 << 1536;
    QTest::newRow("one channel: the longest delay counts")
        << orv << amplifierType << QStringList{"in=3 delay=100", "in=3 delay=300"} << QList<int>{}
        << QList<int>{} << 0 << 0 << 1 << 300;
    // The two maxima are taken separately and may come from different outputs: 300 + 1000 = 1300,
    // although neither output alone needs more than 1100.
    QTest::newRow("one channel: longest delay plus longest FIR")
        << orv << amplifierType << QStringList{"in=3 delay=100 fir=1000", "in=3 delay=300 fir=200"}
        << QList<int>{} << QList<int>{} << 1200 << 0 << 1 << 1300;
    // Delay and FIR are needed once per channel of the sum, 2 * (100 + 512) = 1224, while the taps
    // count once.
    QTest::newRow("sum type counts on both channels")
        << orv << amplifierType << QStringList{"in=5 delay=100 fir=512"} << QList<int>{}
        << QList<int>{} << 512 << 0 << 1 << 1224;
    // One channel holds both outputs and needs 400, the other only the sum output and needs 100.
    QTest::newRow("sum type beside one of its channels")
        << orv << amplifierType << QStringList{"in=5 delay=100", "in=3 delay=400"} << QList<int>{}
        << QList<int>{} << 0 << 0 << 1 << 500;
    QTest::newRow("output on Off needs no delay memory")
        << orv << amplifierType << QStringList{"in=16 delay=100 fir=512"} << QList<int>{}
        << QList<int>{} << 0 << 0 << 1 << 0;
    QTest::newRow("inactive FIR needs nothing")
        << orv << amplifierType << QStringList{"in=3 taps=700"} << QList<int>{} << QList<int>{} << 0
        << 0 << 1 << 0;
    QTest::newRow("EQs: active or special count, others not")
        << orv << amplifierType << QStringList{"eq=2 speq=3 offeq=4"} << QList<int>{}
        << QList<int>{} << 0 << 5 << 1 << 0;
    // The second output needs 8 for its EQs and 4 for the order 8 filter, so it beats the first
    // despite having fewer EQs.
    QTest::newRow("outputs 10 and 12 biquads need 12")
        << orv << amplifierType << QStringList{"in=3 eq=10", "in=4 eq=8 filt=8"} << QList<int>{}
        << QList<int>{} << 0 << 12 << 1 << 0;
    QTest::newRow("biquads of an Off output do not count")
        << orv << amplifierType << QStringList{"eq=2", "in=16 eq=20"} << QList<int>{}
        << QList<int>{} << 0 << 2 << 1 << 0;
    // The used count is not clamped to the capacity of 4; allFit relies on seeing the excess.
    QTest::newRow("five inputs") << orv << amplifierType << QStringList{""}
                                 << QList<int>{0, 0, 0, 0, 0} << QList<int>{} << 0 << 0 << 5 << 0;

    // With this description the output map decides which outputs count, and -1 marks an unused
    // entry.
    const QStringList vt3Outputs{"fir=1000", "fir=2000"};
    QTest::newRow("vt3: unmapped outputs count nothing")
        << vt3 << vt3Type << vt3Outputs << QList<int>{} << QList<int>{-1, -1, -1, -1} << 0 << 0 << 1
        << 0;
    QTest::newRow("vt3: mapped outputs add")
        << vt3 << vt3Type << vt3Outputs << QList<int>{} << QList<int>{0, 1, -1, -1} << 3000 << 0 << 1
        << 0;
    // Entries 0 and 2 both name output 1, so its 2000 taps count twice.
    QTest::newRow("vt3: an output mapped twice counts twice")
        << vt3 << vt3Type << vt3Outputs << QList<int>{} << QList<int>{1, -1, 1, -1} << 4000 << 0
        << 1 << 0;
    // Only outputs 0 and 1 exist, so the entries 3 and 2 are skipped and output 0 alone gives
    // 1000.
    QTest::newRow("vt3: entries beyond the last output are ignored")
        << vt3 << vt3Type << vt3Outputs << QList<int>{} << QList<int>{3, 0, 2, -1} << 1000 << 0 << 1
        << 0;
    QTest::newRow("vt3 outputs on an amplifier type still need no biquads")
        << vt3 << amplifierType << vt3Outputs << QList<int>{} << QList<int>{0, 1, -1, -1} << 3000
        << 0 << 1 << 0;
}

void TestResourceSet::counters()
{
    QFETCH(QString, descriptionPath);
    QFETCH(int, presetType);
    QFETCH(QStringList, outputs);
    QFETCH(QList<int>, inputDelays);
    QFETCH(QList<int>, outputMap);

    const auto preset =
        makePreset(description(descriptionPath), presetType, outputs, inputDelays, outputMap);
    const ResourceSet set(preset.get());
    // QTEST fetches the expected value from the named column itself, so these columns need no
    // QFETCH above.
    QTEST(set.firTaps().used(), "firTaps");
    QTEST(set.biquads().used(), "biquads");
    QTEST(set.inputs().used(), "inputs");
    QTEST(set.delayMem().used(), "delayMem");
}

void TestResourceSet::capacities_data()
{
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("firTaps");

    QTest::newRow("vt3 FIR export") << vt3Type << 5200;
    QTest::newRow("amplifier") << amplifierType << 2048;
    QTest::newRow("T-Row") << int(Orv::TRowPresetType) << 2048;
    QTest::newRow("no type") << int(DevicePreset::NoPresetType) << 2048;
}

void TestResourceSet::capacities()
{
    QFETCH(int, presetType);
    // All rows share the ":/config" description, so the tap capacity of 5200 can only come from
    // the preset type.
    const auto preset = makePreset(m_orv.get(), presetType, {""});
    const ResourceSet set(preset.get());
    QTEST(set.firTaps().capacity(), "firTaps");
    QCOMPARE(set.biquads().capacity(), 32);
    QCOMPARE(set.inputs().capacity(), 4);
    QCOMPARE(set.delayMem().capacity(), 9548);
}

// A filter takes one biquad per two orders, rounded up, so order 3 needs 2. Special filters count
// by their max order, whether active or not, so that "4/8" gives 2 and not 4.
void TestResourceSet::biquadsOfOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("biquads");

    QTest::newRow("nothing") << "" << 0;
    QTest::newRow("inactive special filter counts its max order")
        << "spfilt=4/8" << 2;
    QTest::newRow("special filter with max order 10") << "spfilt=10/1" << 5;
    QTest::newRow("active filter of order 3") << "filt=3" << 2;
    QTest::newRow("active filter of order 1") << "filt=1" << 1;
    QTest::newRow("active filter of order 16") << "filt=16" << 8;
    QTest::newRow("inactive ordinary filter") << "offfilt=8" << 0;
    // 3 active EQs, 1 special EQ, 2 for the order 4 filter and 3 for max order 6 make 9; the two
    // other EQs add nothing.
    QTest::newRow("EQs and filters add") << "eq=3 speq=1 offeq=2 filt=4 spfilt=6/2" << 9;
}

void TestResourceSet::biquadsOfOutput()
{
    QFETCH(QString, output);
    const auto preset = makePreset(m_orv.get(), amplifierType, {output});
    QTEST(BiquadsResource::biquadsOfOutput(preset->output(0)), "biquads");
}

void TestResourceSet::outputGroups_data()
{
    QTest::addColumn<QString>("descriptionPath");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QList<int>>("outputMap");
    QTest::addColumn<QList<int>>("groups"); // one single-index group each

    QTest::newRow("every real output that is not Off")
        << ":/config" << QStringList{"virtual", "", "in=16", "in=5", "virtual in=3"} << QList<int>{}
        << QList<int>{1, 3};
    // The order of the groups and the repeated 2 are both part of the expected result; only the -1
    // entry is dropped.
    QTest::newRow("map entries in map order")
        << ":/vt3config" << QStringList{"", "", ""} << QList<int>{2, -1, 0, 2} << QList<int>{2, 0, 2};
    QTest::newRow("map entries past the outputs")
        << ":/vt3config" << QStringList{""} << QList<int>{1, 2, 3, 0} << QList<int>{0};
}

void TestResourceSet::outputGroups()
{
    QFETCH(QString, descriptionPath);
    QFETCH(QStringList, outputs);
    QFETCH(QList<int>, outputMap);
    QFETCH(QList<int>, groups);

    const auto preset =
        makePreset(description(descriptionPath), amplifierType, outputs, {}, outputMap);
    OutputGroups expected;
    for (int index : groups)
        expected.append(OutputGroup{index});
    QCOMPARE(ResourceSet(preset.get()).outputGroups(), expected);
}

void TestResourceSet::channelGroups()
{
    // Analog 1+2, Analog 1, Off, Analog 2, Dante 3+4, virtual on Analog 1
    const auto preset = makePreset(m_orv.get(), amplifierType,
                                   {"in=5", "in=3", "in=16", "in=4", "in=15", "virtual in=3"});
    // Outputs on a sum type appear in both of their channels: 0 with Analog 1 and Analog 2, 4 in
    // two groups of its own. Off output 2 is in none, while virtual output 5 is kept, since it
    // needs delay memory.
    const OutputGroups expected{{0, 1, 5}, {0, 3}, {4}, {4}};
    QCOMPARE(ResourceSet(preset.get()).delayMem().channelGroups(), expected);
}

void TestResourceSet::sumOfGroupMaxima()
{
    const auto preset = makePreset(m_orv.get(), amplifierType,
                                   {"delay=10", "delay=30", "delay=20", "", ""});
    // Stored values are not range-checked; a negative one must not lower a group.
    preset->output(3)->setChildValue(QStringLiteral("delay"), -50);
    const QList<TreeItem *> outputs = preset->deviceItem()->children(QStringLiteral("output"));
    const auto delay = [](const TreeItem *item) {
        return item->childValue(QStringLiteral("delay")).toInt();
    };

    QCOMPARE(::sumOfGroupMaxima(outputs, {}, delay), 0);
    QCOMPARE(::sumOfGroupMaxima(outputs, {{0, 1}, {2}}, delay), 50);
    // Groups may overlap; output 0 counts once in each, 10 + 10 = 20.
    QCOMPARE(::sumOfGroupMaxima(outputs, {{0}, {0}}, delay), 20);
    QCOMPARE(::sumOfGroupMaxima(outputs, {{}, {2}}, delay), 20);
    // The group holding only -50 contributes 0, not -50, so the 20 of the other group remains.
    QCOMPARE(::sumOfGroupMaxima(outputs, {{3}, {2}}, delay), 20);
    QCOMPARE(::sumOfGroupMaxima(outputs, {{3, 4}}, delay), 0);
    // Index 7 lies past the five outputs and is skipped, leaving 30 from output 1.
    QCOMPARE(::sumOfGroupMaxima(outputs, {{7, 1}}, delay), 30);
}

void TestResourceSet::allFit_data()
{
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QList<int>>("inputDelays");
    QTest::addColumn<bool>("fit");

    // 20 EQs plus 8 and 4 for the two filters make exactly 32, the biquad capacity.
    const QString fullBiquads = QStringLiteral("eq=20 filt=16 filt=8");
    QTest::newRow("default preset") << QStringList{""} << QList<int>{} << true;
    QTest::newRow("FIR taps at capacity")
        << QStringList{"in=3 fir=2000", "in=4 fir=48"} << QList<int>{} << true;
    QTest::newRow("FIR taps one over")
        << QStringList{"in=3 fir=2000", "in=4 fir=49"} << QList<int>{} << false;
    QTest::newRow("biquads at capacity") << QStringList{fullBiquads} << QList<int>{} << true;
    QTest::newRow("biquads one over")
        << QStringList{fullBiquads + QStringLiteral(" filt=1")} << QList<int>{} << false;
    QTest::newRow("inputs at capacity") << QStringList{""} << QList<int>{0, 0, 0, 0} << true;
    QTest::newRow("inputs one over") << QStringList{""} << QList<int>{0, 0, 0, 0, 0} << false;
    // 48 + 9000 + 500 = 9548, exactly the capacity; the 500 taps stay well below their own limit,
    // so only delay memory decides.
    QTest::newRow("delay memory at capacity")
        << QStringList{"in=3 delay=9000 fir=500"} << QList<int>{48} << true;
    QTest::newRow("delay memory one over")
        << QStringList{"in=3 delay=9000 fir=500"} << QList<int>{49} << false;
    // One channel needs 4800, which would fit, but the sum type needs it twice: 9600 exceeds 9548.
    QTest::newRow("delay memory over through a sum type")
        << QStringList{"in=5 delay=4000 fir=800"} << QList<int>{} << false;
}

void TestResourceSet::allFit()
{
    QFETCH(QStringList, outputs);
    QFETCH(QList<int>, inputDelays);
    const auto preset = makePreset(m_orv.get(), amplifierType, outputs, inputDelays);
    QTEST(ResourceSet(preset.get()).allFit(), "fit");
}

void TestResourceSet::countersFollowEdits()
{
    // Nothing is cached: a set sees writes made after it was built.
    const auto preset = makePreset(m_orv.get(), amplifierType, {"in=3 fir=1000 delay=10"});
    // The set reads the preset on each query, so the preset must outlive it.
    const ResourceSet set(preset.get());
    QCOMPARE(set.firTaps().used(), 1000);
    QVERIFY(preset->setValue(TreeItemAddress{"device", "output", "crossover-fir", "taps"}, 3000));
    QCOMPARE(set.firTaps().used(), 3000);
    QCOMPARE(set.delayMem().used(), 3010);
    // Only the taps are over, 3000 against 2048; delay memory at 3010 is far below its limit.
    QVERIFY(!set.allFit());
    // Making the single output virtual takes its taps out of the count, which is enough for the
    // preset to fit again.
    QVERIFY(preset->setValues({TreeItemAddress{"device", "output", "virtual"}}, true));
    QCOMPARE(set.firTaps().used(), 0);
    QVERIFY(set.allFit());
}

// Creates a QCoreApplication without a GUI, which cleanup needs to deliver the deferred deletions.
QTEST_GUILESS_MAIN(TestResourceSet)
#include "tst_resourceset.moc"
