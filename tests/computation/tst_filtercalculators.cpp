// The filter and acoustic calculators of an output and an input (IIR,
// net filter, crossover, output, sum, total) on an ORV preset, each checked
// against the product of the filters computed directly from the items.
#include "calculatorfixtures.h"
#include "crossovercurvecalculator.h"
#include "filter.h"
#include "filterfromitem.h"
#include "firfilter.h"
#include "iircurvecalculator.h"
#include "netfiltercurvecalculator.h"
#include "outputcurvecalculator.h"
#include "sumcurvecalculator.h"
#include "totalcurvecalculator.h"

#include <QSignalSpy>
#include <QtTest>

using ZevAlgo::SamplingMetaData;

namespace {

// The product of the responses of the items at the addresses, at f Hz.
std::complex<double> itemsResponse(const DevicePreset &preset, const QList<TreeItemAddress> &items, double f)
{
    // Looks the addresses up on each call, so the product reflects the items' values at that
    // moment. The pointers still belong to the preset; the list only borrows them for this call.
    QList<TreeItem *> resolved;
    for (const TreeItemAddress &address : items)
        resolved.append(preset.item(address));
    return filterItemsResponse(resolved, f);
}

// Adds an active EQ (a bell of `gain` dB at `frequency` Hz) to a channel;
// returns its address.
TreeItemAddress addEq(OrvPresetFixture &fixture, const TreeItemAddress &channel, double frequency, double gain,
                      bool special = false)
{
    const QString eqTag = QStringLiteral("eq");
    // The current child count doubles as the index of the EQ about to be created: with two EQs
    // present, index is 2, the count becomes 3 and the returned address ends in "eq", 2. The child
    // has to be created before its values can be set.
    const int index = fixture.preset->childCount(channel, eqTag);
    fixture.preset->setChildCount(channel, eqTag, index + 1);
    const TreeItemAddress eq = channel + TreeItemAddress{eqTag, index};
    fixture.set(eq + TreeItemAddress{"frequency"}, frequency);
    fixture.set(eq + TreeItemAddress{"gain"}, gain);
    fixture.set(eq + TreeItemAddress{"active"}, true);
    // Written even when false, so the result does not depend on what a fresh EQ holds by default.
    // The flag decides whether MasterEq or RoomEq picks the EQ up.
    fixture.set(eq + TreeItemAddress{"is-special"}, special);
    return eq;
}

// Adds an active crossover filter (low pass unless `highPass`) to an output.
TreeItemAddress addFilter(OrvPresetFixture &fixture, int output, double frequency, bool highPass = false)
{
    const TreeItemAddress channel = outputAddress(output);
    const QString filterTag = QStringLiteral("filter");
    // Appends in the same way as addEq: the old count is the new filter's index, so repeated calls
    // add filters instead of changing the first one.
    const int index = fixture.preset->childCount(channel, filterTag);
    fixture.preset->setChildCount(channel, filterTag, index + 1);
    const TreeItemAddress filter = channel + TreeItemAddress{filterTag, index};
    fixture.set(filter + TreeItemAddress{"frequency"}, frequency);
    // Only the high pass is written; a low pass relies on the filter type that a new filter item
    // starts with.
    if (highPass)
        fixture.set(filter + TreeItemAddress{"filtertype"}, 1);  // High Pass
    fixture.set(filter + TreeItemAddress{"active"}, true);
    return filter;
}

}

// Each slot builds its own preset fixture, so no state passes from one test to the next. The
// pattern is to set items, compute the calculator and wait, then compare selected bins with a
// product worked out from the same items. The loops step by odd strides to spread the sampled
// points over the range without comparing each bin.
class TestFilterCalculators : public QObject
{
    Q_OBJECT

private slots:
    void keysFormatsAndDependencies();
    void flatChannelIsExactlyOne();
    void iirSelectsEqs_data();
    void iirSelectsEqs();
    void netFilterChain();
    void crossoverOfBypassedFir();
    void mutedOutputIsSilent();
    void outputChainUpToHalfTheFirRate();
    void outputChainWithDesignedFir();
    void sumOfOutputs();
    void sumInterpolatesCoarserSources();
    void totalAppliesInputChain();
};

