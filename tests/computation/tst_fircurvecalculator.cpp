// The FIR curve of an output on an ORV preset: bypass, stored taps, the
// design in the global thread pool (superseded, failing, outliving its
// calculator), how designs follow the pace of edits, and what invalidates
// it.
#include "../libquennet/algo/firdesignfixtures.h"
#include "calculatorfixtures.h"
#include "firdesign.h"
#include "firdesignitems.h"
#include "firfilter.h"
#include "floatvector.h"
#include "commonconstants.h"
#include "logcapture.h"
#include "orvcrossovertargets.h"
#include "treeitem.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

using ZevAlgo::SamplingMetaData;

namespace {

constexpr int speakerId = 1;

// Holds the only thread of the global pool, so that a design stays queued
// (the calculator ActuallyComputing) until the test lets it run.
class PoolBlocker
{
public:
    PoolBlocker()
    {
        QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~PoolBlocker() { release(); }
    void release()
    {
        if (!m_released) {
            m_released = true;
            m_gate.release();
        }
    }

private:
    QSemaphore m_gate;
    bool m_released = false;
};

// Exposes the relevance rule of the calculator.
class RelevanceProbe : public FirCurveCalculator
{
public:
    using FirCurveCalculator::FirCurveCalculator;
    using FirCurveCalculator::isRelevantChange;
};

// An ORV preset whose outputs play the fixture's speaker (measured at 2 V)
// with their FIR active at 512 taps and a 200 Hz - 2 kHz band target.
struct FirFixture : OrvPresetFixture
{
    explicit FirFixture(int outputs = 2)
        : OrvPresetFixture(outputs)
    {
        // The pre-FIR delays stay as the tests set them.
        preset->item(TreeItemAddress{deviceAddress(), "auto-pre-delay"})->setValue(false);
        const std::vector<std::complex<float>> speaker = speakerSpectrum(SamplingMetaData(), 0.0);
        measurements.curves[speakerId] =
            SampledResult(QVector<std::complex<float>>(speaker.cbegin(), speaker.cend()), SamplingMetaData());
        measurements.voltages[speakerId] = 2.0;
        for (int n = 0; n < outputs; ++n) {
            set(output(n, "measurement-id"), speakerId);
            set(crossoverFir(n, "active"), true);
            set(crossoverFir(n, "taps"), 512);
            set(crossoverFir(n, "frequency", 0), 200.0);
            set(crossoverFir(n, "frequency", 1), 2000.0);
        }
    }

    // The lock of outputs 0 (lower) and 1 (upper).
    TreeItemAddress addLock()
    {
        preset->setChildCount(deviceAddress(), QStringLiteral("xover-lock"), 1);
        const TreeItemAddress lock{deviceAddress(), "xover-lock", 0};
        preset->item(lock + TreeItemAddress{"output-map", 0})->setValue(0);
        preset->item(lock + TreeItemAddress{"output-map", 1})->setValue(1);
        return lock;
    }
};

// The filter the calculator should have designed, designed here directly.
std::unique_ptr<ZevAlgo::FirFilter> directDesign(const FirFixture &fixture, const OutputChain &chain,
                                                 double targetDelay)
{
    const int n = chain.fir->curveId().channelIndex;
    ZevAlgo::FirDesignParameters p = ZevAlgo::firDesignParametersFromItem(
        fixture.preset->item(fixture.output(n, "crossover-fir")));
    p.targetDelay = targetDelay;
    const SampledResult src = chain.source->sampledResult();
    return ZevAlgo::designFirFilter(std::vector<std::complex<float>>(src.first.cbegin(), src.first.cend()), src.second,
                                    p, Orv::crossoverTargetForOutput(fixture.preset.get(), n),
                                    FirCurveCalculator::designSampling());
}

// Taps equal within single-precision rounding (the FFT may take another
// code path for differently aligned buffers).
bool sameTaps(const std::vector<float> &actual, const std::vector<float> &expected)
{
    if (actual.size() != expected.size())
        return false;
    float largest = 0.0f;
    for (float tap : expected)
        largest = std::max(largest, std::abs(tap));
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1e-5f * largest)
            return false;
    }
    return true;
}

