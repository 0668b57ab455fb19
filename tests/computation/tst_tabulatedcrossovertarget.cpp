// The FIR design's tabulated target against the target itself: the same
// bits at every bin of the design grid and off it, and the same taps from a
// design.
#include "builtinresources.h"
#include "channelcrossovertarget.h"
#include "firdesign.h"
#include "firdesignsteps.h"
#include "firfilter.h"
#include "orvcrossovertargets.h"
#include "tabulatedcrossovertarget.h"
#include "targetpresetfixtures.h"

#include <QtTest>

using namespace TargetPresetFixtures;

namespace {

const Bands fiveBands{lowPassOnly, lowMid, mid, highMid, high};
// Ties each output to its upper neighbour with overlap compensation on, so output 0 has a
// compensated overlap above it only and output 2 has one on both sides.
const Locks compensatedChain{{0, 1, true, 0.3}, {1, 2, true, 0.5}, {2, 3, true, 0.8}, {3, 4, true, 0.45}};

} // namespace

class TestTabulatedCrossoverTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void answersTheTargetsValues_data();
    void answersTheTargetsValues();
    void designGivesTheSameTaps();

private:
    std::unique_ptr<PresetDescription> m_description;
};

void TestTabulatedCrossoverTarget::initTestCase()
{
    // The built-in descriptions are set up first, because the next line reads ":/config". The
    // loaded description stays in the fixture for all the tests, as their presets are built on a
    // raw pointer to it.
    initBuiltinDescriptions();
    m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
}

void TestTabulatedCrossoverTarget::answersTheTargetsValues_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("compensated");

    QTest::newRow("low-pass-only output, upper overlap") << 0 << true;
    QTest::newRow("middle output, both overlaps") << 2 << true;
    QTest::newRow("tweeter, no overlap") << 4 << false;
}

void TestTabulatedCrossoverTarget::answersTheTargetsValues()
{
    QFETCH(int, output);
    QFETCH(bool, compensated);

    // A row without compensation passes no locks at all, so the tweeter is tested as a plain band
    // with nothing tied to it.
    const auto preset = presetWith(m_description.get(), fiveBands, compensated ? compensatedChain : Locks{});
    auto target = std::make_shared<const ZevAlgo::ChannelCrossoverTarget>(
        Orv::crossoverTargetForOutput(preset.get(), output));
    const ZevAlgo::SamplingMetaData grid = ZevAlgo::firDesignGrid(48000.0);
    const TabulatedCrossoverTarget tabulated(target, grid);

    Response onGrid, expected;
    // The frequency is formed as i * angularStep and not by adding up steps, since a running sum
    // rounds differently and would drift off the bins in its last bits.
    for (int i = 0; i < grid.pointCount; ++i) {
        onGrid.push_back(tabulated.response(i * grid.angularStep));
        expected.push_back(target->response(i * grid.angularStep));
    }
    // An empty string means no bit differs; otherwise the text becomes the failure message.
    QString difference = bitDifference(onGrid, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Between bins, beyond the grid, below 0 and NaN: the target answers.
    const double step = grid.angularStep;
    // nextafter gives the double just below bin 7, which a lookup that rounds to the nearest bin
    // would wrongly take for bin 7. The last bin is pointCount - 1, so pointCount * step lies one
    // step past the table. NaN never equals itself, so == could not check that entry.
    const std::vector<double> offGrid{0.5 * step, 100.25 * step, std::nextafter(7.0 * step, 0.0),
                                      grid.pointCount * step, -step, std::numeric_limits<double>::quiet_NaN()};
    Response off, offExpected;
    for (double w : offGrid) {
        off.push_back(tabulated.response(w));
        offExpected.push_back(target->response(w));
    }
    difference = bitDifference(off, offExpected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTabulatedCrossoverTarget::designGivesTheSameTaps()
{
    const auto preset = presetWith(m_description.get(), fiveBands, compensatedChain);
    auto target = std::make_shared<const ZevAlgo::ChannelCrossoverTarget>(
        Orv::crossoverTargetForOutput(preset.get(), 2));
    const ZevAlgo::SamplingMetaData sampling(48000.0, 32769);
    const TabulatedCrossoverTarget tabulated(target, ZevAlgo::firDesignGrid(sampling.sampleRate));

    ZevAlgo::FirDesignParameters p;
    p.taps = 2048;
    p.targetDelay = 0.01;
    // No measurement is passed and equalizing is off, so the two designs differ in nothing but the
    // target they are given.
    p.equalizeMeasurement = false;
    const std::unique_ptr<ZevAlgo::FirFilter> direct =
        ZevAlgo::designFirFilter({}, ZevAlgo::SamplingMetaData(), p, *target, sampling);
    const std::unique_ptr<ZevAlgo::FirFilter> fromTable =
        ZevAlgo::designFirFilter({}, ZevAlgo::SamplingMetaData(), p, tabulated, sampling);
    const std::vector<float> &a = fromTable->coefficients();
    const std::vector<float> &b = direct->coefficients();
    // The sizes are checked first, as memcmp below reads a.size() floats from both vectors.
    QCOMPARE(a.size(), size_t(p.taps));
    QCOMPARE(a.size(), b.size());
    QVERIFY(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
    // Not the identity: the band shapes the taps.
    QVERIFY(std::count_if(a.cbegin(), a.cend(), [](float tap) { return tap != 0.0f; }) > 100);
}

QTEST_GUILESS_MAIN(TestTabulatedCrossoverTarget)
#include "tst_tabulatedcrossovertarget.moc"
