// The measurement and pre-FIR curves of an output on an ORV preset, read
// through the project context from a measurement list double.
#include "calculatorfixtures.h"
#include "filter.h"
#include "filterfromitem.h"
#include "logcapture.h"
#include "orvoutputlevels.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

using ZevAlgo::SamplingMetaData;

namespace {

}

// The test functions each build their own OrvPresetFixture and OutputChain, so nothing carries
// over between them. In a chain, source is the pre-FIR calculator and measurement its single
// dependency. Asking source for its result therefore brings the measurement up to date first, and
// the tests can read both after one computeAndWait. The _data slots only fill the tables for the
// functions they are named after.
class TestMeasurementCalculators : public QObject
{
    Q_OBJECT

private slots:
    void keysAndFormats();
    void flatMeasurementKeepsItsSampling();
    void distanceStampsPropagationTime_data();
    void distanceStampsPropagationTime();
    void watchedValuesInvalidate();
    void levelFromSystemGainAndVoltage_data();
    void levelFromSystemGainAndVoltage();
    void outputEqs();
    void voltageChangeOfOwnMeasurementOnly();
    void unknownMeasurementPassesOnEmpty();
    void resampledPreFir();
    void outputRemovedWhilePending();
};

void TestMeasurementCalculators::keysAndFormats()
{
    OrvPresetFixture fixture(3);
    OutputChain chain(fixture, 2);
    QCOMPARE(chain.measurement->curveId(), FullCurveId(CurveType::Measurement, ChannelKind::Output, 2));
    QCOMPARE(chain.source->curveId(), FullCurveId(CurveType::PreFir, ChannelKind::Output, 2));
    QCOMPARE(chain.measurement->resultFormats(), QList<CurveCalculator::ResultFormat>{CurveCalculator::SampledSpectrum});
    QCOMPARE(chain.source->resultFormats(),
             (QList<CurveCalculator::ResultFormat>{CurveCalculator::SampledSpectrum, CurveCalculator::ResampledSpectrum}));
    // QCOMPARE compares two C strings by content, so this checks the class name itself and not a
    // pointer.
    QCOMPARE(chain.measurement->metaObject()->className(), "MeasurementCurveCalculator");
    QCOMPARE(chain.source->dependencies().size(), 1);
    // Identity matters here: the pre-FIR calculator has to hold this very measurement object, or
    // invalidations and results would not pass between the two.
    QVERIFY(chain.source->dependencies().first() == chain.measurement);
    // Unsupported forms answer their empty defaults.
    QVERIFY(chain.measurement->gridResult().first.isEmpty());
    QVERIFY(!chain.measurement->firFilter());
    // Nothing has been computed yet, so a sampled result read too early has to show zero points.
    QCOMPARE(chain.measurement->sampledResult().second.pointCount, 0);
}

void TestMeasurementCalculators::flatMeasurementKeepsItsSampling()
{
    OrvPresetFixture fixture(1);
    OutputChain chain(fixture, 0);
    // Guards the premise of the test: an untouched output selects id 0, the built-in flat curve.
    QCOMPARE(fixture.preset->value(fixture.output(0, "measurement-id")).toInt(), 0);
    // Only the pre-FIR curve is requested; the measurement read below must have been completed on
    // the way as its dependency.
    QVERIFY(computeAndWait(*chain.source));
    const SampledResult measured = chain.measurement->sampledResult();
    // The distance (4 m by default) is not stamped on the built-in flat curve.
    QCOMPARE(measured.second, SamplingMetaData());
    // 8193 points are bins 0 to 8192, running from 0 Hz to 24 kHz in steps of 24000 / 8192, about
    // 2.93 Hz.
    QCOMPARE(measured.first.size(), 8193);

    // Without a measurement voltage the level is the system gain alone.
    const double g = std::pow(10.0, Orv::outputSystemGain(fixture.preset.get(), fixture.output(0)) / 20.0);
    const SampledResult preFir = chain.source->sampledResult();
    QCOMPARE(preFir.second, measured.second);
    QCOMPARE(preFir.first.size(), 8193);
    // Both ends, the neighbour of bin 0 and the middle. Complex values are compared with ==, so
    // the factor must round to the same float and the imaginary part must be exactly zero.
    for (int i : {0, 1, 4096, 8192})
        QCOMPARE(preFir.first.at(i), std::complex<float>(float(g), 0.0f));
}

