// FIR design settings read from "crossover-fir" items, FIR taps stored in and
// read from "fir" items, and designs against the crossover targets of a
// preset made from the built-in ":/config" description.
#include "channelcrossovertarget.h"
#include "configpreset.h"
#include "devicepreset.h"
#include "firdesignitems.h"
#include "firfilter.h"
#include "floatvector.h"
#include "presetaddresses.h"
#include "treeitem.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <cstring>

using namespace ZevAlgo;

namespace {

// The FIR curves' grid.
const SamplingMetaData firSampling(48000.0, 32769);

TreeItemAddress crossoverFir(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir"};
}

// The taps are the value of the "fir" item itself, whereas the settings of "crossover-fir" are
// spread over its children.
TreeItemAddress firOf(int output)
{
    return outputAddress(output) + TreeItemAddress{"fir"};
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, and equal NaN patterns count as
// the same. The sizes are compared first, which keeps memcmp within both buffers.
bool sameBits(const std::vector<float> &a, const std::vector<float> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}

// The tests cover three steps that build on each other: reading the design parameters from an
// item, moving taps between a filter and an item in both directions, and finally whole designs
// that use both. The description is the only state they share.
class TestFirDesignItems : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parametersOfDescriptionDefaults();
    void parametersOfEditedItem();
    void missingChildKeepsRecordDefault_data();
    void missingChildKeepsRecordDefault();

    void storedTapsAreReadLastFirst();
    void noStoredTapsGiveIdentity();
    void coefficientsAreStoredLastFirst();

    void designsOfPresetOutputsInThreadPool();

private:
    // Loaded once and used by the presets through a raw pointer, so it must live as long as they
    // do.
    std::unique_ptr<PresetDescription> m_description;
};

void TestFirDesignItems::initTestCase()
{
    m_description = loadConfigDescription();
}

// The defaults of the description differ from those of the FirDesignParameters record in three
// fields: delay (0.005 against -1), SPL (100 against 0) and taps (512 against 1024). These three
// show that the values really come from the item.
void TestFirDesignItems::parametersOfDescriptionDefaults()
{
    DevicePreset preset(m_description.get());
    const FirDesignParameters p = firDesignParametersFromItem(preset.item(crossoverFir(0)));
    QCOMPARE(p.smoothingOctFraction, 3.0);
    QCOMPARE(p.targetDelay, 0.005);
    QCOMPARE(p.targetSpl, 100.0);
    QCOMPARE(p.taps, 512);
    QCOMPARE(p.equalizeMeasurement, true);
    QCOMPARE(p.lowPassOnly, false);
    QCOMPARE(p.irWindowing, true);
    QCOMPARE(p.useOptimizer, false);
}

// Each setting is given a value unlike its default, and the second output is used instead of the
// first, so neither a field left unread nor a read from the wrong output can pass.
void TestFirDesignItems::parametersOfEditedItem()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    const TreeItemAddress item = crossoverFir(1);
    // A refused write marks the test as failed, but QVERIFY2 returns only from the lambda, so the
    // remaining settings are still written.
    auto set = [&](const char *tag, const QVariant &value) {
        QVERIFY2(preset.setValue(item + TreeItemAddress{QLatin1String(tag)}, value), tag);
    };
    set("smoothing-oct-fraction", 6);
    set("target-delay", 12.5);
    set("target-spl", 94.5);
    set("taps", 2048);
    set("equalize-measurement", false);
    set("low-pass-only", true);
    set("ir-windowing", false);
    set("use-optimizer", true);

    const FirDesignParameters p = firDesignParametersFromItem(preset.item(item));
    QCOMPARE(p.smoothingOctFraction, 6.0);
    // The item holds milliseconds and the record seconds: 12.5 becomes 0.0125.
    QCOMPARE(p.targetDelay, 0.0125);
    QCOMPARE(p.targetSpl, 94.5);
    QCOMPARE(p.taps, 2048);
    QCOMPARE(p.equalizeMeasurement, false);
    QCOMPARE(p.lowPassOnly, true);
    QCOMPARE(p.irWindowing, false);
    QCOMPARE(p.useOptimizer, true);
}

