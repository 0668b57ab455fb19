/*
 * Tests the plot widget that the curves live in: its grid, legend, axes, tracker text and the two
 * ways of replotting. Most tests build a CurvePlot of their own, set it up through its public
 * calls and read the result back from Qwt's items, scale divisions and legend. The plot style is
 * shared by the whole process, and the first test needs it untouched, so the order of the slots
 * matters. The replot test runs two equal plots side by side and compares their pictures, and the
 * last test saves screenshots of a plot with axis editors and of one with a legend.
 */
#include "axisadjuster.h"
#include "curveplot.h"
#include "curveplotcurve.h"
#include "curveplotpicker.h"
#include "frequencyscaledraw.h"
#include "guitest.h"
#include "plotlayout.h"
#include "plotstyle.h"
#include "uistyle.h"

#include <qwt_legend.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QDoubleSpinBox>

#include <cmath>

namespace {

// The frequency axis as the plots set it up.
void setUpFrequencyAxis(QwtPlot &plot)
{
    // The plot takes over the engine and the scale draw and deletes them. The division is set
    // after the range because it replaces the ticks that the engine would compute.
    plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
    plot.setAxisScaleDiv(QwtPlot::xBottom, frequencyScaleDiv());
    plot.setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
}

QwtPlotGrid *gridOf(const QwtPlot &plot)
{
    const QwtPlotItemList grids = plot.itemList(QwtPlotItem::Rtti_PlotGrid);
    // Gives null both for no grid and for more than one, so a test that checks the result also
    // checks that the grid is the only one. The cast relies on the list having been filtered by
    // the item's type number.
    return grids.size() == 1 ? static_cast<QwtPlotGrid *>(grids.first()) : nullptr;
}

QList<double> ticks(const QwtScaleDiv &div, QwtScaleDiv::TickType type)
{
    return div.ticks(type);
}

} // namespace

class TestCurvePlot : public QObject
{
    Q_OBJECT

private slots:
    // Must stay the first slot. Qt Test runs slots in the order of their declaration, and this one
    // calls setUpPlotStyle(), whose effect lasts for all tests after it.
    void gridTakesTheStylePenOfItsTime();
    void construction();
    void addCurve_data();
    void addCurve();
    void hiddenCurveLeavesTheLegendAtOnce();
    void replotCurves_data();
    void replotCurves();
    void frequencyLabels_data();
    void frequencyLabels();
    void frequencyScaleDivTicks();
    void frequencyAxisOfAPlot();
    void phaseScaleDivTicks();
    void pickerText_data();
    void pickerText();
    void screenshots();
};

void TestCurvePlot::gridTakesTheStylePenOfItsTime()
{
    // Runs first: the style is still as built, before the start-up step.
    CurvePlot early(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    QwtPlotGrid *earlyGrid = gridOf(early);
    QVERIFY(earlyGrid);
    QCOMPARE(earlyGrid->majorPen().color(), QColor(30, 30, 30));

    setUpPlotStyle();
    // The grid took its pen when the plot was built, so a later change of the style does not reach
    // plots that already exist. Only the plot made below gets the new pen.
    QCOMPARE(earlyGrid->majorPen().color(), QColor(30, 30, 30));

    CurvePlot late(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(gridOf(late)->majorPen(), UiStyle::instance().gridPen);
    QCOMPARE(gridOf(late)->majorPen().color(), QColor(64, 64, 64, 100));
}

void TestCurvePlot::construction()
{
    // Declared before the plot, so that the plot is destroyed first and the parent does not try to
    // delete a child that lives on the stack.
    QWidget parent;
    CurvePlot plot(&parent, QStringLiteral("frequency [Hz]"), QStringLiteral("gain [dB]"));
    QCOMPARE(plot.parentWidget(), &parent);
    QVERIFY(gridOf(plot));
    QVERIFY(isCanvasAlignedToScales(&plot));
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("gain [dB]"));
    QCOMPARE(plot.axisWidget(QwtPlot::xBottom)->margin(), 1);
    QCOMPARE(plot.axisWidget(QwtPlot::yLeft)->margin(), 1);
    QCOMPARE(plot.canvas()->cursor().shape(), Qt::ArrowCursor);
    // Only the grid: curves are the caller's.
    QCOMPARE(plot.itemList().size(), 1);
}

void TestCurvePlot::addCurve_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("untitled") << QString();
    QTest::newRow("titled") << QStringLiteral("Total");
}