void TestMeasurementCalculators::distanceStampsPropagationTime_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("offsetMs");
    // The expected offset is distance / 343.57 m/s in milliseconds: 3.4357 m gives 0.01 s, that is
    // 10 ms.
    QTest::newRow("3.4357 m") << 3.4357 << 10.0;
    // At zero distance the offset must be written as 0, not left at the stored 2.5.
    QTest::newRow("0 m") << 0.0 << 0.0;
    // The distance a preset starts with, about 11.64 ms.
    QTest::newRow("default 4 m") << 4.0 << 4.0 / 343.57 * 1000.0;
}

void TestMeasurementCalculators::distanceStampsPropagationTime()
{
    QFETCH(double, distance);
    QFETCH(double, offsetMs);
    OrvPresetFixture fixture(1);
    // A stored time offset of its own does not survive.
    fixture.measurements.curves[5] = rampCurve(SamplingMetaData(44100.0, 4097, 2.5));
    fixture.measurements.voltages[5] = 1.0;
    fixture.set(fixture.output(0, "measurement-id"), 5);
    fixture.set(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, distance);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.measurement));
    const SampledResult measured = chain.measurement->sampledResult();
    // Stamping the flight time touches the metadata only; the samples come through unchanged.
    QCOMPARE(measured.first, fixture.measurements.curves[5].first);
    QCOMPARE(measured.second.sampleRate, 44100.0);
    QCOMPARE(measured.second.pointCount, 4097);
    // The reference is built without an offset: the angular step must not depend on the time
    // offset.
    QCOMPARE(measured.second.angularStep, SamplingMetaData(44100.0, 4097).angularStep);
    // The tolerance is absolute because the 0 m row expects zero, where a relative comparison has
    // no scale.
    QVERIFY2(std::abs(measured.second.timeOffset - offsetMs) < 1e-9, qPrintable(QString::number(measured.second.timeOffset)));
}

void TestMeasurementCalculators::watchedValuesInvalidate()
{
    OrvPresetFixture fixture(2);
    fixture.measurements.curves[3] = rampCurve(SamplingMetaData());
    fixture.measurements.voltages[3] = 2.0;
    OutputChain chain(fixture, 1);
    QVERIFY(computeAndWait(*chain.source));
    // Drains notifications left over from the first computation, so that the spies created next
    // count only what the changes below cause.
    deliverQueued();
    QSignalSpy measurementInvalidated(chain.measurement.get(), &CurveCalculator::resultInvalidated);
    QSignalSpy sourceInvalidated(chain.source.get(), &CurveCalculator::resultInvalidated);

    // Another output's id concerns neither; the output's gain only the pre-FIR curve.
    fixture.set(fixture.output(0, "measurement-id"), 3);
    fixture.set(fixture.output(1, "gain"), -2.0);
    // wait() succeeds only for an emission that happens while it waits, so the signal has to come
    // out of the event loop and not from within set().
    QVERIFY(sourceInvalidated.wait());
    QCOMPARE(measurementInvalidated.count(), 0);
    QVERIFY(computeAndWait(*chain.source));
    QCOMPARE(chain.measurement->status(), int(CurveCalculator::Complete));

    // The output's id invalidates both, and the new curve is fetched when asked.
    const int requests = fixture.measurements.curveRequests;
    fixture.set(fixture.output(1, "measurement-id"), 3);
    QVERIFY(measurementInvalidated.wait());
    QCOMPARE(chain.source->status(), int(CurveCalculator::Invalid));
    QCOMPARE(fixture.measurements.curveRequests, requests);
    QVERIFY(computeAndWait(*chain.source));
    QCOMPARE(fixture.measurements.curveRequests, requests + 1);
    QCOMPARE(chain.measurement->sampledResult().first, fixture.measurements.curves[3].first);

    // So does the microphone distance.
    fixture.set(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, 1.0);
    // One invalidation came from the new id and one from the distance. The signal is queued, hence
    // the retrying comparison.
    QTRY_COMPARE(measurementInvalidated.count(), 2);

    // The output's crossover FIR does not enter the pre-FIR curve: a
    // crossover edge moved leaves it complete; the output's gain does not.
    QVERIFY(computeAndWait(*chain.source));
    deliverQueued();
    // The count is taken after the queue has been drained; otherwise a late signal from the
    // recomputation could be mistaken for an effect of the crossover change.
    const int sourceInvalidations = sourceInvalidated.count();
    const TreeItemAddress fir{fixture.output(1, "crossover-fir")};
    fixture.set(fir + TreeItemAddress{"frequency", 1}, 1234.0);
    deliverQueued();
    QCOMPARE(chain.source->status(), int(CurveCalculator::Complete));
    QCOMPARE(sourceInvalidated.count(), sourceInvalidations);
    fixture.set(fixture.output(1, "gain"), -3.0);
    // Read without processing events: the status turns invalid inside set(), even though the
    // signal follows later.
    QCOMPARE(chain.source->status(), int(CurveCalculator::Invalid));
}

