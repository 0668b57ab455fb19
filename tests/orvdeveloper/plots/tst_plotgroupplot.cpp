// The plot-group plot base: one curve per key, made up front, given data,
// shown and hidden by key.
#include "curvepens.h"
#include "curveplotcurve.h"
#include "finiteplotsamples.h"
#include "guitest.h"
#include "plotfixtures.h"
#include "plotgroupplot.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <limits>


using namespace PlotFixtures;

namespace {

// A plot that records its hooks and replots and gives FIR keys one extra
// curve.
class RecordingPlot : public PlotGroupPlot
{
public:
    using PlotGroupPlot::PlotGroupPlot;

    // Counts before forwarding, so the base still does its own replot and the tests only observe
    // it. The override is virtual, so replots the base starts itself are counted too.
    void replot() override
    {
        ++replots;
        PlotGroupPlot::replot();
    }

    // Appended in call order. A test expecting one change compares the whole list, while one
    // expecting two only asks whether each is contained, leaving their order open.
    QList<QPair<FullCurveId, bool>> visibilityChanges;
    // Filled by extraItems() while createCurves() runs. A key without an extra looks up as null,
    // and creating a key twice would keep only the later item.
    QHash<FullCurveId, QwtPlotItem *> extras;
    // Creating curves may replot as well, so tests zero this or note its value after
    // createCurves() and before the call they measure.
    int replots = 0;

protected:
    void curveVisibilityChanged(const FullCurveId &id, bool visible) override
    {
        visibilityChanges.append({id, visible});
    }
    // The returned items join the key's own curve in items(id) and share its visibility. For other
    // keys the empty list leaves items(id) with the curve alone.
    QList<QwtPlotItem *> extraItems(const FullCurveId &id) override
    {
        if (id.curveType != CurveType::Fir)
            return {};
        QwtPlotItem *extra = addCurve(QPen(Qt::red));
        extras.insert(id, extra);
        return {extra};
    }
};

} // namespace

// Each test builds its own plot, so no state passes between them. Within a test createCurves() has
// to come first, because data for a key without a curve is dropped with a warning.
class TestPlotGroupPlot : public QObject
{
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void curvesOfEachKey_data();
    void curvesOfEachKey();
    void keyGivenTwice();
    void dataShowsAndEmptyDataHides();
    void nonFiniteValuesNeverReachQwt_data();
    void nonFiniteValuesNeverReachQwt();
    void keyWithoutCurveIsIgnored();
    void shownCurves();
};

void TestPlotGroupPlot::construction_data()
{
    QTest::addColumn<bool>("rightAxis");
    QTest::newRow("with right axis") << true;
    QTest::newRow("without right axis") << false;
}

