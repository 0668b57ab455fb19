// The crossover target plot: constant targets, the targets of a crafted
// 3-way ORV preset, visibility, indices outside the six curves, and a
// picture.
#include "curvepens.h"
#include "curveplotcurve.h"
#include "finiteplotsamples.h"
#include "guitest.h"
#include "plotfixtures.h"
#include "targetfrplot.h"

#include <qwt_legend.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <type_traits>

using namespace PlotFixtures;

namespace {

// response() ignores the frequency, so a curve made from this target is a flat line at
// 20*log10(|value|) dB, which the tests can compute by hand.
class ConstantTarget : public ZevAlgo::CrossoverTarget
{
public:
    explicit ConstantTarget(std::complex<double> value) : m_value(value) {}
    std::complex<double> response(double) const override { return m_value; }

private:
    std::complex<double> m_value;
};

// Whether setCurveVisible(A, B) compiles.
template <typename A, typename B, typename = void>
struct CanSetVisible : std::false_type
{
};
// This specialisation is chosen only when the call in decltype is well formed. Otherwise
// substitution fails quietly and the false_type above is taken, so a call that does not compile
// becomes a value that can be asserted.
template <typename A, typename B>
struct CanSetVisible<A, B, std::void_t<decltype(std::declval<TargetFrPlot &>().setCurveVisible(std::declval<A>(), std::declval<B>()))>>
    : std::true_type
{
};

static_assert(CanSetVisible<bool, int>::value, "the flag first, the index second");
// bool and int convert to each other implicitly, so a plain (bool, int) signature alone would
// accept the swapped order too. This stops the build if that protection is lost.
static_assert(!CanSetVisible<int, bool>::value, "the swapped order must not compile");

} // namespace

class TestTargetFrPlot : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void constantTargets_data();
    void constantTargets();
    void newDataReplacesOneCurve();
    void hiddenPlotDrawsNewCurvesWhenShown();
    void visibility();
    void indexOutsideTheSixCurves();
    void targetsOfAThreeWayPreset();
    void picture();
};

void TestTargetFrPlot::construction()
{
    TargetFrPlot plot;
    // Qwt computes the axis intervals in updateAxes(), so without this call the interval checks
    // below would not see the ranges that were set.
    plot.updateAxes();
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("gain [dB]"));
    QVERIFY(dynamic_cast<QwtLogScaleEngine *>(plot.axisScaleEngine(QwtPlot::xBottom)));
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft), QwtInterval(-30, 10));
    QCOMPARE(plot.axisInterval(QwtPlot::xBottom), QwtInterval(20, 20000));

    const QVector<double> &f = plot.frequencies();
    QCOMPARE(f.size(), 500);
    QCOMPARE(f.first(), 20.0);
    // The grid starts at 20 Hz and grows by the factor exp(1/72.5) for each point: 20 * exp(499 /
    // 72.5) is about 19506.26 Hz, so the last point lies just inside the 20 kHz end of the axis.
    QVERIFY(std::abs(f.last() - 19506.26) < 0.01);
    QVERIFY(std::abs(std::log(f.at(73) / f.at(72)) - 1 / 72.5) < 1e-12);

    // The six curves exist before data arrives: empty, visible, untitled, and with the pen of the
    // matching net output curve. Indices outside 0 to 5 give null.
    for (int n = 0; n < 6; ++n) {
        CurvePlotCurve *curve = plot.curve(n);
        QVERIFY(curve);
        QCOMPARE(curve->pen(), curvePen(FullCurveId(CurveType::Net, ChannelKind::Output, n)));
        QVERIFY(curve->title().isEmpty());
        QVERIFY(curve->isVisible());
        QCOMPARE(curve->dataSize(), size_t(0));
    }
    QVERIFY(!plot.curve(6));
    QVERIFY(!plot.curve(-1));
}

// The expected gain is 20*log10(magnitude), so 0.1 gives -20 dB. For zero the logarithm is minus
// infinity, and the curve must hold the finite plot floor in its place.
void TestTargetFrPlot::constantTargets_data()
{
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<double>("gain");
    QTest::newRow("magnitude 1: 0 dB") << 1.0 << 0.0;
    QTest::newRow("magnitude 0.1: -20 dB") << 0.1 << -20.0;
    QTest::newRow("magnitude 100: +40 dB, above the axis") << 100.0 << 40.0;
    QTest::newRow("magnitude 0.001: -60 dB, below the axis") << 0.001 << -60.0;
    QTest::newRow("zero: at the floor") << 0.0 << FinitePlotSamples::plotFloor;
}