// The grid response must be the filter's response delayed by tau.
void checkGridResponse(const FirCurveCalculator &fir, double tau)
{
    const GridResult grid = fir.gridResult();
    QCOMPARE(grid.second, simulationGrid());
    QCOMPARE(grid.first.size(), grid.second.size());
    for (int i = 0; i < grid.second.size(); i += 111) {
        const double w = 2.0 * M_PI * grid.second.at(i);
        const std::complex<double> expected = fir.firFilter()->interpolatedResponse(w) * std::polar(1.0, -w * tau);
        QVERIFY2(std::abs(grid.first.at(i) - expected) < 1e-9, qPrintable(QString::number(grid.second.at(i))));
    }
}

// Asks for the FIR curve again whenever it is invalidated, as the routing
// simulation does.
void redesignOnInvalidation(FirCurveCalculator &fir)
{
    QObject::connect(&fir, &CurveCalculator::resultInvalidated, &fir, [&fir] { fir.compute(); });
}

// A quiet period no test outlasts: a design that waits for it never
// completes within the test's time.
constexpr int endlessQuietMs = 600000;

}

class TestFirCurveCalculator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void keysFormatsAndWatchedAddresses();
    void bypass_data();
    void bypass();
    void designTargetDelay_data();
    void designTargetDelay();
    void storedTaps();
    void relevance_data();
    void relevance();
    void lockAndNeighbourInvalidate();
    void supersededDesignCompletesOnce();
    void dragDesignsOnlyItsLastSettings();
    void designsFollowTheEdits_data();
    void designsFollowTheEdits();
    void overtakenDesignFollowedAtOnce_data();
    void overtakenDesignFollowedAtOnce();
    void editAfterLongDesignStartsAtOnce();
    void failedDesignInstallsIdentity_data();
    void failedDesignInstallsIdentity();
    void destroyedWhileDesignRuns();
    void outputRemovedWhilePending();
    void outputRemovedWhileDesignRuns();
    void resampledResponse();
};

void TestFirCurveCalculator::initTestCase()
{
    // One worker: a PoolBlocker then holds back every design.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void TestFirCurveCalculator::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    deliverQueued();
}

void TestFirCurveCalculator::keysFormatsAndWatchedAddresses()
{
    FirFixture fixture(3);
    const TreeItemAddress lock = fixture.addLock();
    OutputChain lower(fixture, 0);
    OutputChain upper(fixture, 1);
    OutputChain alone(fixture, 2);
    QCOMPARE(upper.fir->curveId(), FullCurveId(CurveType::Fir, ChannelKind::Output, 1));
    QCOMPARE(upper.fir->resultFormats(),
             (QList<CurveCalculator::ResultFormat>{CurveCalculator::GridResponse, CurveCalculator::FirFilterResult,
                                                   CurveCalculator::ResampledSpectrum}));
    QCOMPARE(upper.fir->dependencies().size(), 1);
    QVERIFY(upper.fir->dependencies().first() == upper.source);
    // The lock and the neighbour's crossover-fir on each side that has one.
    QCOMPARE(lower.fir->watchedAddresses(),
             (QList<TreeItemAddress>{lock, fixture.output(1, "crossover-fir"), fixture.output(0)}));
    QCOMPARE(upper.fir->watchedAddresses(),
             (QList<TreeItemAddress>{lock, fixture.output(0, "crossover-fir"), fixture.output(1)}));
    QCOMPARE(alone.fir->watchedAddresses(), QList<TreeItemAddress>{fixture.output(2)});
    // Nothing before the first computation.
    QVERIFY(!upper.fir->firFilter());
    QVERIFY(upper.fir->gridResult().first.isEmpty());
    QCOMPARE(upper.fir->sampledResult().second.pointCount, 0);
    QCOMPARE(upper.fir->resampledResult(SamplingMetaData()).first.size(), 0);

    FirCurveCalculator nowhere(upper.source, simulationGrid(), nullptr, TreeItemAddress());
    QCOMPARE(nowhere.curveId(), FullCurveId(CurveType::Fir, ChannelKind::Input, -1));
}

void TestFirCurveCalculator::bypass_data()
{
    // Set in the binary encoding of the item, past the preset's rules.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("bypassing");
    QTest::addColumn<int>("playing");
    QTest::newRow("FIR inactive") << "crossover-fir/active" << 0 << 1;
    QTest::newRow("input Off, FIR active") << "inputtype" << int(Orv::InputOff) << 0;
}