void TestCurvePlot::addCurve()
{
    QFETCH(QString, title);
    CurvePlot plot(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    // Colour, width and style all differ from a default QPen, so the comparison below would notice
    // any of them getting lost.
    const QPen pen(QColor::fromHsv(97, 200, 220), 2, Qt::DashLine);
    CurvePlotCurve *curve = plot.addCurve(pen, title);
    QCOMPARE(curve->plot(), &plot);
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotCurve).contains(curve));
    QCOMPARE(curve->pen(), pen);
    QVERIFY(curve->testRenderHint(QwtPlotItem::RenderAntialiased));
    QVERIFY(curve->testLegendAttribute(QwtPlotCurve::LegendShowLine));
    QCOMPARE(curve->title().text(), title);
    QVERIFY(curve->isVisible());
    // The plot deletes its curves (a leak or a double delete shows under ASan).
}

void TestCurvePlot::hiddenCurveLeavesTheLegendAtOnce()
{
    // Outlives the plot, which updates the legend as it deletes its curves.
    QList<QList<QwtLegendData>> updates;
    CurvePlot plot(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    // insertLegend() hands the legend to the plot, which deletes it; the pointer is only good
    // while the plot lives.
    auto *legend = new QwtLegend;
    plot.insertLegend(legend);
    CurvePlotCurve *curve = plot.addCurve(QPen(Qt::red), QStringLiteral("Measurement"));
    CurvePlotCurve *other = plot.addCurve(QPen(Qt::blue), QStringLiteral("Total"));
    // The legend finds the entries of a curve by this value, so it also serves to ask for them
    // while the curve is hidden.
    const QVariant info = plot.itemToInfo(curve);
    QCOMPARE(legend->legendWidgets(info).size(), 1);

    // The legend's data type is no meta type, so no QSignalSpy.
    connect(&plot, &QwtPlot::legendDataChanged, this,
            [&updates](const QVariant &, const QList<QwtLegendData> &data) { updates << data; });
    // No replot follows: the entry must go through the signal that setVisible() causes, and an
    // empty list in that signal is what tells the legend to remove it.
    curve->setVisible(false);
    QCOMPARE(updates.size(), 1);
    QVERIFY(updates.first().isEmpty());
    QVERIFY(curve->legendData().isEmpty());
    QVERIFY(legend->legendWidgets(info).isEmpty());
    QCOMPARE(legend->legendWidgets(plot.itemToInfo(other)).size(), 1);

    // No change, no legend update.
    curve->setVisible(false);
    QCOMPARE(updates.size(), 1);

    // Showing the curve brings exactly one more update, now with one entry, and the title has to
    // survive the time in which the curve was hidden.
    curve->setVisible(true);
    QCOMPARE(updates.size(), 2);
    QCOMPARE(updates.last().size(), 1);
    QCOMPARE(curve->legendData().size(), 1);
    QCOMPARE(curve->legendData().first().title().text(), QStringLiteral("Measurement"));
    QCOMPARE(legend->legendWidgets(info).size(), 1);
}

// A replot after new samples draws the canvas as a full replot does; an
// axis that scales itself to the data follows it, fixed axes keep their
// labels unmeasured.
void TestCurvePlot::replotCurves_data()
{
    QTest::addColumn<bool>("autoScale");
    QTest::newRow("fixed axes") << false;
    QTest::newRow("y scaled to the data") << true;
}

void TestCurvePlot::replotCurves()
{
    QFETCH(bool, autoScale);
    // Both plots go through the same steps, including the events that lay them out, so that a
    // difference in the pictures can only come from the way they are replotted afterwards.
    const auto makePlot = [autoScale](CurvePlot &plot) {
        setUpFrequencyAxis(plot);
        if (autoScale)
            plot.setAxisAutoScale(QwtPlot::yLeft);
        else
            plot.setAxisScale(QwtPlot::yLeft, 0, 10);
        plot.addCurve(QPen(Qt::red, 2))->setSamples(QVector<double>{20, 200, 2000, 20000}, QVector<double>{1, 3, 2, 4});
        plot.resize(600, 300);
        plot.show();
        plot.replot();
        QCoreApplication::processEvents();
    };
    CurvePlot plot(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    makePlot(plot);
    CurvePlot reference(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    makePlot(reference);
    // Taken by value before the new samples arrive, since the check below needs the old upper
    // bound.
    const QwtInterval before = plot.axisInterval(QwtPlot::yLeft);

    const QVector<double> x{20, 200, 2000, 20000};
    // The old samples end at 4 and the new ones at 14. The fixed axis keeps its 0 to 10 and cuts
    // the curve off, while the axis scaled to the data has to raise its upper bound.
    const QVector<double> y{2, 9, 14, 1};
    static_cast<CurvePlotCurve *>(plot.itemList(QwtPlotItem::Rtti_PlotCurve).first())->setSamples(x, y);
    plot.replotCurves();
    static_cast<CurvePlotCurve *>(reference.itemList(QwtPlotItem::Rtti_PlotCurve).first())->setSamples(x, y);
    reference.replot();
    QCoreApplication::processEvents();

    QCOMPARE(plot.axisInterval(QwtPlot::yLeft).maxValue() != before.maxValue(), autoScale);
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft), reference.axisInterval(QwtPlot::yLeft));
    // Grabs the whole widget, not just the canvas, so tick labels left over from the old range
    // would show as well.
    QCOMPARE(plot.grab().toImage(), reference.grab().toImage());
}

void TestCurvePlot::frequencyLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("20") << 20.0 << "20";
    QTest::newRow("50") << 50.0 << "50";
    QTest::newRow("500") << 500.0 << "500";
    // 0 is a multiple of 1000 too, but must not become "0k".
    QTest::newRow("0 is no kilohertz") << 0.0 << "0";
    QTest::newRow("1000") << 1000.0 << "1k";
    // 1000.5 is off by 0.5 in 1000 and still counts as 1k; 1002 is off by 2 in 1000 and is written
    // out in full.
    QTest::newRow("1000.5 within a thousandth") << 1000.5 << "1k";
    QTest::newRow("2000") << 2000.0 << "2k";
    QTest::newRow("10000") << 10000.0 << "10k";
    QTest::newRow("20000") << 20000.0 << "20k";
    QTest::newRow("1500") << 1500.0 << "1500";
    // Closer to 1000 than 1000.5 is, but below it, and still written out in full: the tolerance
    // does not lift a value to its first kilohertz.
    QTest::newRow("999.9") << 999.9 << "999.9";
    QTest::newRow("1002") << 1002.0 << "1002";
}