// Checks what the calculators report about themselves before anything is computed: identity,
// result formats, dependencies, watched addresses and the empty answers. No compute() is called
// here, so the results read at the end are the initial ones.
void TestFilterCalculators::keysFormatsAndDependencies()
{
    using Formats = QList<CurveCalculator::ResultFormat>;
    // Three outputs let the test use output 2 together with inputs 0 and 1. The indexes differ, so
    // a calculator that took its id from the wrong address would show: the net filter gets both
    // output 2 and input 0 and has to identify itself as output 2.
    OrvPresetFixture fixture(3);
    OutputChain chain(fixture, 2);
    const QVector<double> grid = simulationGrid();
    IirCurveCalculator outputIir(grid, fixture.preset.get(), outputAddress(2), CurveType::Iir);
    IirCurveCalculator roomEq(grid, fixture.preset.get(), inputAddress(1), CurveType::RoomEq);
    auto netFilter = std::make_shared<NetFilterCurveCalculator>(chain.fir, fixture.preset.get(), outputAddress(2),
                                                                inputAddress(0));
    CrossoverCurveCalculator crossover(chain.fir, fixture.preset.get(), outputAddress(2));
    auto output = std::make_shared<OutputCurveCalculator>(chain.source, chain.fir, fixture.preset.get(), outputAddress(2));
    // The total holds the sum as a shared dependency, and the sum holds the output in the same
    // way, so both are created as shared pointers. The explicit list type converts the output to
    // its base class pointer.
    auto sum = std::make_shared<SumCurveCalculator>(QList<std::shared_ptr<CurveCalculator>>{output}, 1);
    TotalCurveCalculator total(sum, fixture.preset.get(), inputAddress(1));

    QCOMPARE(outputIir.curveId(), FullCurveId(CurveType::Iir, ChannelKind::Output, 2));
    QCOMPARE(roomEq.curveId(), FullCurveId(CurveType::RoomEq, ChannelKind::Input, 1));
    QCOMPARE(netFilter->curveId(), FullCurveId(CurveType::NetFilter, ChannelKind::Output, 2));
    QCOMPARE(crossover.curveId(), FullCurveId(CurveType::CrossoverResponse, ChannelKind::Output, 2));
    QCOMPARE(output->curveId(), FullCurveId(CurveType::Net, ChannelKind::Output, 2));
    QCOMPARE(sum->curveId(), FullCurveId(CurveType::Sum, ChannelKind::Input, 1));
    QCOMPARE(total.curveId(), FullCurveId(CurveType::Net, ChannelKind::Input, 1));

    // The lists are compared element by element, so the order of the formats is part of what is
    // checked, not just which ones are present.
    const Formats gridAndResampled{CurveCalculator::GridResponse, CurveCalculator::ResampledSpectrum};
    const Formats sampledAndResampled{CurveCalculator::SampledSpectrum, CurveCalculator::ResampledSpectrum};
    QCOMPARE(outputIir.resultFormats(), gridAndResampled);
    QCOMPARE(netFilter->resultFormats(), gridAndResampled);
    QCOMPARE(crossover.resultFormats(), Formats{CurveCalculator::GridResponse});
    QCOMPARE(output->resultFormats(), sampledAndResampled);
    QCOMPARE(sum->resultFormats(), sampledAndResampled);
    QCOMPARE(total.resultFormats(), sampledAndResampled);

    QVERIFY(outputIir.dependencies().isEmpty());
    QCOMPARE(outputIir.watchedAddresses(), QList<TreeItemAddress>{outputAddress(2)});
    // The net filter spans two channels, so it has to watch both the output and the input whose
    // EQs it includes; otherwise an edit to one of them would leave an outdated curve marked
    // complete.
    QCOMPARE(netFilter->watchedAddresses(), (QList<TreeItemAddress>{outputAddress(2), inputAddress(0)}));
    QVERIFY(netFilter->dependencies() == QList<std::shared_ptr<CurveCalculator>>{chain.fir});
    QVERIFY(crossover.dependencies() == QList<std::shared_ptr<CurveCalculator>>{chain.fir});
    // The order matters in this comparison: the pre-FIR source comes first, then the FIR curve.
    QVERIFY(output->dependencies() == (QList<std::shared_ptr<CurveCalculator>>{chain.source, chain.fir}));
    // The sum reads no preset items of its own. It becomes outdated through its source curves, not
    // through a watched address.
    QVERIFY(sum->watchedAddresses().isEmpty());
    QVERIFY(total.dependencies() == QList<std::shared_ptr<CurveCalculator>>{sum});
    QCOMPARE(total.watchedAddresses(), QList<TreeItemAddress>{inputAddress(1)});
    // Forms a calculator does not deliver answer their empty defaults.
    QCOMPARE(crossover.resampledResult(SamplingMetaData()).second.pointCount, 0);
    QCOMPARE(outputIir.sampledResult().second.pointCount, 0);
    QVERIFY(output->gridResult().first.isEmpty());
    // A sum starts on the default sampling without values.
    QCOMPARE(sum->sampledResult().second, SamplingMetaData());
    QVERIFY(sum->sampledResult().first.isEmpty());
}