void TestFirCurveCalculator::bypass()
{
    QFETCH(QString, tag);
    QFETCH(int, bypassing);
    QFETCH(int, playing);
    FirFixture fixture(1);
    TreeItemAddress bypassAddress = fixture.output(0);
    for (const QString &part : tag.split('/'))
        bypassAddress.append(TreeItemAddress{part});
    TreeItem *bypassItem = fixture.preset->item(bypassAddress);
    fixture.set(fixture.output(0, "pre-fir-delay"), 96);
    bypassItem->setValueIndex(bypassing);
    OutputChain chain(fixture, 0);

    LogCapture log;
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
    QCOMPARE(chain.fir->firFilter()->sampling(), FirCurveCalculator::bypassSampling());
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 0);
    // The pre-FIR delay is taken only by a computation that is not bypassed.
    QCOMPARE(chain.fir->preFirDelay().time, 0.0);
    checkGridResponse(*chain.fir, 0.0);
    for (const std::complex<double> &v : chain.fir->gridResult().first)
        QVERIFY(std::abs(v - 1.0) < 1e-12);

    // Designed once, bypassed again: the delay of the design stays.
    bypassItem->setValueIndex(playing);
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(chain.fir->firFilter()->coefficients().size(), size_t(512));
    bypassItem->setValueIndex(bypassing);
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
    QCOMPARE(chain.fir->preFirDelay().time, 96 / 48000.0);
    checkGridResponse(*chain.fir, 0.002);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 1);
}

void TestFirCurveCalculator::designTargetDelay_data()
{
    QTest::addColumn<double>("targetDelayMs");
    QTest::addColumn<int>("preFirSamples");
    QTest::addColumn<int>("taps");
    QTest::addColumn<bool>("equalize");
    QTest::addColumn<double>("expectedDelay");
    const double flight = 4.0 / 343.57; // the default microphone distance
    QTest::newRow("5 ms after 1 ms pre-FIR") << 5.0 << 48 << 1024 << false << 0.004;
    QTest::newRow("pre-FIR longer than the target") << 1.0 << 96 << 1024 << false << 0.0;
    QTest::newRow("longer than the taps hold") << 50.0 << 0 << 512 << false << 512 / 48000.0;
    QTest::newRow("equalising adds the flight time") << 5.0 << 48 << 1024 << true << 0.004 + flight;
    QTest::newRow("2048 taps") << 20.0 << 0 << 2048 << true << 0.02 + flight;
}

void TestFirCurveCalculator::designTargetDelay()
{
    QFETCH(double, targetDelayMs);
    QFETCH(int, preFirSamples);
    QFETCH(int, taps);
    QFETCH(bool, equalize);
    QFETCH(double, expectedDelay);
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "target-delay"), targetDelayMs);
    fixture.set(fixture.crossoverFir(0, "taps"), taps);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), equalize);
    fixture.set(fixture.output(0, "pre-fir-delay"), preFirSamples);
    OutputChain chain(fixture, 0);

    LogCapture log;
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(log.count(QStringLiteral("FIR design started for FullCurveId(Fir, Output, 0)")), 1);
    QCOMPARE(chain.fir->preFirDelay().time, preFirSamples / 48000.0);
    const ZevAlgo::FirFilter *filter = chain.fir->firFilter();
    QCOMPARE(filter->coefficients().size(), size_t(taps));
    QCOMPARE(filter->sampling(), FirCurveCalculator::designSampling());
    QVERIFY(sameTaps(filter->coefficients(), directDesign(fixture, chain, expectedDelay)->coefficients()));
    // A millisecond off would be another filter.
    QVERIFY(!sameTaps(filter->coefficients(), directDesign(fixture, chain, expectedDelay + 0.001)->coefficients()));
    checkGridResponse(*chain.fir, preFirSamples / 48000.0);
}

void TestFirCurveCalculator::storedTaps()
{
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "algorithm-id"), 3);
    fixture.set(fixture.output(0, "pre-fir-delay"), 48);
    // Stored last tap first.
    fixture.set(fixture.output(0, "fir"), floatVectorToVariant(FloatVector{0.125f, 0.25f, 0.5f, 1.0f}));
    OutputChain chain(fixture, 0);
    {
        LogCapture log;
        QVERIFY(computeAndWait(*chain.fir));
        QCOMPARE(log.count(QStringLiteral("FIR has AlgorithmId: 3")), 1);
        QCOMPARE(log.count(QStringLiteral("FIR design started")), 0);
    }
    QCOMPARE(chain.fir->firFilter()->coefficients(), (std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f}));
    QCOMPARE(chain.fir->firFilter()->sampling(), FirCurveCalculator::designSampling());
    checkGridResponse(*chain.fir, 0.001);

    // Taps that are not numbers are not played.
    fixture.set(fixture.output(0, "fir"),
                floatVectorToVariant(FloatVector{0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f}));
    fixture.set(fixture.crossoverFir(0, "algorithm-id"), 4);
    LogCapture log;
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(log.count(QStringLiteral("FIR of FullCurveId(Fir, Output, 0) cannot be designed")), 1);
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
}

