// The recomputation states of the calculator base with small fake
// calculators, and the shared response functions of preset items.
#include "calculatorfixtures.h"
#include "curvecalculatorbase.h"
#include "curveresponses.h"
#include "filter.h"
#include "filterfromitem.h"
#include "logcapture.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Counts its computations; a synchronous one finishes at once, an
// asynchronous one when the test calls finish().
class FakeCalculator : public CurveCalculatorBase
{
public:
    // The index only tells the curve ids apart. Without a preset there are no value changes to
    // watch, so tests that call addWatchedAddress() pass one.
    explicit FakeCalculator(int index, bool asynchronous = false, DevicePreset *preset = nullptr)
        : CurveCalculatorBase(FullCurveId(CurveType::Net, ChannelKind::Output, index), preset)
        , asynchronous(asynchronous)
    {
    }

    QList<ResultFormat> resultFormats() const override { return {}; }

    using CurveCalculatorBase::addDependency;
    using CurveCalculatorBase::addWatchedAddress;

    void finish() { reportComputationFinished(); }
    // Depends on the base keeping its timer as a QTimer child of the calculator; without one
    // findChild() would return null.
    bool timerActive() const { return findChild<QTimer *>()->isActive(); }

    int computations = 0;
    bool asynchronous;

protected:
    void actuallyCompute() override
    {
        // Counts starts, not results, so a run that is later superseded counts too.
        ++computations;
        if (!asynchronous)
            reportComputationFinished();
    }
};

}

// The states these tests walk through: compute() starts a timer and leaves the calculator Invalid
// until it fires; then it goes to WaitingForDependencies while a dependency is unfinished, to
// ActuallyComputing, and with reportComputationFinished() to Complete. A change while computing
// leads to ScheduledForRecomputation, from which the end of the old run starts a new one.
// resultInvalidated and resultCompleted arrive through the event loop, so tests run it before they
// count signals.
class TestCurveCalculatorBase : public QObject
{
    Q_OBJECT

private slots:
    void newCalculatorIsInvalidOnce();
    void computeTwiceComputesOnce();
    void computeWhenBusyOrCompleteOnlyLogs();
    void waitsForEveryDependency();
    void dependencyInvalidationPropagates();
    void changeDuringComputationRecomputesOnce();
    void dependencyInvalidatedDuringComputation();
    void dependencyInvalidatedBeforeTheTimer();
    void unexpectedFinishIsLoggedAndIgnored();
    void watchedAddresses_data();
    void watchedAddresses();
    void destroyedWithPendingSignals();

    void filterItemsMultiplyActiveOnes();
    void gainDelayPolarity_data();
    void gainDelayPolarity();
};

void TestCurveCalculatorBase::newCalculatorIsInvalidOnce()
{
    FakeCalculator calculator(0);
    // Connecting the spy after construction is early enough, because the constructor's signal is
    // still queued.
    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    QCOMPARE(calculator.status(), int(CurveCalculator::Invalid));
    QCOMPARE(calculator.stateName(), QStringLiteral("Invalid"));
    QCOMPARE(calculator.curveId(), FullCurveId(CurveType::Net, ChannelKind::Output, 0));
    QCOMPARE(invalidated.count(), 0); // queued: after the current event
    deliverQueued();
    QCOMPARE(invalidated.count(), 1);
    QCOMPARE(invalidated.at(0).at(0).value<FullCurveId>(), calculator.curveId());
    deliverQueued();
    QCOMPARE(invalidated.count(), 1);
    QCOMPARE(calculator.computations, 0); // nothing computes unasked
}

void TestCurveCalculatorBase::computeTwiceComputesOnce()
{
    FakeCalculator calculator(0);
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    // The second request falls into the time before the timer fires, so both are served by one
    // computation.
    calculator.compute();
    QCOMPARE(calculator.status(), int(CurveCalculator::Invalid)); // until the timer fires
    QVERIFY(completed.wait());
    QCOMPARE(calculator.computations, 1);
    QCOMPARE(calculator.status(), int(CurveCalculator::Complete));
    deliverQueued();
    QCOMPARE(completed.count(), 1);
}