// With nothing active, the product has to be exactly 1, not merely close to it. All three EQ
// selections are tried on the same input, on the simulation grid and on the default sampling.
void TestFilterCalculators::flatChannelIsExactlyOne()
{
    OrvPresetFixture fixture(1);
    // An inactive EQ counts for nothing.
    const TreeItemAddress eq = addEq(fixture, inputAddress(0), 100.0, 6.0);
    // addEq switches the EQ on, so it is switched off again here. If it still counted, its 6 dB
    // bell at 100 Hz would lift the response around that frequency and the exact comparison below
    // would fail.
    fixture.set(eq + TreeItemAddress{"active"}, false);
    const QVector<double> grid = simulationGrid();
    for (CurveType type : {CurveType::Iir, CurveType::MasterEq, CurveType::RoomEq}) {
        IirCurveCalculator iir(grid, fixture.preset.get(), inputAddress(0), type);
        QVERIFY(computeAndWait(iir));
        const GridResult r = iir.gridResult();
        QCOMPARE(r.second, grid);
        // Comparing whole vectors of complex values uses plain equality, with no tolerance. The
        // grid has 1000 points; the default sampling below has 8193.
        QCOMPARE(r.first, QVector<std::complex<double>>(1000, std::complex<double>(1.0, 0.0)));
        const SampledResult resampled = iir.resampledResult(SamplingMetaData());
        QCOMPARE(resampled.first, QVector<std::complex<float>>(8193, std::complex<float>(1.0f, 0.0f)));
    }
}

// The numbers in "eqs" refer to the order in which iirSelectsEqs adds them: 0 is the special EQ, 1
// the normal one. The curve type travels as an int and is cast back in the test.
void TestFilterCalculators::iirSelectsEqs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("output");
    QTest::addColumn<QList<int>>("eqs");       // indexes of the channel's EQs expected in the product
    QTest::addColumn<bool>("withFilters");     // the output's crossover filters too
    QTest::newRow("input Iir: both EQs") << int(CurveType::Iir) << false << QList<int>{0, 1} << false;
    QTest::newRow("input MasterEq: the normal EQ") << int(CurveType::MasterEq) << false << QList<int>{1} << false;
    QTest::newRow("input RoomEq: the special EQ") << int(CurveType::RoomEq) << false << QList<int>{0} << false;
    QTest::newRow("output Iir: EQs and filters") << int(CurveType::Iir) << true << QList<int>{0, 1} << true;
}