void TestMeasurementCalculators::levelFromSystemGainAndVoltage_data()
{
    // The expected factor is 10^(extgain / 20) * maxv / volts, so a measurement taken at a higher
    // voltage is scaled down further. The rows give about 0.274, 7.746 and 1.995.
    QTest::addColumn<double>("extgain");
    QTest::addColumn<double>("maxv");
    QTest::addColumn<double>("volts");
    QTest::addColumn<double>("expectedFactor");
    // extgain 0 dB and maxv 0.7746 V (0 dBu) make a system gain of 0 dB.
    QTest::newRow("2.83 V at 0 dB") << 0.0 << 0.7746 << 2.83 << 0.7746 / 2.83;
    QTest::newRow("1 V at 20 dB") << 20.0 << 0.7746 << 1.0 << 0.7746 * 10.0;
    QTest::newRow("0.7746 V at 6 dBu out") << 0.0 << 1.5455 << 0.7746 << 1.5455 / 0.7746;
}

void TestMeasurementCalculators::levelFromSystemGainAndVoltage()
{
    QFETCH(double, extgain);
    QFETCH(double, maxv);
    QFETCH(double, volts);
    QFETCH(double, expectedFactor);
    OrvPresetFixture fixture(1);
    fixture.measurements.curves[7] = rampCurve(SamplingMetaData());
    fixture.measurements.voltages[7] = volts;
    fixture.set(fixture.output(0, "measurement-id"), 7);
    fixture.set(fixture.output(0, "extgain"), extgain);
    fixture.set(fixture.output(0, "maxv"), maxv);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.source));

    const SampledResult measured = chain.measurement->sampledResult();
    const SampledResult preFir = chain.source->sampledResult();
    QCOMPARE(preFir.second, measured.second);
    for (int i : {0, 17, 4000, 8192}) {
        // Dividing the curves bin by bin cancels the shape of the ramp and leaves the level alone,
        // which must be the same at low, middle and last bins.
        const std::complex<float> ratio = preFir.first.at(i) / measured.first.at(i);
        // The limit scales with the factor, so it is relative. Taking the distance in the complex
        // plane also catches a phase error that a comparison of magnitudes would miss.
        QVERIFY2(std::abs(ratio - std::complex<float>(float(expectedFactor), 0.0f)) < 1e-5f * expectedFactor,
                 qPrintable(QStringLiteral("bin %1: %2").arg(i).arg(ratio.real())));
    }
}