void TestPlotGroupPlot::construction()
{
    QFETCH(bool, rightAxis);
    // Declared before the plot so that it is destroyed after it. The other way round, the parent
    // would delete a child that lives on the stack.
    QWidget parent;
    PlotGroupPlot plot(QStringLiteral("SPL [dB]"), rightAxis, &parent);
    QCOMPARE(plot.parentWidget(), &parent);
    QCOMPARE(plot.hasRightAxis(), rightAxis);
    QCOMPARE(plot.axisEnabled(QwtPlot::yRight), rightAxis);
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("SPL [dB]"));
    // The engine comes back as a base class pointer. The cast gives null for any other kind of
    // engine, which fails the check.
    QVERIFY(dynamic_cast<QwtLogScaleEngine *>(plot.axisScaleEngine(QwtPlot::xBottom)));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 20.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 20000.0);
    QCOMPARE(plot.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(plot.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
}

void TestPlotGroupPlot::curvesOfEachKey_data()
{
    QTest::addColumn<bool>("rightAxis");
    QTest::addColumn<FullCurveId>("id");
    // One flag carries two expectations: the curve sits on the right axis and is filled with its
    // key's brush. IIR on output 0 expects both with a right axis, but the left axis and no fill
    // without one.
    QTest::addColumn<bool>("filledOnTheRight");

    QTest::newRow("measurement, right axis") << true << outputCurve(CurveType::Measurement, 1) << false;
    QTest::newRow("total, right axis") << true << outputCurve(CurveType::Net, 2) << false;
    QTest::newRow("input total, right axis") << true << inputCurve(CurveType::Net) << false;
    QTest::newRow("sum, right axis") << true << inputCurve(CurveType::Sum) << false;
    QTest::newRow("IIR, right axis") << true << outputCurve(CurveType::Iir, 0) << true;
    QTest::newRow("FIR, right axis") << true << outputCurve(CurveType::Fir, 1) << true;
    QTest::newRow("total filter, right axis") << true << outputCurve(CurveType::NetFilter, 2) << true;
    QTest::newRow("master EQ, right axis") << true << inputCurve(CurveType::MasterEq) << true;
    QTest::newRow("room EQ, right axis") << true << inputCurve(CurveType::RoomEq) << true;
    QTest::newRow("IIR, no right axis") << false << outputCurve(CurveType::Iir, 0) << false;
    QTest::newRow("FIR, no right axis") << false << outputCurve(CurveType::Fir, 1) << false;
    QTest::newRow("total, no right axis") << false << outputCurve(CurveType::Net, 2) << false;
}

void TestPlotGroupPlot::curvesOfEachKey()
{
    QFETCH(bool, rightAxis);
    QFETCH(FullCurveId, id);
    QFETCH(bool, filledOnTheRight);

    PlotGroupPlot plot(QStringLiteral("y"), rightAxis);
    // A second key is created first, so the lookup has to pick the right curve out of two. No row
    // uses that key itself, which would give it two items and break the items() check below.
    plot.createCurves({outputCurve(CurveType::Measurement, 0), id});
    CurvePlotCurve *curve = plot.curve(id);
    QVERIFY(curve);
    QCOMPARE(curve->plot(), &plot);
    QCOMPARE(curve->pen(), curvePen(id));
    QCOMPARE(curve->title().text(), curveDisplayName(id));
    QVERIFY(curve->isVisible());
    // yAxis() returns an int, and QCOMPARE needs both sides to have the same type, hence the casts
    // from the axis enum.
    QCOMPARE(curve->yAxis(), filledOnTheRight ? int(QwtPlot::yRight) : int(QwtPlot::yLeft));
    QCOMPARE(curve->brush(), filledOnTheRight ? curveBrush(id) : QBrush());
    QCOMPARE(plot.items(id), QList<QwtPlotItem *>{curve});
    QVERIFY(!plot.curve(outputCurve(CurveType::Measurement, 5)));
}

void TestPlotGroupPlot::keyGivenTwice()
{
    const FullCurveId id = outputCurve(CurveType::Net, 0);
    PlotGroupPlot plot(QStringLiteral("y"), false);
    plot.createCurves({id});
    CurvePlotCurve *first = plot.curve(id);
    plot.createCurves({id});
    CurvePlotCurve *second = plot.curve(id);
    // A repeated key adds a curve instead of replacing the old one. The lookup then returns the
    // newer curve, while items() still lists both.
    QVERIFY(second != first);
    QCOMPARE(plot.items(id).size(), 2);
    // Both belong to the key: hiding the key hides both.
    plot.setShownCurves({});
    QVERIFY(!first->isVisible());
    QVERIFY(!second->isVisible());
}

void TestPlotGroupPlot::dataShowsAndEmptyDataHides()
{
    const FullCurveId id = outputCurve(CurveType::Net, 1);
    const FullCurveId other = outputCurve(CurveType::Measurement, 1);
    RecordingPlot plot(QStringLiteral("y"), true);
    plot.createCurves({id, other});

    // Drops the replots made while creating the curves, so the counts below are one for each
    // setCurveData() call.
    plot.replots = 0;
    plot.setCurveData(id, {100, 1000, 10000}, {80, 90, 85});
    QCOMPARE(plot.replots, 1);
    QVERIFY(plot.curve(id)->isVisible());
    QCOMPARE(curveXs(plot.curve(id)), (QVector<double>{100, 1000, 10000}));
    QCOMPARE(curveYs(plot.curve(id)), (QVector<double>{80, 90, 85}));

    // Empty data hides this key only. The other curve never got data and still stays visible,
    // since curves start shown and only an explicit empty result hides them.
    plot.setCurveData(id, {}, {});
    QCOMPARE(plot.replots, 2);
    QVERIFY(!plot.curve(id)->isVisible());
    QVERIFY(plot.curve(other)->isVisible());

    // Non-empty data alone brings the curve back, with no call to setShownCurves() in between.
    plot.setCurveData(id, {200, 2000}, {70, 75});
    QVERIFY(plot.curve(id)->isVisible());
    QCOMPARE(curveYs(plot.curve(id)), (QVector<double>{70, 75}));
}

void TestPlotGroupPlot::nonFiniteValuesNeverReachQwt_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double floor = FinitePlotSamples::plotFloor;
    const double ceiling = FinitePlotSamples::plotCeiling;

    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QVector<double>>("expectedX");
    QTest::addColumn<QVector<double>>("expectedY");

    QTest::newRow("finite data unchanged") << QVector<double>{20, 200} << QVector<double>{-3, 4}
                                           << QVector<double>{20, 200} << QVector<double>{-3, 4};
    // An infinite level is clamped and its point kept, so three samples stay three and the line
    // still passes through 200 Hz.
    QTest::newRow("zero response: -inf dB at the floor")
        << QVector<double>{20, 200, 2000} << QVector<double>{-6, -inf, 0}
        << QVector<double>{20, 200, 2000} << QVector<double>{-6, floor, 0};
    QTest::newRow("+inf at the ceiling") << QVector<double>{20, 200} << QVector<double>{inf, 1}
                                         << QVector<double>{20, 200} << QVector<double>{ceiling, 1};
    // NaN has no place on the axis, so the whole sample goes: 200 leaves x together with its y,
    // and the remaining pairs stay aligned.
    QTest::newRow("NaN values dropped") << QVector<double>{20, 200, 2000} << QVector<double>{1, nan, 3}
                                        << QVector<double>{20, 2000} << QVector<double>{1, 3};
    // Infinite frequencies are dropped, not clamped as levels are. Of four samples only the pair
    // 200 and 2 is left.
    QTest::newRow("non-finite frequencies dropped")
        << QVector<double>{nan, 200, inf, -inf} << QVector<double>{1, 2, 3, 4}
        << QVector<double>{200} << QVector<double>{2};
    // Three frequencies against two levels give two points, and 2000 is left out for want of a
    // level.
    QTest::newRow("longer x: the common length") << QVector<double>{20, 200, 2000} << QVector<double>{1, 2}
                                                 << QVector<double>{20, 200} << QVector<double>{1, 2};
}