void TestFirCurveCalculator::relevance_data()
{
    QTest::addColumn<TreeItemAddress>("changed");
    QTest::addColumn<bool>("relevant");
    const TreeItemAddress out{deviceAddress(), "output", 0};
    const TreeItemAddress lock{deviceAddress(), "xover-lock", 0};
    QTest::newRow("target-delay") << out + TreeItemAddress{"crossover-fir", "target-delay"} << true;
    QTest::newRow("crossover frequency") << out + TreeItemAddress{"crossover-fir", "frequency", 1} << true;
    QTest::newRow("an EQ of the FIR") << out + TreeItemAddress{"crossover-fir", "eq", 2, "gain"} << true;
    QTest::newRow("algorithm-id alone") << out + TreeItemAddress{"crossover-fir", "algorithm-id"} << false;
    QTest::newRow("pre-fir-delay of the output") << out + TreeItemAddress{"pre-fir-delay"} << true;
    QTest::newRow("pre-fir-delay below an EQ") << out + TreeItemAddress{"eq", 0, "pre-fir-delay"} << false;
    QTest::newRow("overlap-active") << lock + TreeItemAddress{"overlap-active"} << true;
    QTest::newRow("overlap-ratio") << lock + TreeItemAddress{"overlap-ratio"} << true;
    QTest::newRow("lock's frequency-locked") << lock + TreeItemAddress{"frequency-locked"} << false;
    QTest::newRow("output gain") << out + TreeItemAddress{"gain"} << false;
    QTest::newRow("stored taps") << out + TreeItemAddress{"fir"} << false;
    QTest::newRow("the output itself") << out << false;
}

void TestFirCurveCalculator::relevance()
{
    QFETCH(TreeItemAddress, changed);
    QFETCH(bool, relevant);
    FirFixture fixture(1);
    OutputChain chain(fixture, 0);
    RelevanceProbe probe(chain.source, simulationGrid(), fixture.preset.get(), fixture.output(0));
    QCOMPARE(probe.isRelevantChange(changed), relevant);
}

void TestFirCurveCalculator::lockAndNeighbourInvalidate()
{
    // Outside the output only the FIR curve watches: its pre-FIR curve stays.
    FirFixture fixture(3);
    const TreeItemAddress lock = fixture.addLock();
    OutputChain chain(fixture, 1);
    QVERIFY(computeAndWait(*chain.fir));
    deliverQueued();
    QSignalSpy invalidated(chain.fir.get(), &CurveCalculator::resultInvalidated);

    // Item by item, past the lock rules that would carry them to output 1.
    fixture.preset->item(lock + TreeItemAddress{"frequency-locked"})->setValue(true);
    fixture.preset->item(fixture.output(0, "gain"))->setValue(-3.0);
    fixture.preset->item(fixture.crossoverFir(2, "frequency", 0))->setValue(300.0);
    deliverQueued();
    QCOMPARE(invalidated.count(), 0);

    fixture.preset->item(lock + TreeItemAddress{"overlap-ratio"})->setValue(0.25);
    QVERIFY(invalidated.wait());
    QCOMPARE(chain.source->status(), int(CurveCalculator::Complete));
    QVERIFY(computeAndWait(*chain.fir));

    fixture.preset->item(fixture.crossoverFir(0, "frequency", 1))->setValue(250.0);
    QVERIFY(invalidated.wait());
    QCOMPARE(invalidated.count(), 2);
    QCOMPARE(chain.source->status(), int(CurveCalculator::Complete));
}