void TestCurvePlot::frequencyLabels()
{
    QFETCH(double, value);
    QFETCH(QString, label);
    QCOMPARE(FrequencyScaleDraw().label(value).text(), label);
}

void TestCurvePlot::frequencyScaleDivTicks()
{
    const QwtScaleDiv div = frequencyScaleDiv();
    QCOMPARE(div.lowerBound(), 20.0);
    QCOMPARE(div.upperBound(), 20000.0);
    // 20 appears among the major and the minor ticks alike, so the lists are compared as they are
    // and not as separate sets.
    QCOMPARE(ticks(div, QwtScaleDiv::MajorTick), (QList<double>{20, 100, 1000, 10000, 20000}));
    QCOMPARE(ticks(div, QwtScaleDiv::MediumTick), (QList<double>{50, 500, 5000, 15000}));
    QCOMPARE(ticks(div, QwtScaleDiv::MinorTick),
             (QList<double>{20, 30, 40, 60, 70, 80, 90, 200, 300, 400, 600, 700, 800, 900, 2000, 3000, 4000,
                            6000, 7000, 8000, 9000, 12000, 18000}));
}

void TestCurvePlot::frequencyAxisOfAPlot()
{
    CurvePlot plot(nullptr, QStringLiteral("frequency [Hz]"), QStringLiteral("gain [dB]"));
    setUpFrequencyAxis(plot);
    plot.resize(600, 300);
    // The replot updates the axes, and the check that follows makes sure that the division set by
    // hand comes through it instead of being computed anew.
    plot.replot();

    const QwtScaleDiv &div = plot.axisScaleDiv(QwtPlot::xBottom);
    QCOMPARE(div.interval(), QwtInterval(20, 20000));
    QStringList labels;
    // Asks the plot's own scale draw, which shows that the plot uses the FrequencyScaleDraw given
    // to it and not only that the class works alone.
    for (double tick : div.ticks(QwtScaleDiv::MajorTick))
        labels << plot.axisScaleDraw(QwtPlot::xBottom)->label(tick).text();
    QCOMPARE(labels, (QStringList{"20", "100", "1k", "10k", "20k"}));

    // Logarithmic: 20 Hz to 200 Hz takes as much of the axis as 2 kHz to 20 kHz.
    const QwtScaleMap map = plot.canvasMap(QwtPlot::xBottom);
    // Both spans are a factor of ten, so on a logarithmic axis they have the same width; the
    // tolerance only takes up rounding in the transformation.
    QVERIFY(qAbs((map.transform(200) - map.transform(20)) - (map.transform(20000) - map.transform(2000))) < 1e-6);
}

