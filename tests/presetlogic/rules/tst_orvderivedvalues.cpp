/*
 * Checks the values that the rules derive from other preset values: crossover locks from input
 * types or the output count, pre-FIR delays from target delays, and the recommended ranges of the
 * delays. A test builds a preset with makeOrvPreset(), writes the inputs through its items, calls
 * an Orv function or asks for a range, and compares the result with numbers worked out by hand.
 * Measurement delays come from a TestContext or, in the last test, from a fake project behind
 * OrvPresetContext. Delays in samples count at 48 kHz, so 1 ms is 48 samples.
 */
#include "contextdoubles.h"
#include "orvpresetcontext.h"
#include "orvrulesfixtures.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using Range = QPair<double, double>;

namespace {

// Output i with an active crossover FIR equalizing measurement 2 (12 ms in
// the context), 512 taps, at 48000 Hz, mic distance 4 m.
void equalizeMeasurement(DevicePreset *preset, int output)
{
    // A measurement shifts the delay only while the FIR equalizes it, so these three values belong
    // together. Id 2 has an effect only if the preset's context holds measurement 2.
    preset->item(fir(output, "active"))->setValue(true);
    preset->item(fir(output, "equalize-measurement"))->setValue(true);
    preset->item(out(output, {"measurement-id"}))->setValue(2);
}

// Measurement 2 as the outputs see it: 12 ms minus 4 m of sound travel.
const double measurementMs = 12.0 - 4.0 / 343.57 * 1000.0;

// The tolerance is relative, 1e-9 of b, but never drops below an absolute 1e-9; otherwise an
// expected 0.0 would leave no tolerance at all. A NaN makes the comparison false and so fails the
// test.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

// Qt Test calls a slot named x_data first to fill the table for x, then runs x once per row. The
// slots build their own presets, so none depends on another having run.
class TestOrvDerivedValues : public QObject
{
    Q_OBJECT

private slots:
    void sharedInputTypePairs_data();
    void sharedInputTypePairs();
    void rebuildXoverLocks_data();
    void rebuildXoverLocks();
    void rebuildKeepsLockFlagsByPosition();
    void outputCountPairsOutputsWithoutInputTypes();
    void outputCountAloneKeepsLocks();
    void autoPreFirDelay_data();
    void autoPreFirDelay();
    void preFirDelayNeedsActiveFirAndAlgorithm_data();
    void preFirDelayNeedsActiveFirAndAlgorithm();
    void hugeTargetDelaySaturates();
    void recommendedRangeOfDelays_data();
    void recommendedRangeOfDelays();
    void lockedTargetDelayRangeIsTheIntersection();
    void measurementsFromTheProject();
};

void TestOrvDerivedValues::sharedInputTypePairs_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<int>("pairs");

    QTest::newRow("none") << QList<int>{} << 0;
    QTest::newRow("two equal") << QList<int>{3, 3} << 1;
    // Type 16 is left out of the pairing, so even three outputs that share it give no pair.
    QTest::newRow("off never pairs") << QList<int>{16, 16, 16} << 0;
    // A type used by n outputs gives n - 1 pairs: type 3 occurs twice and gives 1, type 7 occurs
    // three times and gives 2, together 3.
    QTest::newRow("two groups") << QList<int>{3, 7, 3, 7, 7} << 3;
}

void TestOrvDerivedValues::sharedInputTypePairs()
{
    QFETCH(QList<int>, types);
    const QSet<int> distinct(types.cbegin(), types.cend());
    QTEST(Orv::sharedInputTypePairs(distinct, types), "pairs");
}

void TestOrvDerivedValues::rebuildXoverLocks_data()
{
    QTest::addColumn<QList<int>>("types");
    // The output-map entries of all locks in one list, two per lock: the lower output, then the
    // upper one.
    QTest::addColumn<QVector<int>>("maps");

    QTest::newRow("[3, 3]") << QList<int>{3, 3} << QVector<int>{0, 1};
    // Three outputs of one type form a chain of two locks, (0, 1) and (1, 2), so the middle output
    // appears twice.
    QTest::newRow("[5, 5, 5]") << QList<int>{5, 5, 5} << QVector<int>{0, 1, 1, 2};
    // A lock joins an output to the next one of the same type, not to its neighbour: 0 with 2 and
    // 1 with 3.
    QTest::newRow("[3, 7, 3, 7]") << QList<int>{3, 7, 3, 7} << QVector<int>{0, 2, 1, 3};
    QTest::newRow("[16, 16]") << QList<int>{16, 16} << QVector<int>{};
    QTest::newRow("[3, 16, 3]") << QList<int>{3, 16, 3} << QVector<int>{0, 2};
    QTest::newRow("[0, 0, 0, 0, 0, 0]") << QList<int>{0, 0, 0, 0, 0, 0}
                                       << QVector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
}