void TestFirCurveCalculator::supersededDesignCompletesOnce()
{
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 5.0);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), false);
    OutputChain chain(fixture, 0);
    deliverQueued();
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    QSignalSpy invalidated(chain.fir.get(), &CurveCalculator::resultInvalidated);
    LogCapture log;

    PoolBlocker blocker;
    chain.fir->compute();
    QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ActuallyComputing"));
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 1);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 8.0);
    QCOMPARE(chain.fir->stateName(), QStringLiteral("ScheduledForRecomputation"));

    blocker.release();
    QVERIFY(completed.wait(20000));
    deliverQueued();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(invalidated.count(), 0);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 2);
    // The result is the design of the current settings.
    QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(), directDesign(fixture, chain, 0.008)->coefficients()));
}

// A spin box dragged while a long design runs (held in the pool for longer
// than the quiet period, as on a busy pool or with a slow design): the
// design that follows the overtaken one waits until the changes pause,
// designs the last settings once (no design of settings left behind, none
// repeated), and an edit after a pause is designed at once.
void TestFirCurveCalculator::dragDesignsOnlyItsLastSettings()
{
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), false);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 5.0);
    OutputChain chain(fixture, 0);
    // Far longer than the 20 ms steps below, even when the machine is busy.
    chain.fir->setQuietPeriodMs(1000);
    const int quiet = chain.fir->quietPeriodMs();
    deliverQueued();
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;

    PoolBlocker blocker;
    chain.fir->compute();
    QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ActuallyComputing"));
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 1);
    // Steps every 20 ms; the first design is let go once it has been in the
    // pool for the quiet period, and the steps go on for longer than that
    // period after its end.
    QElapsedTimer drag;
    drag.start();
    QElapsedTimer sinceLastChange;
    double delay = 5.0;
    for (int step = 1; drag.elapsed() < 4 * quiet; ++step) {
        // Up and down within the setting's range, a new value every step.
        delay = 5.0 + 0.1 * (step % 40);
        sinceLastChange.start();
        fixture.set(fixture.crossoverFir(0, "target-delay"), delay);
        if (drag.elapsed() > quiet)
            blocker.release();
        QTest::qWait(20);
    }
    QCOMPARE(completed.count(), 0);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 1);

    QVERIFY(completed.wait(20000));
    // Not before the changes had paused for the quiet period.
    QVERIFY2(sinceLastChange.elapsed() >= quiet, qPrintable(QString::number(sinceLastChange.elapsed())));
    deliverQueued();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 2);
    QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(),
                     directDesign(fixture, chain, delay / 1000.0)->coefficients()));
    // Nothing left to design.
    QTest::qWait(2 * quiet);
    QCOMPARE(chain.fir->stateName(), QStringLiteral("Complete"));
    QCOMPARE(completed.count(), 1);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 2);

    // An edit after the pause starts its design without waiting.
    fixture.set(fixture.crossoverFir(0, "target-delay"), 4.0);
    chain.fir->compute();
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("FIR design started")), 3,
                              quiet / 2);
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 20000);
    QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(), directDesign(fixture, chain, 0.004)->coefficients()));
}

void TestFirCurveCalculator::designsFollowTheEdits_data()
{
    // An edit leadMs after the previous curve, then edits - 1 more, one
    // every stepMs; a held spin button's step (0 here) is four times the
    // first design's time, at least 40 ms, so that designs keep up with it
    // on any machine.
    QTest::addColumn<int>("leadMs");
    QTest::addColumn<int>("edits");
    QTest::addColumn<int>("stepMs");
    QTest::newRow("one edit right after the curve") << 0 << 1 << 0;
    QTest::newRow("one edit 300 ms after the curve") << 300 << 1 << 0;
    QTest::newRow("two edits 100 ms apart") << 0 << 2 << 100;
    QTest::newRow("held spin button") << 0 << 8 << 0;
}

