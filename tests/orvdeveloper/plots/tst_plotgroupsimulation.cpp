// The curve panel on the real routing simulation of a 3-way ORV preset with
// measured drivers: every ticked curve computed and drawn, the FIR taps
// shown, a design change waited out in the busy state, and the pictures.
#include "calculatorfixtures.h"
#include "accordeonwidget.h"
#include "curveplotcurve.h"
#include "eqplot.h"
#include "extendedbusyanimation.h"
#include "fakewindow.h"
#include "fircoeffplot.h"
#include "groupdelayplot.h"
#include "guitest.h"
#include "phaseplot.h"
#include "plotfixtures.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "projectsettings.h"
#include "routingsimulation.h"
#include "routingsimulationadapter.h"
#include "workingproject.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

using PlotFixtures::inputCurve;
using PlotFixtures::outputCurve;

namespace {

constexpr int computationTimeoutMs = 60000;

} // namespace

class TestPlotGroupSimulation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void followsTheSimulation();

private:
    std::unique_ptr<WorkingProject> m_project;
    std::unique_ptr<OrvPresetFixture> m_fixture;
    std::unique_ptr<RoutingSimulation> m_simulation;
};

void TestPlotGroupSimulation::initTestCase()
{
    registerFullCurveIdMetaType();
}

void TestPlotGroupSimulation::init()
{
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    m_fixture = std::make_unique<OrvPresetFixture>(3);
    PlotFixtures::applyThreeWayDesign(m_fixture->preset.get());
    // Each output plays its own driver, measured at 90 dB SPL for 1 V.
    const float pressureAt1V = float(std::pow(10.0, 90.0 / 20) * 20e-6);
    for (int n = 0; n < 3; ++n) {
        std::vector<std::complex<float>> response = PlotFixtures::driverModel(n)->sampledResponse();
        QVector<std::complex<float>> measured(int(response.size()));
        for (int i = 0; i < measured.size(); ++i) {
            const std::complex<float> v = response[size_t(i)] * pressureAt1V;
            // The tweeter's model has no answer at the Nyquist bin itself.
            measured[i] = std::isfinite(std::abs(v)) || i == 0 ? v : measured[i - 1];
        }
        m_fixture->measurements.curves.insert(n + 1, SampledResult(measured, ZevAlgo::SamplingMetaData()));
        m_fixture->measurements.voltages.insert(n + 1, 1.0);
        m_fixture->set(m_fixture->output(n, "measurement-id"), n + 1);
        m_fixture->set(m_fixture->crossoverFir(n, "active"), true);
        m_fixture->set(m_fixture->crossoverFir(n, "taps"), 1024);
    }
    m_simulation = std::make_unique<RoutingSimulation>(m_fixture->preset.get(), &m_fixture->measurements);
}

void TestPlotGroupSimulation::cleanup()
{
    m_simulation.reset();
    m_fixture.reset();
    m_project.reset();
}