void TestMeasurementCalculators::outputEqs()
{
    OrvPresetFixture fixture(1);
    fixture.preset->setChildCount(fixture.output(0), QStringLiteral("eq"), 2);
    // The second of the two EQs is the one under test; the first stays switched off so that it
    // cannot contribute.
    const TreeItemAddress eq = fixture.output(0, "eq", 1);
    fixture.set(eq + TreeItemAddress{"gain"}, 6.0);
    fixture.set(eq + TreeItemAddress{"frequency"}, 1000.0);
    fixture.set(eq + TreeItemAddress{"active"}, false);
    fixture.set(fixture.output(0, "eq", 0) + TreeItemAddress{"active"}, false);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.source));
    const SampledResult plain = chain.source->sampledResult();
    const SampledResult measured = chain.measurement->sampledResult();
    // With both EQs off and the flat measurement, each bin must equal bin 0.
    QCOMPARE(plain.first, QVector<std::complex<float>>(8193, plain.first.at(0)));

    // Switching an EQ on multiplies every bin by its response, bin 0 included.
    fixture.set(eq + TreeItemAddress{"active"}, true);
    QVERIFY(computeAndWait(*chain.source));
    const SampledResult equalised = chain.source->sampledResult();
    // The reference filter is built from the same preset item after it was switched on, so it sees
    // the gain, frequency and active state the calculator sees.
    const std::unique_ptr<ZevAlgo::Filter> filter = filterFromItem(fixture.preset->item(eq));
    const QVector<double> bins = ZevAlgo::binFrequencies(measured.second);
    for (int i = 0; i < bins.size(); ++i) {
        // The product is formed in double, which leaves the float rounding of the stored curves as
        // the main error. response() takes an angular frequency, hence the factor 2 pi.
        const std::complex<double> expected =
            std::complex<double>(plain.first.at(i)) * filter->response(2.0 * M_PI * bins.at(i));
        QVERIFY2(std::abs(std::complex<double>(equalised.first.at(i)) - expected) < 1e-5 * std::abs(expected),
                 qPrintable(QString::number(i)));
    }
    // A 6 dB bell at 1 kHz doubles the level there.
    const int bin1k = int(std::lround(1000.0 / 24000.0 * 8192));
    QVERIFY(std::abs(std::abs(equalised.first.at(bin1k) / plain.first.at(bin1k)) - 2.0f) < 0.02f);
}

void TestMeasurementCalculators::voltageChangeOfOwnMeasurementOnly()
{
    OrvPresetFixture fixture(2);
    fixture.measurements.curves[4] = rampCurve(SamplingMetaData());
    fixture.measurements.curves[9] = rampCurve(SamplingMetaData());
    fixture.measurements.voltages[4] = 2.0;
    fixture.measurements.voltages[9] = 2.0;
    fixture.set(fixture.output(0, "measurement-id"), 4);
    fixture.set(fixture.output(1, "measurement-id"), 9);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.source));
    const std::complex<float> before = chain.source->sampledResult().first.at(100);
    deliverQueued();
    QSignalSpy invalidated(chain.source.get(), &CurveCalculator::resultInvalidated);

    // Id 9 belongs to output 1, which this chain does not follow. Delivering the queue afterwards
    // makes the missing signal meaningful.
    fixture.measurements.setVoltage(9, 4.0);
    deliverQueued();
    QCOMPARE(invalidated.count(), 0);
    QCOMPARE(chain.source->status(), int(CurveCalculator::Complete));

    fixture.measurements.setVoltage(4, 4.0);
    QCOMPARE(chain.source->status(), int(CurveCalculator::Invalid));
    // The measurement itself stays: only the level changes.
    QCOMPARE(chain.measurement->status(), int(CurveCalculator::Complete));
    QVERIFY(computeAndWait(*chain.source));
    const std::complex<float> after = chain.source->sampledResult().first.at(100);
    // The level goes with the inverse of the voltage: from 2 V to 4 V the curve halves, so twice
    // the new value must give the old one.
    QVERIFY(std::abs(after * 2.0f - before) < 1e-6f * std::abs(before));
    // One voltage change announces one invalidation, and the recomputation adds none.
    QCOMPARE(invalidated.count(), 1);
}