void TestPlotGroupPlot::nonFiniteValuesNeverReachQwt()
{
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(QVector<double>, expectedX);
    QFETCH(QVector<double>, expectedY);

    const FullCurveId id = outputCurve(CurveType::Iir, 0);
    PlotGroupPlot plot(QStringLiteral("y"), true);
    plot.createCurves({id});
    plot.setCurveData(id, x, y);
    QCOMPARE(curveXs(plot.curve(id)), expectedX);
    QCOMPARE(curveYs(plot.curve(id)), expectedY);
}

void TestPlotGroupPlot::keyWithoutCurveIsIgnored()
{
    RecordingPlot plot(QStringLiteral("y"), false);
    plot.createCurves({outputCurve(CurveType::Net, 0)});
    const int replots = plot.replots;
    // Has to be set up before the call that warns. The test also fails if the message never comes,
    // so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("setCurveData ignores FullCurveId\\(Net, Output, 3\\)"));
    plot.setCurveData(outputCurve(CurveType::Net, 3), {1, 2}, {3, 4});
    // An ignored key must not cost a replot, and the check below shows that it does not create a
    // curve either.
    QCOMPARE(plot.replots, replots);
    QVERIFY(!plot.curve(outputCurve(CurveType::Net, 3)));
}

void TestPlotGroupPlot::shownCurves()
{
    const FullCurveId fir = outputCurve(CurveType::Fir, 0);
    const FullCurveId net = outputCurve(CurveType::Net, 0);
    const FullCurveId measurement = outputCurve(CurveType::Measurement, 0);
    RecordingPlot plot(QStringLiteral("y"), false);
    plot.createCurves({fir, net, measurement});
    QwtPlotItem *window = plot.extras.value(fir);
    QVERIFY(window);
    QCOMPARE(plot.items(fir).size(), 2);
    QVERIFY(plot.items(fir).contains(window));

    // Everything starts shown: showing two keys hides one, whose extra goes with it.
    plot.replots = 0;
    // The last key has no curve here. It is passed over without a report, so the hidden FIR key is
    // the only change recorded.
    plot.setShownCurves({net, measurement, outputCurve(CurveType::Net, 9)});
    QCOMPARE(plot.replots, 1);
    QCOMPARE(plot.visibilityChanges, (QList<QPair<FullCurveId, bool>>{{fir, false}}));
    QVERIFY(!plot.curve(fir)->isVisible());
    QVERIFY(!window->isVisible());
    QVERIFY(plot.curve(net)->isVisible());

    // Only keys whose visibility really changes are reported.
    plot.visibilityChanges.clear();
    // From net and measurement to FIR and net: FIR turns on, measurement turns off, and net stays
    // as it was and goes unreported.
    plot.setShownCurves({fir, net});
    QCOMPARE(plot.replots, 2);
    QCOMPARE(plot.visibilityChanges.size(), 2);
    QVERIFY(plot.visibilityChanges.contains({fir, true}));
    QVERIFY(plot.visibilityChanges.contains({measurement, false}));
    QVERIFY(window->isVisible());

    plot.visibilityChanges.clear();
    plot.setShownCurves({fir, net});
    QVERIFY(plot.visibilityChanges.isEmpty());
    // An unchanged set reports nothing but still replots, taking the count from 2 to 3.
    QCOMPARE(plot.replots, 3);

    // A key hidden by empty data is shown again with the set, and reported.
    plot.setCurveData(net, {}, {});
    // Discards anything recorded while the empty data hid the curve, leaving only what the next
    // call reports.
    plot.visibilityChanges.clear();
    // The same set as last time, yet net is reported: changes are judged by whether the curve is
    // visible now, not by comparison with the previous set.
    plot.setShownCurves({fir, net});
    QCOMPARE(plot.visibilityChanges, (QList<QPair<FullCurveId, bool>>{{net, true}}));
}

SORVANE_GUITEST_MAIN(TestPlotGroupPlot)
#include "tst_plotgroupplot.moc"