void TestPlotGroupSimulation::followsTheSimulation()
{
    DbManager *db = m_project->db();
    FakeWindow window;
    PlotGroup group(m_simulation.get(), db->projectSettings(), db->extraMeasurementListModel(), &window);
    QSignalSpy completed(&group, &PlotGroup::curveComputationCompleted);
    auto *adapter = group.findChild<RoutingSimulationAdapter *>();
    QVERIFY(adapter);
    QCOMPARE(adapter->simulation(), m_simulation.get());
    QCOMPARE(adapter->preset(), m_fixture->preset.get());

    // The input's total, its sum and master EQ, and every output's total and
    // FIR: what a user checks while tuning the crossover.
    const QList<int> outputs = m_simulation->curvesOfInput(0);
    QCOMPARE(outputs, (QList<int>{0, 1, 2}));
    QSet<FullCurveId> ticked{inputCurve(CurveType::Net, 0), inputCurve(CurveType::Sum, 0),
                             inputCurve(CurveType::MasterEq, 0)};
    for (int n : outputs) {
        ticked.insert(outputCurve(CurveType::Net, n));
        ticked.insert(outputCurve(CurveType::Fir, n));
    }
    group.control()->setCheckedCurves(ticked);
    QCOMPARE(group.shownCurves(), ticked);
    group.resize(1400, 900);
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));

    if (!group.allCurvesAvailable())
        QVERIFY(completed.wait(computationTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(group.allCurvesAvailable() && !group.isBusy(), computationTimeoutMs);
    QVERIFY(group.isTakingInput());
    for (const FullCurveId &id : qAsConst(ticked)) {
        QVERIFY2(group.amplitudePlot()->curve(id)->isVisible(), qPrintable(id.toString()));
        // Grid results have 1000 points, sampled ones the measurement's bins.
        QVERIFY2(group.amplitudePlot()->curve(id)->dataSize() >= 1000, qPrintable(id.toString()));
        QVERIFY2(group.groupDelayPlot()->curve(id)->dataSize() >= 999, qPrintable(id.toString()));
    }
    // The FIR taps of every output, over time from its pre-FIR delay.
    for (int n : outputs) {
        const FullCurveId fir = outputCurve(CurveType::Fir, n);
        const ZevAlgo::FirFilter *filter = m_simulation->firFilter(fir);
        QVERIFY(filter);
        QCOMPARE(group.firCoeffPlot()->curve(fir)->dataSize(), filter->coefficients().size());
        QCOMPARE(group.firCoeffPlot()->curve(fir)->sample(0).x(), m_simulation->firDelay(n).time * 1000);
    }
    QVERIFY(!GuiTest::saveScreenshot(&group, QStringLiteral("plotgroup_threeway")).isEmpty());
    // At 1 kHz, inside the mid's band, the input's total follows the mid.
    auto levelAt1kHz = [&group](const FullCurveId &id) {
        const CurvePlotCurve *curve = group.amplitudePlot()->curve(id);
        double best = 0, level = 0;
        for (size_t i = 0; i < curve->dataSize(); ++i) {
            const double distance = std::abs(std::log(curve->sample(int(i)).x() / 1000));
            if (i == 0 || distance < best) {
                best = distance;
                level = curve->sample(int(i)).y();
            }
        }
        return level;
    };
    const double total = levelAt1kHz(inputCurve(CurveType::Net, 0));
    const double mid = levelAt1kHz(outputCurve(CurveType::Net, 1));
    QVERIFY2(std::isfinite(total) && std::abs(total - mid) < 3,
             qPrintable(QStringLiteral("total %1 dB, mid %2 dB").arg(total).arg(mid)));
    QCOMPARE(group.control()->headers().size(), 3);

    // Moving the mid's upper crossover redesigns its FIR: the group is busy
    // until the shown curves that depend on it are in again.
    completed.clear();
    m_fixture->set(PlotFixtures::crossoverFir(1) + TreeItemAddress{"frequency", 1}, 2500.0);
    QTRY_VERIFY_WITH_TIMEOUT(group.isBusy(), 5000);
    QVERIFY(!group.isTakingInput());
    QVERIFY(group.busyAnimation()->isVisible());
    QVERIFY(!GuiTest::saveScreenshot(&group, QStringLiteral("plotgroup_busy")).isEmpty());
    QVERIFY(completed.wait(computationTimeoutMs));
    QTRY_VERIFY_WITH_TIMEOUT(!group.isBusy(), computationTimeoutMs);
    QVERIFY(group.isTakingInput());

    // Every section open, for the picture of all four plots.
    group.control()->checkBox(outputCurve(CurveType::Net, 2))->setChecked(false);
    QCOMPARE(group.shownCurves().size(), ticked.size() - 1);
    group.accordion()->setExpanded(group.phasePlot(), true);
    group.accordion()->setExpanded(group.firCoeffPlot(), true);
    QVERIFY(!GuiTest::saveScreenshot(&group, QStringLiteral("plotgroup_allsections")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestPlotGroupSimulation)
#include "tst_plotgroupsimulation.moc"