void TestOrvDerivedValues::rebuildXoverLocks()
{
    QFETCH(QList<int>, types);
    auto preset = makeOrvPreset(std::max(types.size(), 1));
    Orv::rebuildXoverLocks(preset.get(), types);
    // Index -1 matches every lock and every map entry, so a surplus lock would lengthen the list
    // and fail the row.
    QTEST(Orv::intValues(preset.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
          "maps");
}

void TestOrvDerivedValues::rebuildKeepsLockFlagsByPosition()
{
    auto preset = makeOrvPreset(3);
    Orv::rebuildXoverLocks(preset.get(), {3, 3, 3});
    preset->item(addr({"device", "xover-lock", 0, "order-locked"}))->setValue(true);
    preset->item(addr({"device", "xover-lock", 1, "overlap-ratio"}))->setValue(0.25);
    QSignalSpy structure(preset.get(), &DevicePreset::structureChanged);

    Orv::rebuildXoverLocks(preset.get(), {7, 3, 3});

    // Going from two locks to one is announced by a single signal.
    QCOMPARE(structure.count(), 1);
    QCOMPARE(preset->childCount(addr({"device"}), "xover-lock"), 1);
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "xover-lock", 0, "output-map", -1})}),
             (QVector<int>{1, 2}));
    // The flag was set while lock 0 joined outputs 0 and 1. Lock 0 now joins 1 and 2 and still has
    // it: settings stay with the index of the lock, not with the pair of outputs.
    QCOMPARE(preset->value(addr({"device", "xover-lock", 0, "order-locked"})).toBool(), true);

    // A new lock item comes with the description's defaults.
    Orv::rebuildXoverLocks(preset.get(), {3, 3, 3});
    // The 0.25 written above went away with the old lock 1, so reading it here would mean that the
    // removed lock had come back.
    QCOMPARE(preset->value(addr({"device", "xover-lock", 1, "overlap-ratio"})).toDouble(), 0.5);
}