void TestMeasurementCalculators::unknownMeasurementPassesOnEmpty()
{
    OrvPresetFixture fixture(1);
    // No curve is stored under id 42. The calculators must still reach completion with empty
    // results, or whoever waits for them would hang.
    fixture.set(fixture.output(0, "measurement-id"), 42);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.source));
    QVERIFY(chain.measurement->sampledResult().first.isEmpty());
    QVERIFY(chain.source->sampledResult().first.isEmpty());
    QCOMPARE(chain.source->sampledResult().second.pointCount, 0);
}

void TestMeasurementCalculators::resampledPreFir()
{
    OrvPresetFixture fixture(1);
    fixture.measurements.curves[2] = rampCurve(SamplingMetaData());
    fixture.measurements.voltages[2] = 2.83;
    fixture.set(fixture.output(0, "measurement-id"), 2);
    fixture.preset->setChildCount(fixture.output(0), QStringLiteral("eq"), 1);
    fixture.set(fixture.output(0, "eq", 0) + TreeItemAddress{"gain"}, -5.0);
    OutputChain chain(fixture, 0);
    QVERIFY(computeAndWait(*chain.source));
    const SampledResult preFir = chain.source->sampledResult();

    // Twice the resolution up to twice the rate: every even bin below 24 kHz
    // is a measured bin through the same EQ and level; above it nothing was
    // measured.
    const SamplingMetaData fine(96000.0, 32769);
    const SampledResult resampled = chain.source->resampledResult(fine);
    QCOMPARE(resampled.second, fine);
    QCOMPARE(resampled.first.size(), 32769);
    for (int k : {0, 1, 1000, 8192}) {
        const std::complex<float> expected = preFir.first.at(k);
        QVERIFY2(std::abs(resampled.first.at(2 * k) - expected) < 1e-5f * std::abs(expected), qPrintable(QString::number(k)));
    }
    // These bins lie above 24 kHz, up to the last one at 48 kHz, and must be exactly zero, not a
    // continuation of the last measured value.
    for (int i : {16386, 20000, 32768})
        QCOMPARE(resampled.first.at(i), std::complex<float>());
    // The stored curve is untouched.
    QCOMPARE(chain.source->sampledResult().first, preFir.first);
}

void TestMeasurementCalculators::outputRemovedWhilePending()
{
    // Output 1 goes away between the request and the 1 ms timer: nothing
    // reads its (deleted) items, and both curves still end complete.
    OrvPresetFixture fixture(2);
    OutputChain chain(fixture, 1);
    QSignalSpy completed(chain.source.get(), &CurveCalculator::resultCompleted);
    LogCapture log;
    chain.source->compute();
    // No events are processed between compute() and this removal, so the pending timer cannot have
    // fired yet.
    fixture.preset->setOutputCount(1);
    QVERIFY(completed.wait());
    QCOMPARE(chain.measurement->status(), int(CurveCalculator::Complete));
    QVERIFY(chain.measurement->sampledResult().first.isEmpty());
    QVERIFY(chain.source->sampledResult().first.isEmpty());
    // Each calculator reports the missing output once; a repeated message would mean that it ran
    // twice.
    QCOMPARE(log.count(QStringLiteral("No measurement for FullCurveId(Measurement, Output, 1)")), 1);
    QCOMPARE(log.count(QStringLiteral("No pre-FIR curve for FullCurveId(PreFir, Output, 1)")), 1);
    // A voltage signal for the gone output is ignored.
    fixture.measurements.setVoltage(0, 1.0);
    QCOMPARE(chain.source->status(), int(CurveCalculator::Complete));
}

QTEST_GUILESS_MAIN(TestMeasurementCalculators)
#include "tst_measurementcalculators.moc"