// Edits at the paces of a user, the routing simulation asking for every
// invalidated curve: each round's last settings are designed without any
// quiet period (it outlasts the test), and while designs keep up with a held
// button its curves come while it is held.
void TestFirCurveCalculator::designsFollowTheEdits()
{
    QFETCH(int, leadMs);
    QFETCH(int, edits);
    QFETCH(int, stepMs);
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), false);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 5.0);
    OutputChain chain(fixture, 0);
    chain.fir->setQuietPeriodMs(endlessQuietMs);
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;
    QElapsedTimer firstDesign;
    firstDesign.start();
    redesignOnInvalidation(*chain.fir);
    QVERIFY(completed.wait(20000));
    if (stepMs == 0)
        stepMs = std::max<int>(40, 4 * firstDesign.elapsed());

    const int rounds = 3;
    double delay = 5.0;
    for (int round = 0; round < rounds; ++round) {
        QTest::qWait(leadMs);
        const int before = completed.count();
        for (int edit = 0; edit < edits; ++edit) {
            if (edit > 0)
                QTest::qWait(stepMs);
            delay += 0.1;
            fixture.set(fixture.crossoverFir(0, "target-delay"), delay);
        }
        const int whileEditing = completed.count() - before;
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() > before + whileEditing
                                     && chain.fir->stateName() == QLatin1String("Complete"),
                                 20000);
        if (edits > 2)
            QVERIFY2(whileEditing >= (edits - 1) / 2,
                     qPrintable(QStringLiteral("%1 curves while held").arg(whileEditing)));
        QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(),
                         directDesign(fixture, chain, delay / 1000.0)->coefficients()));
    }
    // No settings designed twice.
    QVERIFY(log.count(QStringLiteral("FIR design started")) <= 1 + rounds * edits);
}

void TestFirCurveCalculator::overtakenDesignFollowedAtOnce_data()
{
    QTest::addColumn<bool>("measurementChanges");
    QTest::newRow("a crossover setting changes") << false;
    QTest::newRow("the pre-FIR curve is invalidated") << true;
}

// A short design that a change overtakes is followed at once by the design
// of the current settings (the quiet period outlasts the test).
void TestFirCurveCalculator::overtakenDesignFollowedAtOnce()
{
    QFETCH(bool, measurementChanges);
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), false);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 5.0);
    OutputChain chain(fixture, 0);
    chain.fir->setQuietPeriodMs(endlessQuietMs);
    deliverQueued();
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;

    PoolBlocker blocker;
    chain.fir->compute();
    QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ActuallyComputing"));
    if (measurementChanges)
        fixture.measurements.setVoltage(speakerId, 4.0);
    else
        fixture.set(fixture.crossoverFir(0, "target-delay"), 8.0);
    // The pre-FIR curve's invalidation arrives queued.
    QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ScheduledForRecomputation"));
    blocker.release();

    QVERIFY(completed.wait(20000));
    deliverQueued();
    QCOMPARE(completed.count(), 1);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 2);
    QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(),
                     directDesign(fixture, chain, measurementChanges ? 0.005 : 0.008)->coefficients()));
}

// A design that took longer than the quiet period but that nothing
// overtook is no reason to wait: the next edit's design starts in the same
// computation (the calculator busy with no design started means it waits).
void TestFirCurveCalculator::editAfterLongDesignStartsAtOnce()
{
    FirFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "equalize-measurement"), false);
    OutputChain chain(fixture, 0);
    // Far longer than the scheduling delays of the check below, so that a
    // design that waits is seen not to have started.
    chain.fir->setQuietPeriodMs(2000);
    const int quiet = chain.fir->quietPeriodMs();
    deliverQueued();
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;
    {
        PoolBlocker blocker;
        chain.fir->compute();
        QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ActuallyComputing"));
        QTest::qWait(quiet + 100);
    }
    QVERIFY(completed.wait(20000));
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 1);

    fixture.set(fixture.crossoverFir(0, "target-delay"), 7.0);
    PoolBlocker blocker;
    chain.fir->compute();
    QTRY_COMPARE_WITH_TIMEOUT(chain.fir->stateName(), QStringLiteral("ActuallyComputing"), quiet / 2);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 2);
    blocker.release();
    QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 2, 20000);
    QVERIFY(sameTaps(chain.fir->firFilter()->coefficients(), directDesign(fixture, chain, 0.007)->coefficients()));
}

void TestFirCurveCalculator::failedDesignInstallsIdentity_data()
{
    QTest::addColumn<float>("speakerValue");
    QTest::addColumn<int>("taps");
    QTest::newRow("silent speaker: taps not finite") << 0.0f << 512;
    QTest::newRow("no taps") << 1.0f << 0;
    QTest::newRow("more taps than the design has") << 1.0f << ZevAlgo::maxFirDesignTaps + 1;
}