// The expected values are the defaults of the record, not of the description. They are written the
// way QString::number() and QVariant print them, so -1.0 reads "-1".
void TestFirDesignItems::missingChildKeepsRecordDefault_data()
{
    QTest::addColumn<QString>("tag");
    // Each row: the field that must fall back, compared through a string.
    QTest::addColumn<QString>("expected");
    QTest::newRow("smoothing-oct-fraction") << "smoothing-oct-fraction" << "3";
    QTest::newRow("target-delay") << "target-delay" << "-1";
    QTest::newRow("target-spl") << "target-spl" << "0";
    QTest::newRow("taps") << "taps" << "1024";
    QTest::newRow("equalize-measurement") << "equalize-measurement" << "true";
    QTest::newRow("low-pass-only") << "low-pass-only" << "false";
    QTest::newRow("ir-windowing") << "ir-windowing" << "true";
    QTest::newRow("use-optimizer") << "use-optimizer" << "false";
}

// Removes one child from the item and checks that its field falls back to the record's default
// while others are still read. For "low-pass-only" the item holds true before the removal, and the
// field must then be false.
void TestFirDesignItems::missingChildKeepsRecordDefault()
{
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    DevicePreset preset(m_description.get());
    TreeItem *item = preset.item(crossoverFir(0));
    // Values unlike both defaults, so that a field read from the wrong child shows.
    item->setChildValue(QStringLiteral("equalize-measurement"), false);
    item->setChildValue(QStringLiteral("ir-windowing"), false);
    item->setChildValue(QStringLiteral("low-pass-only"), true);
    item->setChildValue(QStringLiteral("use-optimizer"), true);
    // The tree belongs to the preset of this row, so the removal does not reach the other rows.
    item->removeChild(item->child(tag));
    QVERIFY(!item->hasChild(tag));

    const FirDesignParameters p = firDesignParametersFromItem(item);
    // Brings fields of different types to text, so that one comparison serves every row.
    const QHash<QString, QString> fields{
        {"smoothing-oct-fraction", QString::number(p.smoothingOctFraction)},
        {"target-delay", QString::number(p.targetDelay)},
        {"target-spl", QString::number(p.targetSpl)},
        {"taps", QString::number(p.taps)},
        {"equalize-measurement", QVariant(p.equalizeMeasurement).toString()},
        {"low-pass-only", QVariant(p.lowPassOnly).toString()},
        {"ir-windowing", QVariant(p.irWindowing).toString()},
        {"use-optimizer", QVariant(p.useOptimizer).toString()},
    };
    // A tag without an entry in the hash would give an empty string, which matches none of the
    // expected values, so a misspelt tag fails.
    QCOMPARE(fields.value(tag), expected);
    // The other fields still come from the item.
    if (tag != QLatin1String("taps"))
        QCOMPARE(p.taps, 512);
    // True was written above and is neither default, so it can only have come from the item.
    if (tag != QLatin1String("use-optimizer"))
        QCOMPARE(p.useOptimizer, true);
}

// The stored order is the reverse of the coefficient order: 1, 2, 3 in the item become 3, 2, 1 in
// the filter. coefficientsAreStoredLastFirst() checks the opposite direction, and the two must
// stay in step.
void TestFirDesignItems::storedTapsAreReadLastFirst()
{
    DevicePreset preset(m_description.get());
    QVERIFY(preset.setValue(firOf(0), floatVectorToVariant({1.0f, 2.0f, 3.0f})));
    const std::unique_ptr<FirFilter> filter = firFilterFromStoredTaps(preset.item(firOf(0)), firSampling);
    QCOMPARE(filter->coefficients(), (std::vector<float>{3.0f, 2.0f, 1.0f}));
    QCOMPARE(filter->sampling(), firSampling);
    // 3 + 2 + 1 at 0 Hz.
    QCOMPARE(filter->sampledResponse().front(), std::complex<float>(6.0f, 0.0f));
}

void TestFirDesignItems::noStoredTapsGiveIdentity()
{
    DevicePreset preset(m_description.get());
    // Confirms the starting point: a fresh "fir" item holds an empty vector.
    QVERIFY(variantToFloatVector(preset.value(firOf(0))).isEmpty());
    // An item without taps and no item at all must give the same single tap of 1. The casts are
    // needed because a braced list in a range-based for must have elements of one type.
    for (const TreeItem *item : {static_cast<const TreeItem *>(preset.item(firOf(0))),
                                 static_cast<const TreeItem *>(nullptr)}) {
        const std::unique_ptr<FirFilter> filter = firFilterFromStoredTaps(item, firSampling);
        QCOMPARE(filter->coefficients(), std::vector<float>{1.0f});
        QCOMPARE(filter->sampling(), firSampling);
    }
}