void TestCurveCalculatorBase::computeWhenBusyOrCompleteOnlyLogs()
{
    FakeCalculator calculator(0, true);
    calculator.compute();
    QTRY_COMPARE(calculator.stateName(), QStringLiteral("ActuallyComputing"));
    // Lets the construction's resultInvalidated out before the spy exists; otherwise it would be
    // counted and the last check of this test would fail.
    deliverQueued();
    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    {
        // Each capture has its own block, so the exact comparison sees only what this one call
        // logs.
        LogCapture log;
        calculator.compute();
        QCOMPARE(log.lines(), QStringList{"Curve is already in state \"ActuallyComputing\""});
    }
    calculator.finish();
    // wait() sees only signals that arrive while it waits, so this also shows that the completion
    // comes after finish() has returned.
    QVERIFY(completed.wait());
    {
        LogCapture log;
        calculator.compute();
        QCOMPARE(log.lines(), QStringList{"Curve is already in state \"Complete\""});
    }
    deliverQueued();
    // A request that had been taken up in spite of the message would show as a running timer or a
    // second computation.
    QVERIFY(!calculator.timerActive());
    QCOMPARE(calculator.computations, 1);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(invalidated.count(), 0);
}

void TestCurveCalculatorBase::waitsForEveryDependency()
{
    auto first = std::make_shared<FakeCalculator>(1, true);
    auto second = std::make_shared<FakeCalculator>(2, true);
    FakeCalculator calculator(0);
    calculator.addDependency(first);
    calculator.addDependency(second);
    QCOMPARE(calculator.dependencies().size(), 2);

    calculator.compute(); // asks both dependencies first
    QCOMPARE(first->timerActive() && second->timerActive(), true);
    QTRY_COMPARE(calculator.stateName(), QStringLiteral("WaitingForDependencies"));
    QCOMPARE(first->stateName(), QStringLiteral("ActuallyComputing"));
    QCOMPARE(second->stateName(), QStringLiteral("ActuallyComputing"));

    QSignalSpy firstCompleted(first.get(), &CurveCalculator::resultCompleted);
    first->finish();
    QVERIFY(firstCompleted.wait());
    // The completion restarted the timer, which finds the second one busy.
    QTRY_VERIFY(!calculator.timerActive());
    QCOMPARE(calculator.stateName(), QStringLiteral("WaitingForDependencies"));
    QCOMPARE(calculator.computations, 0);

    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    // With the last dependency done nothing else has to ask: the completion alone gets the waiting
    // calculator to compute. The counts below show that no calculator ran twice.
    second->finish();
    QVERIFY(completed.wait());
    QCOMPARE(calculator.computations, 1);
    QCOMPARE(first->computations, 1);
    QCOMPARE(second->computations, 1);
}

void TestCurveCalculatorBase::dependencyInvalidationPropagates()
{
    auto dependency = std::make_shared<FakeCalculator>(1);
    FakeCalculator calculator(0);
    calculator.addDependency(dependency);
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    QVERIFY(completed.wait());
    // The construction's signals must be gone, or the invalidation counted below could be theirs.
    deliverQueued();

    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    // The dependency turns Invalid within this call. The calculator follows only when the queued
    // signal arrives, and then sends its own, so a chain is invalidated link by link.
    dependency->inputChanged();
    QCOMPARE(dependency->status(), int(CurveCalculator::Invalid));
    QVERIFY(invalidated.wait());
    QCOMPARE(calculator.status(), int(CurveCalculator::Invalid));
    QCOMPARE(invalidated.count(), 1);

    // Asked again, the dependency is brought up to date first.
    calculator.compute();
    QVERIFY(completed.wait());
    QCOMPARE(dependency->computations, 2);
    QCOMPARE(calculator.computations, 2);
}

void TestCurveCalculatorBase::changeDuringComputationRecomputesOnce()
{
    OrvPresetFixture fixture(1);
    FakeCalculator calculator(0, true, fixture.preset.get());
    // Watches the whole output, so the gain set below it counts as an input.
    calculator.addWatchedAddress(fixture.output(0));
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    deliverQueued();

    calculator.compute();
    QTRY_COMPARE(calculator.stateName(), QStringLiteral("ActuallyComputing"));
    // The state changes within the call that sets the value, before any event runs. The run in
    // progress is not stopped; the calculator only notes that its result will be out of date.
    fixture.set(fixture.output(0, "gain"), -3.0);
    QCOMPARE(calculator.stateName(), QStringLiteral("ScheduledForRecomputation"));
    fixture.set(fixture.output(0, "gain"), -4.0); // nothing more while scheduled
    calculator.finish();                           // the superseded run ends
    QTRY_COMPARE(calculator.computations, 2);      // and a fresh one starts
    QCOMPARE(calculator.stateName(), QStringLiteral("ActuallyComputing"));
    // A completion wrongly reported for the superseded run would be queued, so let it arrive
    // before checking for none.
    deliverQueued();
    QCOMPARE(completed.count(), 0);

    calculator.finish();
    QVERIFY(completed.wait());
    deliverQueued();
    // Two runs but one completion, and no further resultInvalidated: a listener sees one invalid
    // period that ends with the fresh result.
    QCOMPARE(completed.count(), 1);
    QCOMPARE(invalidated.count(), 1); // the construction's only
}