void TestCurvePlot::phaseScaleDivTicks()
{
    const QwtScaleDiv div = phaseScaleDiv();
    QCOMPARE(div.lowerBound(), -180.0);
    QCOMPARE(div.upperBound(), 180.0);
    QCOMPARE(ticks(div, QwtScaleDiv::MajorTick), (QList<double>{-180, -90, 0, 90, 180}));
    QVERIFY(ticks(div, QwtScaleDiv::MediumTick).isEmpty());
    const QList<double> minor = ticks(div, QwtScaleDiv::MinorTick);
    // Steps of 10 from -180 to 180 make 360 / 10 + 1 = 37 ticks. Those that fall on a major tick
    // are included: i = 9 gives -90.
    QCOMPARE(minor.size(), 37);
    for (int i = 0; i < minor.size(); ++i)
        QCOMPARE(minor.at(i), -180.0 + 10 * i);
}

void TestCurvePlot::pickerText_data()
{
    QTest::addColumn<QString>("xUnit");
    QTest::addColumn<int>("xDecimals");
    QTest::addColumn<QString>("yUnit");
    QTest::addColumn<int>("yDecimals");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("text");
    QTest::newRow("level") << " Hz" << 0 << " dB" << 1 << QPointF(1234.56, -3.04) << "1235 Hz\n-3.0 dB";
    // 12.25 is an exact double halfway between two tenths, so the row fixes that halves round away
    // from zero, to 12.3. The 0.25 in the next row becomes 0.3 in the same way.
    QTest::newRow("group delay") << " Hz" << 0 << " ms" << 1 << QPointF(19.4, 12.25) << "19 Hz\n12.3 ms";
    QTest::newRow("FIR taps, no y unit") << " ms" << 1 << "" << 2 << QPointF(0.25, -0.005) << "0.3 ms\n-0.01";
    // The units contain the place markers of QString::arg. Chained arg() calls would replace them
    // with numbers, so the text has to be put together in a way that leaves them alone.
    QTest::newRow("per cent signs stay") << " %1" << 0 << " %2" << 0 << QPointF(1, 2) << "1 %1\n2 %2";
}