void TestTargetFrPlot::constantTargets()
{
    QFETCH(double, magnitude);
    QFETCH(double, gain);
    TargetFrPlot plot;
    // The phase plays no part.
    const ConstantTarget target(std::polar(magnitude, 0.7));
    // One curve is enough here, and index 3 shows that curves can be filled without the ones
    // before them.
    plot.setCurveFromFilter(3, &target);
    const QVector<double> y = curveYs(plot.curve(3));
    QCOMPARE(y.size(), 500);
    for (double v : y)
        QVERIFY2(std::abs(v - gain) < 1e-9, qPrintable(QString::number(v)));
    QCOMPARE(plot.curve(3)->sample(499).x(), plot.frequencies().last());
    // The axis never follows the data.
    plot.replot();
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft), QwtInterval(-30, 10));
}

void TestTargetFrPlot::newDataReplacesOneCurve()
{
    TargetFrPlot plot;
    const ConstantTarget flat(1.0), low(0.1), half(0.5);
    // Curve 0 is set twice with curve 1 in between, so the checks show that the second call
    // replaces the samples (0.5 gives about -6.02 dB), leaves curve 1 alone and does not append.
    plot.setCurveFromFilter(0, &flat);
    plot.setCurveFromFilter(1, &low);
    plot.setCurveFromFilter(0, &half);
    QCOMPARE(curveYs(plot.curve(0)).first(), 20 * std::log10(0.5));
    QCOMPARE(curveYs(plot.curve(1)).first(), -20.0);
    QCOMPARE(plot.curve(2)->dataSize(), size_t(0));
}

void TestTargetFrPlot::hiddenPlotDrawsNewCurvesWhenShown()
{
    // A hidden plot's refresh only drops its canvas; shown again, it must
    // draw the curves it got meanwhile, as a plot that replotted does.
    const ConstantTarget flat(1.0), low(0.1);
    // The responses are computed on the plot's own angular frequencies, so their number matches
    // the grid that setCurveFromResponses expects.
    const auto responsesOf = [](const TargetFrPlot &plot, const ConstantTarget &target) {
        return target.responses(plot.angularFrequencies());
    };
    TargetFrPlot hidden, reference;
    for (TargetFrPlot *plot : {&hidden, &reference}) {
        plot->resize(400, 240);
        plot->setCurveFromFilter(0, &flat);
        QVERIFY(GuiTest::showActive(plot));
    }
    // Painting the plot before it is hidden gives it a picture of the old 0 dB curve, which would
    // show up below if it were reused.
    hidden.grab();
    hidden.hide();
    hidden.setCurveFromResponses(0, responsesOf(hidden, low));
    hidden.setCurveFromResponses(1, responsesOf(hidden, flat));
    hidden.refreshCurves();
    reference.setCurveFromResponses(0, responsesOf(reference, low));
    reference.setCurveFromResponses(1, responsesOf(reference, flat));
    reference.refreshCurves();
    // The samples change at once even while the plot is hidden; only the drawing waits.
    QCOMPARE(curveYs(hidden.curve(0)).first(), -20.0);
    QVERIFY(GuiTest::showActive(&hidden));
    const QImage shown = hidden.grab().toImage();
    QCOMPARE(shown, reference.grab().toImage());
    // A response of another length leaves the curve as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores output 0 with 3 responses"));
    hidden.setCurveFromResponses(0, std::vector<std::complex<double>>(3));
    QCOMPARE(curveYs(hidden.curve(0)).first(), -20.0);
}

void TestTargetFrPlot::visibility()
{
    TargetFrPlot plot;
    auto *legend = new QwtLegend;
    // The plot takes ownership of the legend, so nothing here deletes it.
    plot.insertLegend(legend);
    const ConstantTarget low(0.1);
    plot.setCurveFromFilter(4, &low);
    CurvePlotCurve *curve = plot.curve(4);

    plot.setCurveVisible(false, 4);
    QVERIFY(!curve->isVisible());
    // A hidden curve must also give the legend no entry, while its samples stay: they are found
    // again below without being set a second time.
    QVERIFY(curve->legendData().isEmpty());
    QVERIFY(plot.curve(3)->isVisible());

    plot.setCurveVisible(true, 4);
    QVERIFY(curve->isVisible());
    QCOMPARE(curveYs(curve).first(), -20.0);
}