void TestCurveCalculatorBase::dependencyInvalidatedDuringComputation()
{
    auto dependency = std::make_shared<FakeCalculator>(1);
    FakeCalculator calculator(0, true);
    calculator.addDependency(dependency);
    calculator.compute();
    QTRY_COMPARE(calculator.stateName(), QStringLiteral("ActuallyComputing"));
    deliverQueued();

    QSignalSpy dependencyInvalidated(dependency.get(), &CurveCalculator::resultInvalidated);
    dependency->inputChanged();
    QVERIFY(dependencyInvalidated.wait());
    QCOMPARE(calculator.stateName(), QStringLiteral("ScheduledForRecomputation"));
    // The dependency was asked again at once.
    QCOMPARE(dependency->status(), int(CurveCalculator::Invalid));
    QVERIFY(dependency->timerActive());

    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    // The new run also needs the dependency's fresh result, which the timer seen above brings
    // about while QTRY_COMPARE runs events.
    calculator.finish();
    QTRY_COMPARE(calculator.computations, 2);
    QCOMPARE(dependency->computations, 2);
    calculator.finish();
    QVERIFY(completed.wait());
    QCOMPARE(completed.count(), 1);
}

// The preset changes under a dependency between compute() and the timer
// (an import writes an output's measurement while its curves are asked for):
// the dependency is asked again, and the curve completes.
void TestCurveCalculatorBase::dependencyInvalidatedBeforeTheTimer()
{
    auto dependency = std::make_shared<FakeCalculator>(1);
    FakeCalculator calculator(0);
    calculator.addDependency(dependency);
    QSignalSpy dependencyCompleted(dependency.get(), &CurveCalculator::resultCompleted);
    // Brings the dependency to Complete first, so that it has to compute again only because of the
    // change made below.
    dependency->compute();
    QVERIFY(dependencyCompleted.wait());
    deliverQueued();

    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    QVERIFY(calculator.timerActive());
    dependency->inputChanged();
    QCOMPARE(dependency->status(), int(CurveCalculator::Invalid));
    // Were the calculator only to wait for the dependency it finds Invalid, nobody would start
    // that one and wait() would run into its time limit.
    QVERIFY(completed.wait());
    QCOMPARE(calculator.status(), int(CurveCalculator::Complete));
    QCOMPARE(dependency->computations, 2);
    QCOMPARE(calculator.computations, 1);
}

void TestCurveCalculatorBase::unexpectedFinishIsLoggedAndIgnored()
{
    FakeCalculator calculator(0);
    {
        LogCapture log;
        calculator.finish();
        QCOMPARE(log.lines(), QStringList{"CCInvalid: Unexpected notifyCompleted"});
    }
    QCOMPARE(calculator.stateName(), QStringLiteral("Invalid"));

    auto dependency = std::make_shared<FakeCalculator>(1, true);
    calculator.addDependency(dependency);
    // The dependency stays unfinished, which holds the calculator in WaitingForDependencies for
    // the second stray report.
    calculator.compute();
    QTRY_COMPARE(calculator.stateName(), QStringLiteral("WaitingForDependencies"));
    {
        LogCapture log;
        calculator.finish();
        QCOMPARE(log.lines(), QStringList{"CCWaitingForDependencies: Unexpected notifyCompleted"});
    }
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    dependency->finish();
    QVERIFY(completed.wait());
    {
        LogCapture log;
        calculator.finish();
        QCOMPARE(log.lines(), QStringList{"CCComplete: Unexpected notifyCompleted"});
    }
    QCOMPARE(calculator.stateName(), QStringLiteral("Complete"));
    // The one completion comes from the end of the dependency; the stray report in Complete must
    // add none.
    deliverQueued();
    QCOMPARE(completed.count(), 1);
}