// Without input types to group by, setOutputCount() itself joins neighbours: n outputs give n - 1
// locks, and a smaller count drops the locks that no longer fit.
void TestOrvDerivedValues::outputCountPairsOutputsWithoutInputTypes()
{
    auto vt3 = makeOrvPreset(1, nullptr, ":/vt3config");
    vt3->setOutputCount(4);
    QCOMPARE(vt3->outputCount(), 4);
    QCOMPARE(Orv::intValues(vt3.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
             (QVector<int>{0, 1, 1, 2, 2, 3}));
    vt3->setOutputCount(2);
    QCOMPARE(Orv::intValues(vt3.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
             (QVector<int>{0, 1}));
}

// Here the locks follow from input types, so a new output count leaves them alone; it takes a call
// of rebuildXoverLocks() to pair the outputs.
void TestOrvDerivedValues::outputCountAloneKeepsLocks()
{
    auto preset = makeOrvPreset(2);
    QCOMPARE(preset->childCount(addr({"device"}), "xover-lock"), 0);
    preset->setOutputCount(4);
    QCOMPARE(preset->childCount(addr({"device"}), "xover-lock"), 0);
}

void TestOrvDerivedValues::autoPreFirDelay_data()
{
    QTest::addColumn<double>("targetMs");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("taps");
    QTest::addColumn<bool>("equalize");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("samples");

    // The FIR delays by half its taps: 256 samples, or 5.333 ms at 48 kHz.
    const double firMs = 512 * 1000.0 / (2 * 48000.0);
    // 5 ms is less than 0.358 + 5.333 ms. The negative remainder becomes 0.
    QTest::newRow("target below measurement and FIR latency")
        << 5.0 << 48000 << 512 << true << 0.0 << 0;
    // 20 - 0.358 - 5.333 = 14.309 ms, which is 686.84 samples and is rounded to 687.
    QTest::newRow("20 ms with measurement")
        << 20.0 << 48000 << 512 << true << (20.0 - measurementMs - firMs) / 1000.0 << 687;
    QTest::newRow("20 ms without equalizing")
        << 20.0 << 48000 << 512 << false << (20.0 - firMs) / 1000.0 << 704;
    // The FIR latency falls to 2.667 ms and leaves 17.333 ms. The samples still count at 48 kHz,
    // 17.333 * 48 = 832, not at the 96 kHz set in the preset.
    QTest::newRow("96 kHz halves the FIR latency")
        << 20.0 << 96000 << 512 << false << (20.0 - firMs / 2) / 1000.0 << 832;
    QTest::newRow("no taps, no FIR latency") << 20.0 << 48000 << 0 << false << 0.02 << 960;
}

void TestOrvDerivedValues::autoPreFirDelay()
{
    QFETCH(double, targetMs);
    QFETCH(int, sampleRate);
    QFETCH(int, taps);
    QFETCH(bool, equalize);
    QFETCH(double, seconds);
    TestContext context;
    context.measurementDelays.insert(2, 12.0);
    auto preset = makeOrvPreset(2, &context);
    equalizeMeasurement(preset.get(), 1);
    // The helper has just switched equalizing on, so the row's own flag has to be written after
    // it.
    preset->item(fir(1, "equalize-measurement"))->setValue(equalize);
    preset->item(fir(1, "target-delay"))->setValue(targetMs);
    preset->item(fir(1, "taps"))->setValue(taps);
    preset->item(addr({"device", "samplerate"}))->setValue(sampleRate);

    const UnitConverters::DelayTime delay = Orv::autoPreFirDelay(preset.get(), 1);
    QVERIFY2(near(delay.time, seconds), qPrintable(QString::number(delay.time, 'g', 17)));
    QCOMPARE(delay.temperature, 20.0);
    QCOMPARE(delay.sampleRate, 48000.0);

    Orv::updatePreFirDelay(preset.get(), 1);
    QTEST(preset->value(out(1, {"pre-fir-delay"})).toInt(), "samples");
}

// With a target of 20 ms, 512 taps and no measurement, a derived delay is 704 samples. Algorithms
// 0 and 2 get it; algorithms 1 and 3 and an inactive FIR stay at 0.
void TestOrvDerivedValues::preFirDelayNeedsActiveFirAndAlgorithm_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("algorithmId");
    QTest::addColumn<int>("samples");

    QTest::newRow("inactive") << false << 0 << 0;
    QTest::newRow("algorithm 0") << true << 0 << 704;
    QTest::newRow("algorithm 1") << true << 1 << 0;
    QTest::newRow("algorithm 2") << true << 2 << 704;
    QTest::newRow("algorithm 3") << true << 3 << 0;
}

void TestOrvDerivedValues::preFirDelayNeedsActiveFirAndAlgorithm()
{
    QFETCH(bool, active);
    QFETCH(int, algorithmId);
    auto preset = makeOrvPreset(1);
    preset->item(fir(0, "active"))->setValue(active);
    preset->item(fir(0, "algorithm-id"))->setValue(algorithmId);
    preset->item(fir(0, "target-delay"))->setValue(20.0);
    // Writing to the item does not recompute the output's delay: the rows that expect 0 samples
    // also expect a delay of 0 despite these 6. With 704 samples the sum is 710.
    preset->item(out(0, {"post-fir-delay"}))->setValue(6);

    Orv::updatePreFirDelay(preset.get(), 0);

    QFETCH(int, samples);
    QCOMPARE(preset->value(out(0, {"pre-fir-delay"})).toInt(), samples);
    // Written with rules: the delay follows when the pre-FIR delay was set.
    QCOMPARE(preset->value(out(0, {"delay"})).toInt(), samples == 0 ? 0 : samples + 6);
}

// 1e300 ms is far more samples than an int can hold, and converting such a double to int is
// undefined in C++, so the result has to stop at the largest int.
void TestOrvDerivedValues::hugeTargetDelaySaturates()
{
    auto preset = makeOrvPreset(1);
    preset->item(fir(0, "active"))->setValue(true);
    preset->item(fir(0, "target-delay"))->setValue(1e300);
    Orv::updatePreFirDelay(preset.get(), 0);
    QCOMPARE(preset->value(out(0, {"pre-fir-delay"})).toInt(), std::numeric_limits<int>::max());
}

void TestOrvDerivedValues::recommendedRangeOfDelays_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("autoPreDelay");
    QTest::addColumn<bool>("withMeasurement");
    QTest::addColumn<Range>("expected");

    const double taps = 512.0;
    // Both delays share 65534 samples. The post-FIR delay of 1000 leaves 64534 here; in the next
    // row the pre-FIR delay of 500 leaves 65034.
    QTest::newRow("pre-FIR delay leaves room for the post-FIR delay")
        << "/device[0]/output[0]/pre-fir-delay[0]" << true << false << Range(0, 64534);
    QTest::newRow("post-FIR delay leaves room for the pre-FIR delay")
        << "/device[0]/output[0]/post-fir-delay[0]" << true << false << Range(0, 65034);
    QTest::newRow("target delay without measurement: the element's range")
        << "/device[0]/output[0]/crossover-fir[0]/target-delay[0]" << true << false
        << Range(0, 1000);
    // The lower end is the delay of the measurement itself, 0.358 ms. The samples would allow
    // (65534 + 512) / 48 = 1375.96 ms, so the element's own limit of 1000 applies.
    QTest::newRow("target delay, automatic pre-FIR delay")
        << "/device[0]/output[0]/crossover-fir[0]/target-delay[0]" << true << true
        << Range(measurementMs, std::min(1000.0, (65534 + taps) / 48.0));
    // A delay fixed at 1500 samples is 31.25 ms, so the range runs from 31.25 + 0.358 = 31.608 ms
    // to (1500 + 512) / 48 = 41.917 ms. The upper end adds the full number of taps, not half of
    // it.
    QTest::newRow("target delay, fixed delay")
        << "/device[0]/output[0]/crossover-fir[0]/target-delay[0]" << false << true
        << Range(1500 / 48.0 + measurementMs, (1500 + taps) / 48.0);
    QTest::newRow("other values keep their element range")
        << "/device[0]/output[0]/gain[0]" << true << true << Range(-80, 50);
}

