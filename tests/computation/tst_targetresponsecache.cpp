// Crossover target responses taken through the cache against the targets'
// own evaluation: the same bits, on presets of the built-in ":/config"
// description with locks, overlap compensation and EQs in the targets, and
// through a drag of a locked crossover frequency.
#include "builtinresources.h"
#include "channelcrossovertarget.h"
#include "orvcrossovertargets.h"
#include "targetpresetfixtures.h"
#include "targetresponsecache.h"

#include <QtTest>

using namespace TargetPresetFixtures;

class TestTargetResponseCache : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void matchesTargetsBitForBit_data();
    void matchesTargetsBitForBit();
    void dragRecomputesOnlyMovedSections();

private:
    std::unique_ptr<PresetDescription> m_description;
};

void TestTargetResponseCache::initTestCase()
{
    initBuiltinDescriptions();
    m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
}

void TestTargetResponseCache::matchesTargetsBitForBit_data()
{
    QTest::addColumn<Bands>("bands");
    QTest::addColumn<Locks>("locks");
    QTest::addColumn<bool>("edgeFrequencies");

    const Bands five{lowPassOnly, lowMid, mid, highMid, high};
    const Locks chain{{0, 1, true, 0.3}, {1, 2, true, 0.5}, {2, 3, true, 0.8}, {3, 4, true, 0.45}};
    QTest::newRow("no locks") << five << Locks{} << false;
    QTest::newRow("chain of locks, overlap on") << five << chain << false;
    QTest::newRow("chain of locks, overlap off")
        << five << Locks{{0, 1, false, 0.3}, {1, 2, false, 0.5}, {2, 3, false, 0.8}, {3, 4, false, 0.45}} << false;
    QTest::newRow("some locks compensated")
        << five << Locks{{0, 1, true, 0.0}, {1, 2, false, 0.5}, {2, 3, true, 1.0}} << false;
    QTest::newRow("locks in reverse order") << five << Locks{{1, 0, true, 0.3}, {4, 3, true, 0.6}} << false;
    // Equal bands give equal keys: one cached chain serves several outputs.
    QTest::newRow("equal bands share chains")
        << Bands{mid, mid, mid} << Locks{{0, 1, true, 0.5}, {1, 2, true, 0.5}} << false;
    QTest::newRow("0 Hz, Nyquist, NaN and above Nyquist") << five << chain << true;
}

void TestTargetResponseCache::matchesTargetsBitForBit()
{
    QFETCH(Bands, bands);
    QFETCH(Locks, locks);
    QFETCH(bool, edgeFrequencies);

    const auto preset = presetWith(m_description.get(), bands, locks);
    const std::vector<double> grid = edgeFrequencies ? edgeGrid() : plotGrid();
    TargetResponseCache cache(grid);
    // Twice: the second pass answers from the cache alone.
    for (int pass = 0; pass < 2; ++pass) {
        const auto evaluatedBefore = cache.sectionsEvaluated();
        for (int n = 0; n < bands.size(); ++n) {
            const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(preset.get(), n);
            const QString difference = bitDifference(cache.responses(preset.get(), target), target.responses(grid));
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("pass %1, output %2: %3")
                                                          .arg(pass)
                                                          .arg(n)
                                                          .arg(difference)));
        }
        if (pass == 0)
            QVERIFY(cache.sectionsEvaluated() > 0);
        else
            QCOMPARE(cache.sectionsEvaluated(), evaluatedBefore);
    }
}

void TestTargetResponseCache::dragRecomputesOnlyMovedSections()
{
    // Lock 2 ties output 2's high cut-off (Bessel 5: three sections) to
    // output 3's low cut-off (the same); a step moves both, and the page
    // recomputes outputs 1 to 4.
    const auto preset = presetWith(m_description.get(), Bands{lowPassOnly, lowMid, mid, highMid, high},
                                   Locks{{0, 1, true, 0.3}, {1, 2, true, 0.5}, {2, 3, true, 0.8}, {3, 4, true, 0.45}});
    const std::vector<double> grid = plotGrid();
    const int keptEvaluations = 16;
    TargetResponseCache cache(grid, keptEvaluations);
    for (int n = 0; n < 5; ++n)
        cache.responses(preset.get(), Orv::crossoverTargetForOutput(preset.get(), n));
    const size_t sectionsAtStart = cache.sectionCount();
    const size_t filtersAtStart = cache.filterCount();

    const int steps = 200;
    for (int step = 1; step <= steps; ++step) {
        const double frequency = 2500.0 + 5.0 * step;
        preset->setValue(crossoverFir(2) + TreeItemAddress{"frequency", 1}, frequency);
        preset->setValue(crossoverFir(3) + TreeItemAddress{"frequency", 0}, frequency);
        const auto evaluatedBefore = cache.sectionsEvaluated();
        for (int n = 1; n <= 4; ++n) {
            const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(preset.get(), n);
            const QString difference = bitDifference(cache.responses(preset.get(), target), target.responses(grid));
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("step %1, output %2: %3").arg(step).arg(n).arg(difference)));
        }
        // The low and the high pass at the new frequency, nothing else.
        QCOMPARE(cache.sectionsEvaluated() - evaluatedBefore, std::decay_t<decltype(evaluatedBefore)>(6));
    }
    // What the drag left behind is dropped: about the last keptEvaluations'
    // worth of new sections stays (four evaluations a step), not every step's.
    const size_t newPerStep = 6;
    const size_t keptSteps = 2 * keptEvaluations / 4 + 1;
    QVERIFY2(cache.sectionCount() <= sectionsAtStart + newPerStep * keptSteps,
             qPrintable(QStringLiteral("%1 sections kept, %2 at the start").arg(cache.sectionCount()).arg(sectionsAtStart)));
    QVERIFY2(cache.filterCount() <= filtersAtStart + 10 * keptSteps,
             qPrintable(QStringLiteral("%1 filters kept, %2 at the start").arg(cache.filterCount()).arg(filtersAtStart)));
}

QTEST_GUILESS_MAIN(TestTargetResponseCache)
#include "tst_targetresponsecache.moc"