void TestFilterCalculators::iirSelectsEqs()
{
    QFETCH(int, type);
    QFETCH(bool, output);
    QFETCH(QList<int>, eqs);
    QFETCH(bool, withFilters);
    OrvPresetFixture fixture(1);
    const TreeItemAddress channel = output ? outputAddress(0) : inputAddress(0);
    // A braced list is evaluated from left to right, so the special 200 Hz EQ is added first and
    // gets position 0, the normal 3 kHz EQ position 1, as the data rows assume.
    const QList<TreeItemAddress> channelEqs{addEq(fixture, channel, 200.0, 6.0, true),
                                            addEq(fixture, channel, 3000.0, -4.0, false)};
    // The crossover filters are added to output 0 in the input rows as well. There they belong to
    // another channel, so finding them in the input's product would be an error.
    const QList<TreeItemAddress> filters{addFilter(fixture, 0, 2000.0), addFilter(fixture, 0, 80.0, true)};
    QList<TreeItemAddress> expectedItems;
    for (int i : eqs)
        expectedItems.append(channelEqs.at(i));
    if (withFilters)
        expectedItems.append(filters);

    const QVector<double> grid = simulationGrid();
    IirCurveCalculator iir(grid, fixture.preset.get(), channel, CurveType(type));
    QVERIFY(computeAndWait(iir));
    const GridResult r = iir.gridResult();
    QCOMPARE(r.first.size(), 1000);
    // Steps of 37 check 28 of the 1000 grid points, the first and the last (27 * 37 = 999)
    // included.
    for (int i = 0; i < grid.size(); i += 37) {
        const std::complex<double> expected = itemsResponse(*fixture.preset, expectedItems, grid.at(i));
        // The grid response is in double precision, hence the tight 1e-12. The resampled values
        // further down are single precision and use the helper's default tolerance.
        QVERIFY2(nearlyEqual(r.first.at(i), expected, 1e-12), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
    // Differs from the default in both rate and point count, so the response has to be evaluated
    // on the requested bins. They lie 44100 / 8192, about 5.38 Hz, apart.
    const SamplingMetaData sampling(44100.0, 4097);
    const SampledResult resampled = iir.resampledResult(sampling);
    QCOMPARE(resampled.second, sampling);
    const QVector<double> bins = ZevAlgo::binFrequencies(sampling);
    for (int i = 1; i < bins.size(); i += 211) {
        const std::complex<double> expected = itemsResponse(*fixture.preset, expectedItems, bins.at(i));
        QVERIFY2(nearlyEqual(resampled.first.at(i), expected), qPrintable(describePoint(QString(), i, resampled.first.at(i), expected)));
    }
}

void TestFilterCalculators::netFilterChain()
{
    // Output 1 stands for an output fed by the second input: its net filter
    // still carries the first input's EQs, never the second's.
    OrvPresetFixture fixture(2);
    // Sets the number of inputs to two before anything is placed on input 1, so the EQ added there
    // below has a channel to live in.
    fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 2);
    const QList<TreeItemAddress> items{addFilter(fixture, 1, 1500.0), addEq(fixture, outputAddress(1), 400.0, 3.0),
                                       addEq(fixture, inputAddress(0), 60.0, -6.0)};
    // Left out of the items on purpose: if the calculator took in this 9 dB bell at 5 kHz, the
    // comparisons near that frequency would fail.
    addEq(fixture, inputAddress(1), 5000.0, 9.0);
    fixture.set(fixture.output(1, "gain"), -6.0);
    fixture.set(fixture.output(1, "phase-inversion"), true);
    fixture.set(fixture.output(1, "delay"), 480);  // not part of the filter path
    OutputChain chain(fixture, 1);
    NetFilterCurveCalculator netFilter(chain.fir, fixture.preset.get(), outputAddress(1), inputAddress(0));
    QVERIFY(computeAndWait(netFilter));
    QVERIFY(chain.fir->firFilter());

    const double factor = -std::pow(10.0, -0.3);  // -6 dB, inverted: about -0.5012
    const GridResult r = netFilter.gridResult();
    const GridResult fir = chain.fir->gridResult();
    QCOMPARE(r.second, fir.second);
    for (int i = 0; i < r.first.size(); i += 29) {
        // The FIR's own grid response is one of the factors, so this comparison holds whatever FIR
        // is playing. The output's delay contributes no phase term.
        const std::complex<double> expected = fir.first.at(i) * itemsResponse(*fixture.preset, items, r.second.at(i)) * factor;
        QVERIFY2(nearlyEqual(r.first.at(i), expected, 1e-12), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
    const SampledResult resampled = netFilter.resampledResult(SamplingMetaData());
    const QVector<double> bins = ZevAlgo::binFrequencies(SamplingMetaData());
    for (int i = 1; i < bins.size(); i += 401) {
        // No FIR factor here: the crossover FIR is not switched on in this test, and a bypassed
        // FIR is a single tap of 1.0, which leaves the product unchanged.
        const std::complex<double> expected = itemsResponse(*fixture.preset, items, bins.at(i)) * factor;
        QVERIFY2(nearlyEqual(resampled.first.at(i), expected), qPrintable(describePoint(QString(), i, resampled.first.at(i), expected)));
    }

    // The second input's EQs concern it; the first input's do.
    QCoreApplication::processEvents();
    fixture.set(inputAddress(1) + TreeItemAddress{"eq", 0, "gain"}, 3.0);
    // Gives a queued invalidation the chance to arrive before the status is read. Without it, the
    // check for Complete could pass merely because the notice was still waiting.
    QCoreApplication::processEvents();
    QCOMPARE(netFilter.status(), int(CurveCalculator::Complete));
    fixture.set(inputAddress(0) + TreeItemAddress{"eq", 0, "gain"}, 3.0);
    // Read straight after the edit, with no event processing in between: a change at a watched
    // address has to mark the curve invalid at once.
    QCOMPARE(netFilter.status(), int(CurveCalculator::Invalid));
}

void TestFilterCalculators::crossoverOfBypassedFir()
{
    OrvPresetFixture fixture(1);
    const QList<TreeItemAddress> filters{addFilter(fixture, 0, 3000.0), addFilter(fixture, 0, 50.0, true)};
    // The 6 dB bell is missing from the expected filters, so a crossover curve that included EQs
    // would differ clearly around 1 kHz.
    addEq(fixture, outputAddress(0), 1000.0, 6.0);  // EQs are not part of it
    OutputChain chain(fixture, 0);
    CrossoverCurveCalculator crossover(chain.fir, fixture.preset.get(), outputAddress(0));
    QVERIFY(computeAndWait(crossover));
    // Confirms that the FIR is the single unity tap. That is why the expected values below can
    // consist of the crossover filters alone.
    QCOMPARE(chain.fir->firFilter()->coefficients(), std::vector<float>{1.0f});
    const GridResult r = crossover.gridResult();
    QCOMPARE(r.second, simulationGrid());
    for (int i = 0; i < r.first.size(); i += 31) {
        const std::complex<double> expected = itemsResponse(*fixture.preset, filters, r.second.at(i));
        QVERIFY2(nearlyEqual(r.first.at(i), expected, 1e-6), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
}

void TestFilterCalculators::mutedOutputIsSilent()
{
    OrvPresetFixture fixture(1);
    addFilter(fixture, 0, 3000.0);
    // The gain and the filter above give the output something to play; mute has to override both
    // and yield exact zeros.
    fixture.set(fixture.output(0, "gain"), 6.0);
    fixture.set(fixture.output(0, "mute"), true);
    OutputChain chain(fixture, 0);
    OutputCurveCalculator output(chain.source, chain.fir, fixture.preset.get(), outputAddress(0));
    QVERIFY(computeAndWait(output));
    QCOMPARE(output.sampledResult().first, QVector<std::complex<float>>(8193));
    // The silent answer still has to follow the requested sampling, here 100 points instead of
    // 8193.
    QCOMPARE(output.resampledResult(SamplingMetaData(96000.0, 100)).first, QVector<std::complex<float>>(100));
}

void TestFilterCalculators::outputChainUpToHalfTheFirRate()
{
    // A measurement at 96 kHz: the bypassed FIR (48 kHz) limits the chain to
    // 24 kHz; the bins above keep the pre-FIR values.
    OrvPresetFixture fixture(1);
    fixture.measurements.curves[3] = rampCurve(SamplingMetaData(96000.0, 8193));
    fixture.measurements.voltages[3] = 1.0;
    fixture.set(fixture.output(0, "measurement-id"), 3);
    const QList<TreeItemAddress> filters{addFilter(fixture, 0, 2000.0)};
    fixture.set(fixture.output(0, "gain"), -3.0);
    // The delay counts samples at 48 kHz even though the measurement runs at 96 kHz: 96 / 48000 =
    // 0.002 s. At 250 Hz that is half a turn, which cancels the phase inversion.
    fixture.set(fixture.output(0, "delay"), 96);  // 2 ms
    fixture.set(fixture.output(0, "phase-inversion"), true);
    OutputChain chain(fixture, 0);
    OutputCurveCalculator output(chain.source, chain.fir, fixture.preset.get(), outputAddress(0));
    QVERIFY(computeAndWait(output));

    const SampledResult preFir = chain.source->sampledResult();
    const SampledResult r = output.sampledResult();
    QCOMPARE(r.second, preFir.second);
    const QVector<double> bins = ZevAlgo::binFrequencies(r.second);
    // The minus sign is the phase inversion: -3 dB inverted gives about -0.708.
    const double g = -std::pow(10.0, -3.0 / 20.0);
    // The bins are 96000 / 16384, about 5.86 Hz, apart. With a stride of 97, the last checked bin
    // inside the chain is 4074 (about 23.87 kHz) and the next is 4171 (about 24.44 kHz). Bin 4096,
    // exactly 24 kHz, is skipped and therefore checked separately below.
    for (int i = 0; i < bins.size(); i += 97) {
        const double f = bins.at(i);
        std::complex<double> expected = preFir.first.at(i);
        // Above the limit, the filters, gain, inversion and delay all drop out together; the bin
        // keeps its pre-FIR value as it is.
        if (f <= 24000.0)
            expected *= itemsResponse(*fixture.preset, filters, f) * g * std::polar(1.0, -2.0 * M_PI * f * 0.002);
        QVERIFY2(nearlyEqual(r.first.at(i), expected), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
    // The bin at exactly 24 kHz is still inside.
    QVERIFY(nearlyEqual(r.first.at(4096), std::complex<double>(preFir.first.at(4096)) * itemsResponse(*fixture.preset, filters, 24000.0) * g
                                      * std::polar(1.0, -2.0 * M_PI * 24000.0 * 0.002)));

    // Resampled: the pre-FIR curve on the new sampling through the same chain.
    const SamplingMetaData sampling(48000.0, 2049);
    const SampledResult resampled = output.resampledResult(sampling);
    const SampledResult preFirResampled = chain.source->resampledResult(sampling);
    const QVector<double> coarse = ZevAlgo::binFrequencies(sampling);
    // This sampling ends at 24 kHz, so the chain applies to each of its bins and the loop needs no
    // frequency limit.
    for (int i = 0; i < coarse.size(); i += 101) {
        const double f = coarse.at(i);
        const std::complex<double> expected = std::complex<double>(preFirResampled.first.at(i))
            * itemsResponse(*fixture.preset, filters, f) * g * std::polar(1.0, -2.0 * M_PI * f * 0.002);
        QVERIFY2(nearlyEqual(resampled.first.at(i), expected), qPrintable(describePoint(QString(), i, resampled.first.at(i), expected)));
    }
}

void TestFilterCalculators::outputChainWithDesignedFir()
{
    OrvPresetFixture fixture(1);
    fixture.set(fixture.crossoverFir(0, "active"), true);
    fixture.set(fixture.crossoverFir(0, "taps"), 1024);
    const QList<TreeItemAddress> filters{addFilter(fixture, 0, 100.0, true)};
    OutputChain chain(fixture, 0);
    OutputCurveCalculator output(chain.source, chain.fir, fixture.preset.get(), outputAddress(0));
    QVERIFY(computeAndWait(output));
    const ZevAlgo::FirFilter *fir = chain.fir->firFilter();
    QVERIFY(fir);
    // A bypassed or failed design leaves a single tap of 1.0. Requiring more than one tap makes
    // sure the comparison below runs against a filter that was really designed.
    QVERIFY(fir->coefficients().size() > 1);

    const SampledResult preFir = chain.source->sampledResult();
    const SampledResult r = output.sampledResult();
    const QVector<double> bins = ZevAlgo::binFrequencies(r.second);
    for (int i = 0; i < bins.size(); i += 53) {
        const double f = bins.at(i);
        // The FIR's response takes an angular frequency, while itemsResponse takes Hz, hence the 2
        // * pi on one factor only. Gain, delay and inversion are not set in this test, so they do
        // not appear.
        const std::complex<double> expected = std::complex<double>(preFir.first.at(i))
            * itemsResponse(*fixture.preset, filters, f) * fir->response(2.0 * M_PI * f);
        QVERIFY2(nearlyEqual(r.first.at(i), expected), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
}

void TestFilterCalculators::sumOfOutputs()
{
    OrvPresetFixture fixture(2);
    // The measured curve carries a time offset of 4 ms. The output is expected to report 10 ms
    // instead, which follows from the microphone distance set below: 3.4357 m at 343.57 m/s.
    const SampledResult curve = rampCurve(SamplingMetaData(48000.0, 8193, 4.0));
    fixture.measurements.curves[5] = curve;
    fixture.measurements.voltages[5] = 0.7746;
    fixture.set(fixture.output(0, "measurement-id"), 5);
    fixture.set(fixture.output(1, "measurement-id"), 5);
    fixture.set(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, 3.4357);  // 10 ms
    OutputChain first(fixture, 0);
    OutputChain second(fixture, 1);
    auto out0 = std::make_shared<OutputCurveCalculator>(first.source, first.fir, fixture.preset.get(), outputAddress(0));
    auto out1 = std::make_shared<OutputCurveCalculator>(second.source, second.fir, fixture.preset.get(), outputAddress(1));
    SumCurveCalculator sum({out0, out1}, 0);
    QVERIFY(computeAndWait(sum));

    // Two equal outputs add to twice either, advanced by the 10 ms the
    // measurement was stamped with; bin 0 receives nothing.
    const SampledResult one = out0->sampledResult();
    QCOMPARE(one.second.timeOffset, 10.0);
    const SampledResult r = sum.sampledResult();
    QCOMPARE(r.second, SamplingMetaData());
    QCOMPARE(r.first.at(0), std::complex<float>());
    const QVector<double> bins = ZevAlgo::binFrequencies(r.second);
    for (int i = 1; i < bins.size(); i += 89) {
        // Taking the expected value from the output's own curve leaves the measurement and its
        // voltage out of the calculation. The positive phase undoes the 10 ms of travel time: at
        // 50 Hz it amounts to half a turn.
        const std::complex<double> expected =
            2.0 * std::complex<double>(one.first.at(i)) * std::polar(1.0, 2.0 * M_PI * 0.010 * bins.at(i));
        QVERIFY2(nearlyEqual(r.first.at(i), expected, 1e-4), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }

    // Without sources: silence on the default sampling.
    SumCurveCalculator empty({}, 3);
    QVERIFY(computeAndWait(empty));
    QCOMPARE(empty.sampledResult().first, QVector<std::complex<float>>(8193));
}

void TestFilterCalculators::sumInterpolatesCoarserSources()
{
    // A source of 5 bins up to 24 kHz (6 kHz apart) read on the default
    // sampling: linear between its bins, nothing at or past its last bin.
    class FixedCurve : public CurveCalculatorBase
    {
    public:
        FixedCurve(const SampledResult &curve) : CurveCalculatorBase(FullCurveId(), nullptr), m_curve(curve) {}
        QList<ResultFormat> resultFormats() const override { return {SampledSpectrum}; }
        SampledResult sampledResult() const override { return m_curve; }

    protected:
        // Reports completion at once, as the curve is fixed from the start. A calculator that did
        // not report would leave the sum waiting for its source.
        void actuallyCompute() override { reportComputationFinished(); }

    private:
        SampledResult m_curve;
    };
    const QVector<std::complex<float>> values{{1, 0}, {2, 0}, {4, 2}, {0, 4}, {8, 0}};
    // The source bins lie at 0, 6, 12, 18 and 24 kHz. Bin i of the default sampling lies at i *
    // 48000 / 16384 Hz, so its position between the source bins is x = i / 2048: bin 1024 gives
    // 0.5, bin 3072 gives 1.5 and bin 5120 gives 2.5.
    auto source = std::make_shared<FixedCurve>(SampledResult(values, SamplingMetaData(48000.0, 5)));
    SumCurveCalculator sum({source}, 0);
    QVERIFY(computeAndWait(sum));
    const SampledResult r = sum.sampledResult();
    // 3 kHz lies halfway between the first two bins, 9 kHz between the
    // second and third, 15 kHz between the third and the fourth.
    QCOMPARE(r.first.at(1024), std::complex<float>(1.5f, 0.0f));
    // Real and imaginary parts are interpolated separately: halfway between (2, 0) and (4, 2) lies
    // (3, 1), and in the next check halfway between (4, 2) and (0, 4) lies (2, 3).
    QCOMPARE(r.first.at(3072), std::complex<float>(3.0f, 1.0f));
    QCOMPARE(r.first.at(5120), std::complex<float>(2.0f, 3.0f));
    // 21 kHz: x = 3.5 lies between bins 3 and 4.
    QCOMPARE(r.first.at(7168), std::complex<float>(4.0f, 2.0f));
    // The source holds 1 in its bin 0, yet the sum stays at zero there: bin 0 is left out of the
    // adding.
    QCOMPARE(r.first.at(0), std::complex<float>());
    // x = 4 at 24 kHz is the source's last bin, still below its 5 bins.
    QCOMPARE(r.first.at(8192), std::complex<float>(8.0f, 0.0f));
    // The requested sampling goes past the source: nothing there either.
    const SampledResult wide = sum.resampledResult(SamplingMetaData(96000.0, 9));
    QCOMPARE(wide.first.size(), 9);
    QCOMPARE(wide.first.at(1), std::complex<float>(2.0f, 0.0f));
    QCOMPARE(wide.first.at(4), std::complex<float>(8.0f, 0.0f));
    for (int i = 5; i < 9; ++i)
        QCOMPARE(wide.first.at(i), std::complex<float>());
}

void TestFilterCalculators::totalAppliesInputChain()
{
    OrvPresetFixture fixture(1);
    fixture.set(inputAddress(0) + TreeItemAddress{"gain"}, 6.0);
    fixture.set(inputAddress(0) + TreeItemAddress{"phase-inversion"}, true);
    // One special and one normal EQ: the total has to include both kinds, not just one selection.
    const QList<TreeItemAddress> eqs{addEq(fixture, inputAddress(0), 8000.0, 4.0, true),
                                     addEq(fixture, inputAddress(0), 120.0, -3.0, false)};
    OutputChain chain(fixture, 0);
    auto output = std::make_shared<OutputCurveCalculator>(chain.source, chain.fir, fixture.preset.get(), outputAddress(0));
    auto sum = std::make_shared<SumCurveCalculator>(QList<std::shared_ptr<CurveCalculator>>{output}, 0);
    TotalCurveCalculator total(sum, fixture.preset.get(), inputAddress(0));
    QVERIFY(computeAndWait(total));

    // Computing the total has also completed the sum it depends on, so the sum can be read without
    // a computation of its own.
    const SampledResult s = sum->sampledResult();
    const SampledResult r = total.sampledResult();
    const QVector<double> bins = ZevAlgo::binFrequencies(r.second);
    const double g = -std::pow(10.0, 0.3);  // +6 dB, inverted: about -1.995
    for (int i = 1; i < bins.size(); i += 113) {
        const std::complex<double> expected =
            std::complex<double>(s.first.at(i)) * itemsResponse(*fixture.preset, eqs, bins.at(i)) * g;
        QVERIFY2(nearlyEqual(r.first.at(i), expected), qPrintable(describePoint(QString(), i, r.first.at(i), expected)));
    }
    // Without active EQs the total is the sum times -10^0.3.
    for (const TreeItemAddress &eq : eqs)
        fixture.set(eq + TreeItemAddress{"active"}, false);
    // Switching the EQs off has to invalidate the total immediately, with no event processing
    // before the check.
    QCOMPARE(total.status(), int(CurveCalculator::Invalid));
    QVERIFY(computeAndWait(total));
    const SampledResult plain = total.sampledResult();
    // The sum read earlier still serves as the reference, because the input's EQs act after the
    // sum and are not part of it.
    for (int i = 1; i < bins.size(); i += 113)
        QVERIFY(nearlyEqual(plain.first.at(i), std::complex<double>(s.first.at(i)) * g));
    // And on another sampling through the same chain.
    const SamplingMetaData sampling(48000.0, 1025);
    // The EQs are still switched off here, so on the new sampling too the total has to differ from
    // the sum by the constant factor alone.
    const SampledResult resampled = total.resampledResult(sampling);
    const SampledResult sumResampled = sum->resampledResult(sampling);
    for (int i = 1; i < sampling.pointCount; i += 50)
        QVERIFY(nearlyEqual(resampled.first.at(i), std::complex<double>(sumResampled.first.at(i)) * g));
}

// The tests need an event loop for timers and queued signals but no windows, so the main function
// without a GUI is enough. The moc include has to follow, as the test class with its Q_OBJECT
// macro is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFilterCalculators)
#include "tst_filtercalculators.moc"