void TestCurvePlot::pickerText()
{
    QFETCH(QString, xUnit);
    QFETCH(int, xDecimals);
    QFETCH(QString, yUnit);
    QFETCH(int, yDecimals);
    QFETCH(QPointF, point);
    QFETCH(QString, text);
    CurvePlot plot(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    // Declared after the plot, so the picker is gone before the canvas it belongs to.
    CurvePlotPicker picker(plot.canvas(), xUnit, xDecimals, yUnit, yDecimals);
    QCOMPARE(picker.trackerMode(), QwtPicker::AlwaysOn);
    QCOMPARE(picker.rubberBand(), QwtPicker::NoRubberBand);
    QCOMPARE(picker.xAxis(), int(QwtPlot::xBottom));
    QCOMPARE(picker.yAxis(), int(QwtPlot::yLeft));

    const QwtText tracker = picker.trackerTextF(point);
    QCOMPARE(tracker.text(), text);
    QCOMPARE(tracker.backgroundBrush(), QBrush(QColor(0, 0, 0, 180)));
    QCOMPARE(tracker.color(), QColor(Qt::white));
    QCOMPARE(tracker.borderRadius(), 2.0);
}

void TestCurvePlot::screenshots()
{
    // An empty plot as the designer shows it, with the editors of the gain
    // axis open; the frame of the edited axis comes from a style sheet rule
    // on "isEdited", as the application's style sheet has it.
    CurvePlot plot(nullptr, QStringLiteral("frequency [Hz]"), QStringLiteral("gain [dB]"));
    plot.setStyleSheet(QStringLiteral("QwtScaleWidget[isEdited=\"true\"] { border: 1px solid rgb(50, 120, 179); }"));
    setUpFrequencyAxis(plot);
    plot.setAxisScale(QwtPlot::yLeft, -20, 20);
    // The plot becomes the adjuster's parent and deletes it. The editors are expected to show 20
    // and -20, the range the axis has, and not the 60 and -60 passed here.
    auto *adjuster = new AxisAdjuster(QwtPlot::yLeft, -60, 60, 5, &plot);
    plot.resize(640, 360);
    plot.show();
    // isVisible() is true only when all parent widgets are shown too, so the window has to be on
    // screen before the editors are checked.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    adjuster->showEditors(true);
    QVERIFY(adjuster->upperLimitBox()->isVisible());
    QCOMPARE(adjuster->upperLimitBox()->value(), 20.0);
    QCOMPARE(adjuster->lowerLimitBox()->value(), -20.0);
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("curveplot-empty-axis-editors-open")).isEmpty());

    // The same plot with curves and a legend; the hidden curve has no entry.
    adjuster->showEditors(false);
    plot.insertLegend(new QwtLegend, QwtPlot::BottomLegend);
    QVector<double> frequencies;
    QVector<double> highPass;
    QVector<double> lowPass;
    QVector<double> bell;
    for (int i = 0; i < 1000; ++i) {
        // Equal steps of i are equal steps on the logarithmic axis. The range goes from 20 Hz at i
        // = 0 to about 19.6 kHz at i = 999, so f is never 0 in the divisions and logarithms below.
        const double f = 20 * std::exp(i / 145.0);
        frequencies << f;
        // At 120 Hz this is 10 log10(1 / 2), about -3 dB; at 20 Hz it is about -31 dB, below the
        // axis's lower end of -20. The low pass mirrors it around 2500 Hz, and the bell peaks at 6
        // dB at 800 Hz.
        highPass << 10 * std::log10(1 / (1 + std::pow(120 / f, 4)));
        lowPass << 10 * std::log10(1 / (1 + std::pow(f / 2500, 4)));
        bell << 6 * std::exp(-std::pow(std::log(f / 800), 2) * 4);
    }
    plot.addCurve(QPen(QColor::fromHsv(37, 200, 230), 2), QStringLiteral("High Pass"))
        ->setSamples(frequencies, highPass);
    plot.addCurve(QPen(QColor::fromHsv(97, 200, 230), 2), QStringLiteral("Low Pass"))
        ->setSamples(frequencies, lowPass);
    CurvePlotCurve *hidden = plot.addCurve(QPen(QColor::fromHsv(157, 200, 230), 2), QStringLiteral("Bell"));
    hidden->setSamples(frequencies, bell);
    // The curve has its samples and its title and is hidden only after that, so the picture shows
    // that visibility alone keeps it out of the canvas and the legend.
    hidden->setVisible(false);
    plot.replot();
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("curveplot-curves-legend")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestCurvePlot)
#include "tst_curveplot.moc"