void TestTargetFrPlot::indexOutsideTheSixCurves()
{
    TargetFrPlot plot;
    const ConstantTarget flat(1.0);
    // Each expected warning is announced before the call that causes it. Qt Test fails the test if
    // an announced message does not come, so these lines check the warnings as well as silence
    // them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCurveFromFilter ignores output 6"));
    plot.setCurveFromFilter(6, &flat);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCurveFromFilter ignores output -1"));
    plot.setCurveFromFilter(-1, &flat);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCurveVisible ignores output 7"));
    plot.setCurveVisible(false, 7);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ignores output 2 without a target"));
    plot.setCurveFromFilter(2, nullptr);
    // None of the four rejected calls may have filled or hidden one of the real curves.
    for (int n = 0; n < 6; ++n) {
        QCOMPARE(plot.curve(n)->dataSize(), size_t(0));
        QVERIFY(plot.curve(n)->isVisible());
    }
}

void TestTargetFrPlot::targetsOfAThreeWayPreset()
{
    const auto description = configDescription();
    const auto preset = threeWayPreset(description.get());
    TargetFrPlot plot;
    QVector<ZevAlgo::ChannelCrossoverTarget> targets;
    for (int n = 0; n < preset->outputCount(); ++n) {
        targets.append(Orv::crossoverTargetForOutput(preset.get(), n));
        // The pointer holds only for this call, because the next append may move the vector's
        // elements. The plot has to take its values during the call.
        plot.setCurveFromFilter(n, &targets.last());
    }
    QCOMPARE(targets.size(), 3);
    QVERIFY(targets.at(1).hasLowerNeighbour() && targets.at(1).hasUpperNeighbour());

    const QVector<double> &f = plot.frequencies();
    for (int n = 0; n < 3; ++n) {
        const QVector<double> y = curveYs(plot.curve(n));
        QCOMPARE(y.size(), 500);
        for (int i = 0; i < f.size(); ++i) {
            // response() takes an angular frequency, so the grid's hertz are multiplied by 2 pi.
            const double expected = 20 * std::log10(std::abs(targets.at(n).response(2 * M_PI * f.at(i))));
            QVERIFY(std::abs(y.at(i) - expected) < 1e-9);
        }
    }
    // Gives the gain at the grid point nearest to hz, measured by ratio as the grid is
    // logarithmic. Neighbours differ by about 1.4 %, so inside the grid the point found is at most
    // about 0.7 % away.
    auto gainAt = [&](int n, double hz) {
        const QVector<double> y = curveYs(plot.curve(n));
        int nearest = 0;
        for (int i = 0; i < f.size(); ++i) {
            if (std::abs(std::log(f.at(i) / hz)) < std::abs(std::log(f.at(nearest) / hz)))
                nearest = i;
        }
        return y.at(nearest);
    };
    // The woofer passes the bass, the tweeter the treble with its -3 dB shelf;
    // the mid's band lies between.
    QVERIFY(std::abs(gainAt(0, 50)) < 1.0);
    QVERIFY(gainAt(0, 8000) < -30);
    QVERIFY(gainAt(1, 50) < -30);
    QVERIFY(std::abs(gainAt(1, 1100)) < 1.5);
    QVERIFY(gainAt(2, 200) < -30);
    QVERIFY(gainAt(2, 16000) < -2.0 && gainAt(2, 16000) > -4.5);
    QCOMPARE(plot.curve(3)->dataSize(), size_t(0));
}

void TestTargetFrPlot::picture()
{
    const auto description = configDescription();
    const auto preset = threeWayPreset(description.get());
    TargetFrPlot plot;
    plot.resize(720, 360);
    for (int n = 0; n < preset->outputCount(); ++n) {
        const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(preset.get(), n);
        // The target dies at the end of each pass, yet the plot is shown only after the loop, so
        // the picture depends on the plot having copied the gains.
        plot.setCurveFromFilter(n, &target);
    }
    // A synthetic sixth output: a constant -6 dB.
    const ConstantTarget constant(0.5);
    plot.setCurveFromFilter(5, &constant);
    QVERIFY(GuiTest::showActive(&plot));
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("targetfrplot_3way")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestTargetFrPlot)
#include "tst_targetfrplot.moc"