void TestFirCurveCalculator::failedDesignInstallsIdentity()
{
    QFETCH(float, speakerValue);
    QFETCH(int, taps);
    FirFixture fixture(1);
    fixture.measurements.curves[speakerId].first.fill(std::complex<float>(speakerValue, 0.0f));
    // A preset file may hold any count; the description sets no range.
    fixture.preset->item(fixture.crossoverFir(0, "taps"))->setValue(taps);
    OutputChain chain(fixture, 0);
    deliverQueued();
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;
    chain.fir->compute();
    QVERIFY(completed.wait(20000));
    QCOMPARE(log.count(QStringLiteral("FIR of FullCurveId(Fir, Output, 0) cannot be designed")), 1);
    QCOMPARE(chain.fir->status(), int(CurveCalculator::Complete));
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
    checkGridResponse(*chain.fir, 0.0);
    deliverQueued();
    QCOMPARE(completed.count(), 1);

    // A later design that works replaces it.
    fixture.preset->item(fixture.crossoverFir(0, "taps"))->setValue(256);
    fixture.set(fixture.output(0, "measurement-id"), 0);
    QVERIFY(computeAndWait(*chain.fir));
    QCOMPARE(chain.fir->firFilter()->coefficients().size(), size_t(256));
}

void TestFirCurveCalculator::destroyedWhileDesignRuns()
{
    // The task finishes on its own; its filter is dropped with no call into
    // the gone calculator (the sanitizer build sees leaks and late calls).
    FirFixture fixture(1);
    auto chain = std::make_unique<OutputChain>(fixture, 0);
    QPointer<FirCurveCalculator> fir(chain->fir.get());
    LogCapture log;
    PoolBlocker blocker;
    chain->fir->compute();
    QTRY_COMPARE(chain->fir->stateName(), QStringLiteral("ActuallyComputing"));
    chain.reset();
    QVERIFY(fir.isNull());
    blocker.release();
    QThreadPool::globalInstance()->waitForDone();
    deliverQueued();
    QCOMPARE(log.count(QStringLiteral("FIR of")), 0);
    QCOMPARE(log.count(QStringLiteral("CC")), 0);
}

void TestFirCurveCalculator::outputRemovedWhilePending()
{
    // Output 1 goes before the 1 ms timer: no item of it is read, the
    // identity FIR stands in and the curve still completes.
    FirFixture fixture(2);
    OutputChain chain(fixture, 1);
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    LogCapture log;
    chain.fir->compute();
    fixture.preset->setOutputCount(1);
    QVERIFY(completed.wait());
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
    QCOMPARE(log.count(QStringLiteral("FIR of FullCurveId(Fir, Output, 1) cannot be designed")), 1);
    QCOMPARE(log.count(QStringLiteral("FIR design started")), 0);
}

void TestFirCurveCalculator::outputRemovedWhileDesignRuns()
{
    FirFixture fixture(2);
    OutputChain chain(fixture, 1);
    QSignalSpy completed(chain.fir.get(), &CurveCalculator::resultCompleted);
    PoolBlocker blocker;
    chain.fir->compute();
    QTRY_COMPARE(chain.fir->stateName(), QStringLiteral("ActuallyComputing"));
    fixture.preset->setOutputCount(1);
    blocker.release();
    QVERIFY(completed.wait(20000));
    QCOMPARE(chain.fir->firFilter()->coefficients().size(), size_t(512));
}

void TestFirCurveCalculator::resampledResponse()
{
    FirFixture fixture(1);
    fixture.set(fixture.output(0, "pre-fir-delay"), 240);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.fir));
    const ZevAlgo::FirFilter *filter = chain.fir->firFilter();
    // Up to 48 kHz on 2049 bins: nothing above the filter's own 24 kHz.
    const SamplingMetaData sampling(96000.0, 2049);
    const SampledResult r = chain.fir->resampledResult(sampling);
    QCOMPARE(r.second, sampling);
    QCOMPARE(r.first.size(), 2049);
    for (int i : {0, 1, 77, 512, 1024}) {
        const double w = i * sampling.angularStep;
        const std::complex<double> expected = filter->interpolatedResponse(w) * std::polar(1.0, -w * 0.005);
        QVERIFY2(std::abs(std::complex<double>(r.first.at(i)) - expected) < 1e-5 * std::max(1.0, std::abs(expected)),
                 qPrintable(QString::number(i)));
    }
    for (int i : {1025, 2048})
        QCOMPARE(r.first.at(i), std::complex<float>());
}

QTEST_GUILESS_MAIN(TestFirCurveCalculator)
#include "tst_fircurvecalculator.moc"