// The calculator watches output 1 and the distance. A change at a watched address or below it
// invalidates, one above it does not. Addresses have to match element by element: compared as the
// beginning of a text, output 10 would pass for output 1.
void TestCurveCalculatorBase::watchedAddresses_data()
{
    QTest::addColumn<TreeItemAddress>("changed");
    QTest::addColumn<bool>("invalidates");
    const TreeItemAddress output{deviceAddress(), "output", 1};
    QTest::newRow("the watched address") << output << true;
    QTest::newRow("below it") << output + TreeItemAddress{"crossover-fir", "frequency", 1} << true;
    QTest::newRow("its parent") << deviceAddress() << false;
    QTest::newRow("another output") << TreeItemAddress{deviceAddress(), "output", 0, "gain"} << false;
    QTest::newRow("output 10 is not below output 1") << TreeItemAddress{deviceAddress(), "output", 10} << false;
    QTest::newRow("a tag that begins like it") << TreeItemAddress{deviceAddress(), "output-map", 1} << false;
    QTest::newRow("the distance") << TreeItemAddress{deviceAddress(), "measurement-mic-distance"} << true;
    QTest::newRow("a context value") << OrvPresetContext::measurementVoltageAddress(1) << false;
}

void TestCurveCalculatorBase::watchedAddresses()
{
    QFETCH(TreeItemAddress, changed);
    QFETCH(bool, invalidates);
    OrvPresetFixture fixture(2);
    FakeCalculator calculator(1, false, fixture.preset.get());
    calculator.addWatchedAddress(fixture.output(1));
    calculator.addWatchedAddress(TreeItemAddress{deviceAddress(), "measurement-mic-distance"});
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    // Only from Complete does the change to Invalid show; a new calculator is Invalid anyway and
    // has its construction's signal pending.
    calculator.compute();
    QVERIFY(completed.wait());
    deliverQueued();

    QSignalSpy invalidated(&calculator, &CurveCalculator::resultInvalidated);
    // Emitting the signal by hand changes no value, so a row may name an address the two-output
    // preset does not have, such as output 10.
    emit fixture.preset->valueChanged(changed);
    deliverQueued();
    QCOMPARE(invalidated.count(), invalidates ? 1 : 0);
    QCOMPARE(calculator.status(), int(invalidates ? CurveCalculator::Invalid : CurveCalculator::Complete));
}

void TestCurveCalculatorBase::destroyedWithPendingSignals()
{
    // Queued signals and a running timer die with their calculator.
    auto dependency = std::make_shared<FakeCalculator>(1);
    auto calculator = std::make_unique<FakeCalculator>(0);
    calculator->addDependency(dependency);
    QSignalSpy invalidated(calculator.get(), &CurveCalculator::resultInvalidated);
    // From here the calculator's timer runs, and its construction's signal is still queued,
    // because no event has run since it was made.
    calculator->compute();
    calculator.reset();
    QSignalSpy completed(dependency.get(), &CurveCalculator::resultCompleted);
    // The dependency, held by the test, goes on with the computation it was asked for and
    // completes although its asker is gone.
    QVERIFY(completed.wait());
    deliverQueued();
    QCOMPARE(invalidated.count(), 0);
    QCOMPARE(dependency->computations, 1);
}