void TestOrvDerivedValues::recommendedRangeOfDelays()
{
    QFETCH(QString, address);
    QFETCH(bool, autoPreDelay);
    QFETCH(bool, withMeasurement);
    QFETCH(Range, expected);
    TestContext context;
    context.measurementDelays.insert(2, 12.0);
    auto preset = makeOrvPreset(1, &context);
    preset->item(addr({"device", "auto-pre-delay"}))->setValue(autoPreDelay);
    preset->item(out(0, {"pre-fir-delay"}))->setValue(500);
    preset->item(out(0, {"post-fir-delay"}))->setValue(1000);
    preset->item(out(0, {"delay"}))->setValue(1500);
    if (withMeasurement)
        equalizeMeasurement(preset.get(), 0);

    const Range range = preset->recommendedRange(addressFromText(address));
    QVERIFY2(near(range.first, expected.first) && near(range.second, expected.second),
             qPrintable(QStringLiteral("(%1, %2)").arg(range.first, 0, 'g', 17)
                            .arg(range.second, 0, 'g', 17)));
}

void TestOrvDerivedValues::lockedTargetDelayRangeIsTheIntersection()
{
    TestContext context;
    context.measurementDelays.insert(2, 12.0);
    auto preset = makeOrvPreset(3, &context);
    preset->item(addr({"device", "auto-pre-delay"}))->setValue(false);
    equalizeMeasurement(preset.get(), 0);
    equalizeMeasurement(preset.get(), 2);
    // Output 0 accepts 10.358 ms to (480 + 512) / 48 = 20.667 ms.
    preset->item(out(0, {"delay"}))->setValue(480);  // 10 ms
    preset->item(out(2, {"delay"}))->setValue(1008); // 21 ms
    // Output 2 accepts 21.358 ms to (1008 + 48) / 48 = 22 ms.
    preset->item(fir(2, "taps"))->setValue(48);      // 1 ms

    // Without the lock output 1 is judged alone, and as it equalizes no known measurement it gets
    // the element's range.
    const Range output1 = preset->recommendedRange(fir(1, "target-delay"));
    QCOMPARE(output1, Range(0, 1000));

    preset->item(addr({"device", "delay-locked"}))->setValue(true);
    // The lock takes the highest lower end, 21.358 from output 2, and the lowest upper end, 20.667
    // from output 0. The pair comes back as it is, so callers must expect first to be above
    // second.
    const Range locked = preset->recommendedRange(fir(1, "target-delay"));
    QVERIFY(near(locked.first, 21.0 + measurementMs));
    QVERIFY(near(locked.second, (480 + 512) / 48.0));
    QVERIFY(locked.first > locked.second); // nothing fits every output
}

void TestOrvDerivedValues::measurementsFromTheProject()
{
    FakeMeasurementList measurements({{2, 12.0, 2.83}, {5, 1.0, 2.83}});
    FakeProjectDatabase database;
    database.measurements = &measurements;
    // The context reads from the database and the database points to the measurements, so both are
    // declared before it and outlive it.
    OrvPresetContext context(&database);
    auto preset = makeOrvPreset(2, &context);
    preset->item(fir(0, "active"))->setValue(true);
    preset->item(fir(0, "target-delay"))->setValue(20.0);
    preset->item(fir(1, "active"))->setValue(true);
    preset->item(fir(1, "target-delay"))->setValue(20.0);

    // Setting a value through the preset applies the rules, so the pre-FIR delay appears without a
    // call of updatePreFirDelay(). The target delays have to be in place by then.
    preset->setValue(out(0, {"measurement-id"}), 2);
    preset->setValue(out(1, {"measurement-id"}), 7); // not in the project

    QCOMPARE(preset->value(out(0, {"pre-fir-delay"})).toInt(), 687);
    // An unknown measurement adds no delay of its own.
    QCOMPARE(preset->value(out(1, {"pre-fir-delay"})).toInt(), 704);
    QCOMPARE(preset->recommendedRange(fir(1, "target-delay")).first, 0.0);
    QVERIFY(near(preset->recommendedRange(fir(0, "target-delay")).first, measurementMs));
}

QTEST_GUILESS_MAIN(TestOrvDerivedValues)
#include "tst_orvderivedvalues.moc"