void TestFirDesignItems::coefficientsAreStoredLastFirst()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    TreeItem *fir = preset.item(firOf(2));

    // The temporary filter is gone after this statement, so the item has to hold its own copy of
    // the taps.
    firCoefficientsToItem(firFromTaps({3.0f, 2.0f, 1.0f}, firSampling).get(), fir);
    QCOMPARE(variantToFloatVector(fir->value()), (FloatVector{1.0f, 2.0f, 3.0f}));
    QCOMPARE(firFilterFromStoredTaps(fir, firSampling)->coefficients(), (std::vector<float>{3.0f, 2.0f, 1.0f}));

    // The identity and no filter at all store no taps, which read back as the identity.
    firCoefficientsToItem(identityFir(1, firSampling).get(), fir);
    QVERIFY(variantToFloatVector(fir->value()).isEmpty());
    QCOMPARE(firFilterFromStoredTaps(fir, firSampling)->coefficients(), std::vector<float>{1.0f});
    // Real taps are stored first, because the item is already empty after the identity. Only then
    // does the null filter have something to clear.
    firCoefficientsToItem(firFromTaps({5.0f, 4.0f}, firSampling).get(), fir);
    firCoefficientsToItem(nullptr, fir);
    QVERIFY(variantToFloatVector(fir->value()).isEmpty());
}

void TestFirDesignItems::designsOfPresetOutputsInThreadPool()
{
    // Each output's design against its own crossover target, as the FIR
    // curves run them: the task holds copies of the parameters and the
    // target, whose filters it shares with the GUI thread's target.
    DevicePreset preset(m_description.get());
    const int outputs = 4;
    preset.setOutputCount(outputs);
    // Neighbouring outputs share an edge: output 0 covers 80 to 400 Hz, output 1 covers 400 to
    // 2500 Hz. There must be one more entry than there are outputs.
    const double crossovers[] = {80.0, 400.0, 2500.0, 8000.0, 16000.0};
    for (int n = 0; n < outputs; ++n) {
        const TreeItemAddress item = crossoverFir(n);
        preset.setValue(item + TreeItemAddress{"frequency", 0}, crossovers[n]);
        preset.setValue(item + TreeItemAddress{"frequency", 1}, crossovers[n + 1]);
        // Gives 256, 512, 1024 and again 256 taps, so designs of different lengths are in progress
        // together and a mixed-up result shows by its size.
        preset.setValue(item + TreeItemAddress{"taps"}, 256 << (n % 3));
        preset.setValue(item + TreeItemAddress{"equalize-measurement"}, false);
    }

    struct Job
    {
        FirDesignParameters p;
        ChannelCrossoverTarget target;
    };
    // All parameters and targets are read from the preset before the first task starts, so the
    // tasks do not touch the preset's tree.
    QVector<Job> jobs;
    for (int n = 0; n < outputs; ++n)
        jobs.append({firDesignParametersFromItem(preset.item(crossoverFir(n))), ChannelCrossoverTarget(&preset, crossoverFir(n))});
    // QFuture::result() returns a copy, which a unique_ptr does not allow, so the tasks hand over
    // their filters as shared_ptr.
    QVector<QFuture<std::shared_ptr<FirFilter>>> futures;
    for (const Job &job : jobs) {
        // The job is captured by value because the task may run after the loop variable has moved
        // on to another job.
        futures << QtConcurrent::run(QThreadPool::globalInstance(), [job] {
            return std::shared_ptr<FirFilter>(designFirFilter({}, SamplingMetaData(), job.p, job.target, firSampling));
        });
    }

    for (int n = 0; n < outputs; ++n) {
        // Repeats the design on this thread, possibly while tasks are still running on targets
        // with the same filters. Equal bits then mean that the concurrent use did not alter the
        // result.
        const std::unique_ptr<FirFilter> alone =
            designFirFilter({}, SamplingMetaData(), jobs[n].p, jobs[n].target, firSampling);
        // Waits until the task has finished.
        const std::shared_ptr<FirFilter> designed = futures[n].result();
        QCOMPARE(int(designed->coefficients().size()), 256 << (n % 3));
        QVERIFY2(sameBits(alone->coefficients(), designed->coefficients()), qPrintable(QString::number(n)));

        // Stored and read back, the design's taps come back unchanged.
        firCoefficientsToItem(designed.get(), preset.item(firOf(n)));
        // The reversal on storing and the one on reading cancel out, and the floats must pass
        // through the QVariant without any rounding, hence the comparison by bits.
        QVERIFY(sameBits(firFilterFromStoredTaps(preset.item(firOf(n)), firSampling)->coefficients(),
                         designed->coefficients()));
    }
}

QTEST_GUILESS_MAIN(TestFirDesignItems)
#include "tst_firdesignitems.moc"