void TestCurveCalculatorBase::filterItemsMultiplyActiveOnes()
{
    OrvPresetFixture fixture(1);
    fixture.preset->setChildCount(fixture.output(0), QStringLiteral("eq"), 3);
    const double gains[] = {6.0, -4.0, 9.0};
    const double frequencies[] = {100.0, 2000.0, 8000.0};
    for (int i = 0; i < 3; ++i) {
        fixture.set(fixture.output(0, "eq", i) + TreeItemAddress{"gain"}, gains[i]);
        fixture.set(fixture.output(0, "eq", i) + TreeItemAddress{"frequency"}, frequencies[i]);
        // The middle EQ, -4 dB at 2000 Hz, is off, so the expected product below has only the
        // filters of items 0 and 2.
        fixture.set(fixture.output(0, "eq", i) + TreeItemAddress{"active"}, i != 1);
    }
    QList<TreeItem *> items = fixture.preset->item(fixture.output(0))->children(QStringLiteral("eq"));
    // An item without "active" counts as inactive.
    items.append(fixture.preset->item(fixture.output(0, "gain")));

    const QVector<double> bins = ZevAlgo::binFrequencies(ZevAlgo::SamplingMetaData(48000.0, 33));
    const int n = bins.size();
    // The starting value is not 1, so overwriting instead of multiplying would show. The float
    // vector has two values more than there are frequencies, to find out where the loop stops.
    QVector<std::complex<float>> single(n + 2, std::complex<float>(0.5f, -0.25f));
    QVector<std::complex<double>> twice(n, std::complex<double>(0.5, -0.25));
    applyFilterItems(single, bins, items);
    applyFilterItems(twice, bins, items);

    const std::unique_ptr<ZevAlgo::Filter> low = filterFromItem(items.at(0));
    const std::unique_ptr<ZevAlgo::Filter> high = filterFromItem(items.at(2));
    for (int i = 0; i < n; ++i) {
        const double w = 2.0 * M_PI * bins.at(i);
        const std::complex<double> expected = std::complex<double>(0.5, -0.25) * low->response(w) * high->response(w);
        // The bounds are relative to the expected value: 1e-12 for double, and 1e-5 for float with
        // its roughly seven digits.
        QVERIFY2(std::abs(twice.at(i) - expected) < 1e-12 * std::abs(expected), qPrintable(QString::number(i)));
        QVERIFY2(std::abs(std::complex<double>(single.at(i)) - expected) < 1e-5 * std::abs(expected),
                 qPrintable(QString::number(i)));
    }
    // Values past the frequencies stay.
    QCOMPARE(single.at(n), std::complex<float>(0.5f, -0.25f));
    QCOMPARE(single.at(n + 1), std::complex<float>(0.5f, -0.25f));
}

// The delay counts samples at 48 kHz: 48 make 1 ms and 480 make 10 ms.
void TestCurveCalculatorBase::gainDelayPolarity_data()
{
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<int>("delaySamples");
    QTest::addColumn<bool>("inverted");
    QTest::newRow("neutral") << 0.0 << 0 << false;
    QTest::newRow("-6 dB inverted") << -6.0 << 0 << true;
    QTest::newRow("1 ms") << 0.0 << 48 << false;
    QTest::newRow("all three") << 4.5 << 480 << true;
}

void TestCurveCalculatorBase::gainDelayPolarity()
{
    QFETCH(double, gainDb);
    QFETCH(int, delaySamples);
    QFETCH(bool, inverted);
    OrvPresetFixture fixture(1);
    fixture.set(fixture.output(0, "gain"), gainDb);
    fixture.set(fixture.output(0, "delay"), delaySamples);
    fixture.set(fixture.output(0, "phase-inversion"), inverted);

    const QVector<double> bins = ZevAlgo::binFrequencies(ZevAlgo::SamplingMetaData());
    const QVector<std::complex<float>> before(bins.size(), std::complex<float>(1.0f, 0.5f));
    QVector<std::complex<float>> values = before;
    applyGainDelayPolarity(values, bins, fixture.preset->item(fixture.output(0)));
    // Inversion is a factor of -1 on the linear gain: -6 dB inverted gives -10^(-0.3), about
    // -0.501.
    const double g = (inverted ? -1.0 : 1.0) * std::pow(10.0, gainDb / 20.0);
    for (int i = 0; i < bins.size(); i += 97) {
        // A delay of d samples turns the phase by -2 pi f d / 48000. With 48 samples that is half
        // a turn at 500 Hz, which flips the sign, and a full turn at 1000 Hz, which changes
        // nothing.
        const std::complex<double> expected =
            std::complex<double>(before.at(i)) * g * std::exp(std::complex<double>(0.0, -2.0 * M_PI * bins.at(i) * delaySamples / 48000.0));
        QVERIFY2(std::abs(std::complex<double>(values.at(i)) - expected) < 1e-5, qPrintable(QString::number(i)));
    }

    // A channel without any of the three children changes nothing.
    QVector<std::complex<float>> untouched = before;
    // The frequency item takes the place of a channel here: it has no gain, delay or
    // phase-inversion child, and each missing one must count as neutral.
    applyGainDelayPolarity(untouched, bins, fixture.preset->item(fixture.crossoverFir(0, "frequency")));
    QCOMPARE(untouched, before);
}

QTEST_GUILESS_MAIN(TestCurveCalculatorBase)
#include "tst_curvecalculatorbase.moc"
