#include "twopasscolumnscan.h"
#include "curvedecimation.h"
#include "curvepens.h"
#include "curveplot.h"
#include "curveplotcurve.h"
#include "frequencyscaledraw.h"
#include "fullcurveid.h"
#include "guitest.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>
#include <qwt_transform.h>

#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <limits>

Q_DECLARE_METATYPE(QPolygonF)

namespace {

constexpr int pointCount = 8192;

QPolygonF polyline(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// Distance of p from the polyline.
double distanceToPolyline(const QPointF &p, const QPolygonF &line)
{
    double best = std::hypot(p.x() - line.first().x(), p.y() - line.first().y());
    for (int i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF d = line.at(i) - a;
        const double length2 = d.x() * d.x() + d.y() * d.y();
        const double t =
            length2 > 0 ? std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(a.x() + t * d.x() - p.x(), a.y() + t * d.y() - p.y()));
    }
    return best;
}

// The greedy joining done the plain way: a stretch grows while every point
// inside it stays within the tolerance of the segment from its first point to
// its candidate end, checked point by point each time.
QPolygonF joinedPointByPoint(const QPolygonF &points, double tolerance)
{
    const int n = points.size();
    if (n <= 2)
        return points;
    QPolygonF out = polyline({points.first()});
    int anchor = 0;
    while (anchor < n - 1) {
        int end = anchor + 1;
        while (end + 1 < n && end + 1 - anchor <= 32) {
            const QPolygonF segment = polyline({points.at(anchor), points.at(end + 1)});
            bool covers = true;
            for (int i = anchor + 1; i <= end && covers; ++i)
                covers = distanceToPolyline(points.at(i), segment) <= tolerance;
            if (!covers)
                break;
            ++end;
        }
        out.append(points.at(end));
        anchor = end;
    }
    return out;
}

// Bins 1 to 8192 of a 48 kHz spectrum (Hz) with a wavy level around `base`
// and, for `wrapped`, a phase in degrees that wraps as a delay's does.
struct Samples
{
    QVector<double> x, y;
};

Samples spectrum(double base, double phase, bool wrapped)
{
    Samples s;
    for (int i = 0; i < pointCount; ++i) {
        const double f = (i + 1) * 24000.0 / pointCount;
        s.x.append(f);
        s.y.append(wrapped ? std::fmod(-0.36 * f * (0.3 + phase), 360.0) + 180.0
                           : base + 6 * std::sin(i * 0.003 + phase) + 2 * std::sin(i * 0.071));
    }
    return s;
}

// An amplitude plot as the designer shows it: measurements and totals in dB
// SPL, a filled filter curve on the right axis, a phase-like curve whose
// jumps cross the canvas. `reduced` draws through CurvePlotCurve, otherwise
// through Qwt's own QwtPlotCurve with the same settings.
QImage drawPlot(bool reduced, QWidget *window)
{
    CurvePlot plot(window, QStringLiteral("frequency [Hz]"), QStringLiteral("SPL [dB]"));
    plot.enableAxis(QwtPlot::yRight);
    plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
    plot.setAxisScaleDiv(QwtPlot::xBottom, frequencyScaleDiv());
    plot.setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
    plot.setAxisScale(QwtPlot::yLeft, 60, 200);
    plot.setAxisScale(QwtPlot::yRight, -70, 70);
    const struct
    {
        FullCurveId id;
        Samples samples;
    } curves[] = {
        {FullCurveId(CurveType::Measurement, ChannelKind::Output, 0), spectrum(90, 0.0, false)},
        {FullCurveId(CurveType::Net, ChannelKind::Output, 1), spectrum(110, 1.3, false)},
        {FullCurveId(CurveType::NetFilter, ChannelKind::Output, 2), spectrum(0, 2.1, false)},
        {FullCurveId(CurveType::Fir, ChannelKind::Output, 3), spectrum(-20, 0.7, false)},
        {FullCurveId(CurveType::Net, ChannelKind::Input, 0), spectrum(0, 0.4, true)},
    };
    for (const auto &c : curves) {
        // Solid: where along a dotted line its dots fall depends on the
        // length of the line drawn, which the reduction shortens.
        QPen pen = curvePen(c.id);
        pen.setStyle(Qt::SolidLine);
        QwtPlotCurve *curve = reduced ? plot.addCurve(pen) : new QwtPlotCurve;
        if (!reduced) {
            curve->attach(&plot);
            curve->setPen(pen);
            curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        }
        curve->setBrush(curveBrush(c.id));
        if (isFilterCurve(c.id))
            curve->setYAxis(QwtPlot::yRight);
        else if (c.id.channelKind == ChannelKind::Input)
            curve->setYAxis(QwtPlot::yLeft);
        curve->setSamples(c.samples.x, c.samples.y);
    }
    plot.resize(1200, 500);
    plot.show();
    plot.replot();
    const QString name = reduced ? QStringLiteral("curvedecimation_reduced") : QStringLiteral("curvedecimation_full");
    [&] { QVERIFY(!GuiTest::saveScreenshot(&plot, name).isEmpty()); }();
    QImage canvas = plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The samples themselves stay whole whatever is drawn.
    for (QwtPlotItem *item : plot.itemList(QwtPlotItem::Rtti_PlotCurve))
        [&] { QCOMPARE(static_cast<QwtPlotCurve *>(item)->dataSize(), size_t(pointCount)); }();
    return canvas;
}

// One curve over the frequency axis of a 1200 x 500 plot; `change` then
// alters the axis range, the canvas size, the scale engine or the x values.
struct OneCurvePlot
{
    OneCurvePlot(QWidget *window, const Samples &samples)
        : plot(window, QStringLiteral("frequency [Hz]"), QStringLiteral("SPL [dB]"))
    {
        plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
        plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
        plot.setAxisScale(QwtPlot::yLeft, 60, 120);
        curve = plot.addCurve(QPen(Qt::black));
        curve->setSamples(samples.x, samples.y);
        plot.resize(1200, 500);
        plot.show();
    }

    void change(const QString &what, const Samples &other)
    {
        if (what == QLatin1String("axis range")) {
            plot.setAxisScale(QwtPlot::xBottom, 100, 10000);
        } else if (what == QLatin1String("canvas size")) {
            plot.resize(900, 400);
        } else if (what == QLatin1String("linear axis")) {
            plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
            plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
        } else {
            curve->setSamples(other.x, other.y);
        }
    }

    QImage canvas()
    {
        plot.replot();
        return plot.canvas()->grab().toImage();
    }

    CurvePlot plot;
    CurvePlotCurve *curve;
};

} // namespace

class TestCurveDecimation : public QObject
{
    Q_OBJECT

private slots:
    void keepColumnExtremes_data();
    void keepColumnExtremes();
    void keepsWhatTheTwoPassScanKept_data();
    void keepsWhatTheTwoPassScanKept();
    void keepsWhatTheReductionOfMappedPointsKept_data();
    void keepsWhatTheReductionOfMappedPointsKept();
    void mapsAsTheScaleMap_data();
    void mapsAsTheScaleMap();
    void joinStraightStretches_data();
    void joinStraightStretches();
    void everyPointStaysNearTheJoinedLine();
    void joinsAsThePointByPointCheck_data();
    void joinsAsThePointByPointCheck();
    void keptPositionsFollowMapAndData_data();
    void keptPositionsFollowMapAndData();
    void pictureStaysTheSame();
};

void TestCurveDecimation::keepColumnExtremes_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<QPolygonF>("expected");

    const QPolygonF sparse = polyline({{0, 5}, {1, 3}, {1.5, 9}, {1.7, 2}, {1.9, 4}, {3, 1}});
    QTest::newRow("at most four points per column stay") << sparse << sparse;
    QTest::newRow("falling run keeps its ends")
        << polyline({{0, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {6, 7}})
        << polyline({{0, 0}, {5, 1}, {5, 6}, {6, 7}});
    QTest::newRow("highest before lowest")
        << polyline({{0, 0}, {2.1, 4}, {2.3, 9}, {2.5, 5}, {2.6, 1}, {2.8, 3}, {3, 0}})
        << polyline({{0, 0}, {2.1, 4}, {2.3, 9}, {2.6, 1}, {2.8, 3}, {3, 0}});
    QTest::newRow("lowest before highest, extremes at the ends")
        << polyline({{1.0, 0}, {1.2, 4}, {1.4, 2}, {1.6, 3}, {1.8, 9}})
        << polyline({{1.0, 0}, {1.8, 9}});
    QTest::newRow("a column met twice is two runs")
        << polyline({{4, 1}, {4, 8}, {4, 3}, {4, 2}, {4, 5}, {7, 0}, {4.5, 6}, {4.5, 0}, {4.5, 9}, {4.5, 7}, {4.5, 3}})
        << polyline({{4, 1}, {4, 8}, {4, 5}, {7, 0}, {4.5, 6}, {4.5, 0}, {4.5, 9}, {4.5, 3}});
}

void TestCurveDecimation::keepColumnExtremes()
{
    QFETCH(QPolygonF, points);
    QFETCH(QPolygonF, expected);
    QCOMPARE(CurveDecimation::keepColumnExtremes(points), expected);
}

// Bitwise equal points, NaN included (QPointF's == is fuzzy and NaN-blind).
static bool samePoints(const QPolygonF &a, const QPolygonF &b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), sizeof(QPointF) * a.size()) == 0;
}

// Followed as a run grows, the extremes must be the ones a second scan of
// the run finds: on curves as the plots map them and on random ones with
// ties, steps back, NaN and far-off coordinates.
void TestCurveDecimation::keepsWhatTheTwoPassScanKept_data()
{
    QTest::addColumn<QPolygonF>("points");

    QRandomGenerator random(49);
    const Samples level = spectrum(90, 0.0, false);
    const Samples phase = spectrum(0, 0.4, true);
    QPolygonF logLevel, logPhase, linear, ties, back, holes;
    for (int i = 0; i < pointCount; ++i) {
        // A 1200 pixel wide axis from 20 Hz to 20 kHz, 400 pixels high.
        const double x = 1200 * std::log10(level.x.at(i) / 20) / 3;
        logLevel.append(QPointF(x, 400 - 4 * (level.y.at(i) - 60)));
        logPhase.append(QPointF(x, 200 - phase.y.at(i) / 0.9));
        linear.append(QPointF(1200 * level.x.at(i) / 24000, 400 - 4 * (level.y.at(i) - 60)));
        ties.append(QPointF(i * 0.05, random.bounded(3)));
        back.append(QPointF(i * 0.1 - 3 * random.bounded(2), random.bounded(100.0)));
        QPointF p(i * 0.2 - 40, random.bounded(50.0) - 25);
        if (random.bounded(50) == 0)
            p.setY(std::nan(""));
        if (random.bounded(200) == 0)
            p.setX(random.bounded(2) ? std::nan("") : 1e17 * (random.bounded(2.0) - 1));
        holes.append(p);
    }
    QTest::newRow("levels on a logarithmic axis") << logLevel;
    QTest::newRow("wrapping phases on a logarithmic axis") << logPhase;
    QTest::newRow("levels on a linear axis") << linear;
    QTest::newRow("equal heights") << ties;
    QTest::newRow("stepping back") << back;
    QTest::newRow("NaN and far-off points") << holes;
}

void TestCurveDecimation::keepsWhatTheTwoPassScanKept()
{
    QFETCH(QPolygonF, points);
    const QPolygonF kept = CurveDecimation::keepColumnExtremes(points);
    QVERIFY(kept.size() < points.size());
    QVERIFY(samePoints(kept, TwoPassColumnScan::keepColumnExtremes(points)));
}

// Plots reduce the points of a curve from pixel positions whose columns are
// found once for all curves sharing them, and cut to the part of the curve
// the canvas shows: the points kept must be those the polyline's own
// reduction keeps, bit for bit, wherever the cut falls (inside a run, at a
// NaN, on one point).
void TestCurveDecimation::keepsWhatTheReductionOfMappedPointsKept_data()
{
    keepsWhatTheTwoPassScanKept_data();
}

void TestCurveDecimation::keepsWhatTheReductionOfMappedPointsKept()
{
    QFETCH(QPolygonF, points);
    const int n = points.size();
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = points.at(i).x();
        y[i] = points.at(i).y();
    }
    const QVector<int> starts = CurveDecimation::columnRunStarts(x.constData(), n);
    QCOMPARE(starts.first(), 0);
    QVERIFY(starts.size() > 10 && starts.size() < n);
    const QPair<int, int> cuts[] = {{0, n - 1}, {0, 0}, {1, 1}, {7, n / 2}, {starts.at(3) + 1, starts.at(9) - 1},
                                    {starts.at(3), starts.at(9)}, {n / 3, n - 2}, {n - 5, n - 1}, {n - 1, n - 1}};
    for (const auto &[first, last] : cuts) {
        const QPolygonF kept =
            CurveDecimation::keepColumnExtremes(x.constData(), y.constData() + first, first, last, starts);
        QVERIFY2(samePoints(kept, CurveDecimation::keepColumnExtremes(points.mid(first, last - first + 1))),
                 qPrintable(QStringLiteral("points %1 to %2").arg(first).arg(last)));
    }
    QVERIFY(CurveDecimation::keepColumnExtremes(x.constData(), y.constData(), 5, 4, starts).isEmpty());
    QVERIFY(CurveDecimation::columnRunStarts(x.constData(), 0).isEmpty());
}

// Pixel positions as the scale map gives them (rounded as std::round does
// where the painter aligns to pixels): every double the same, on rising,
// falling, degenerate and logarithmic maps, for values inside and far beyond
// the scale, halves, zeros of both signs, infinities and NaN.
void TestCurveDecimation::mapsAsTheScaleMap_data()
{
    QTest::addColumn<double>("s1");
    QTest::addColumn<double>("s2");
    QTest::addColumn<double>("p1");
    QTest::addColumn<double>("p2");
    QTest::addColumn<bool>("logarithmic");

    QTest::newRow("level axis, pixels downwards") << 60.0 << 200.0 << 437.0 << 0.0 << false;
    QTest::newRow("gain axis, canvas off whole pixels") << -70.0 << 70.0 << 512.5 << 3.25 << false;
    QTest::newRow("rising") << -1.0 << 1.0 << 0.0 << 1199.0 << false;
    QTest::newRow("fine scale, wide canvas") << 0.001 << 0.0011 << 0.0 << 8191.0 << false;
    QTest::newRow("one value") << 5.0 << 5.0 << 10.0 << 300.0 << false;
    QTest::newRow("logarithmic frequencies") << 20.0 << 20000.0 << 0.0 << 1199.0 << true;
}

void TestCurveDecimation::mapsAsTheScaleMap()
{
    QFETCH(double, s1);
    QFETCH(double, s2);
    QFETCH(double, p1);
    QFETCH(double, p2);
    QFETCH(bool, logarithmic);
    QwtScaleMap map;
    if (logarithmic)
        map.setTransformation(new QwtLogTransform);
    map.setScaleInterval(s1, s2);
    map.setPaintInterval(p1, p2);

    QRandomGenerator random(51);
    QVector<double> values;
    const double span = s2 - s1;
    for (int i = 0; i < 3000; ++i)
        values.append(s1 + (random.bounded(3.0) - 1.0) * (span != 0 ? span : 1.0));
    // Values that land on and next to half pixels, as far as the map's
    // arithmetic allows.
    for (int k = -20; k < 1220; k += 3) {
        const double s = map.invTransform(k + 0.5);
        values << s << std::nextafter(s, -HUGE_VAL) << std::nextafter(s, HUGE_VAL);
    }
    const double inf = std::numeric_limits<double>::infinity();
    values << 0.0 << -0.0 << inf << -inf << std::nan("") << -std::nan("") << 1e300 << -1e300 << 4.5e15 << -4.5e15
           << std::numeric_limits<double>::denorm_min() << s1 << s2 << std::nextafter(s1, inf) << -1e-300;
    for (int offset = 0; offset < 4; ++offset) {
        // Every split of the values into blocks of four and a remainder.
        const int n = values.size() - offset;
        QVector<double> out(n);
        for (bool round : {false, true}) {
            CurveDecimation::mapToPixels(map, values.constData() + offset, n, round, out.data());
            for (int i = 0; i < n; ++i) {
                const double v = values.at(offset + i);
                const double expected = round ? std::round(map.transform(v)) : map.transform(v);
                QVERIFY2((std::isnan(expected) && std::isnan(out.at(i)))
                             || std::memcmp(&expected, &out.at(i), sizeof(double)) == 0,
                         qPrintable(QStringLiteral("%1 -> %2, not %3").arg(v, 0, 'g', 17).arg(out.at(i), 0, 'g', 17)
                                        .arg(expected, 0, 'g', 17)));
            }
        }
    }
}

void TestCurveDecimation::joinStraightStretches_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<QPolygonF>("expected");

    QTest::newRow("a straight line keeps its ends")
        << polyline({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}) << polyline({{0, 0}, {4, 4}});
    QTest::newRow("a corner stays") << polyline({{0, 0}, {1, 0}, {2, 0}, {3, 2}, {4, 4}})
                                    << polyline({{0, 0}, {2, 0}, {4, 4}});
    QTest::newRow("a staircase within the tolerance is one line")
        << polyline({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}) << polyline({{0, 0}, {4, 2}});
    QTest::newRow("going back along a line is kept")
        << polyline({{0, 0}, {0, 5}, {0, 1}}) << polyline({{0, 0}, {0, 5}, {0, 1}});
    QTest::newRow("two points") << polyline({{0, 0}, {9, 9}}) << polyline({{0, 0}, {9, 9}});
}

void TestCurveDecimation::joinStraightStretches()
{
    QFETCH(QPolygonF, points);
    QFETCH(QPolygonF, expected);
    QCOMPARE(CurveDecimation::joinStraightStretches(points, 0.5), expected);
}

void TestCurveDecimation::everyPointStaysNearTheJoinedLine()
{
    QRandomGenerator random(29);
    QPolygonF points;
    double y = 200;
    for (int i = 0; i < 3000; ++i) {
        y += random.bounded(2.0) - 1.0;
        points.append(QPointF(i * 0.4, std::round(y + 30 * std::sin(i * 0.01))));
    }
    const QPolygonF reduced = CurveDecimation::joinStraightStretches(CurveDecimation::keepColumnExtremes(points), 0.5);
    QVERIFY2(reduced.size() < points.size() / 2, qPrintable(QString::number(reduced.size())));
    QCOMPARE(reduced.first(), points.first());
    QCOMPARE(reduced.last(), points.last());
    for (const QPointF &p : qAsConst(points)) {
        const double d = distanceToPolyline(p, reduced);
        QVERIFY2(d <= 0.5 + 1e-9, qPrintable(QStringLiteral("(%1, %2) is %3 px away").arg(p.x()).arg(p.y()).arg(d)));
    }
}

// Long stretches are judged by what their inner points allow of the end,
// kept as they grow; the result must be the plain check's, point for point,
// on pixel polylines of every kind: wiggly, smooth, flat, steep, turning back
// within a column, repeated points, and points off whole pixels.
void TestCurveDecimation::joinsAsThePointByPointCheck_data()
{
    QTest::addColumn<QPolygonF>("points");

    QRandomGenerator random(30);
    const auto rounded = [](double x, double y) { return QPointF(std::round(x), std::round(y)); };
    QPolygonF wiggly, smooth, flat, steep, zigzag, repeated, fractional, noisy;
    for (int i = 0; i < 4000; ++i) {
        const double x = i * 0.3;
        wiggly.append(rounded(x, 200 + 40 * std::sin(i * 0.003) + 4 * std::sin(i * 0.071)));
        smooth.append(rounded(x, 200 + 40 * std::sin(i * 0.003)));
        flat.append(rounded(x, 120));
        steep.append(rounded(i * 0.02, 5 * i + 3 * std::sin(i * 0.5)));
        zigzag.append(QPointF(std::floor(x), 100 + random.bounded(7)));
        repeated.append(rounded(std::floor(i / 3) * 1.7, 50 + 30 * std::sin(i * 0.01)));
        fractional.append(QPointF(x, 200 + 40 * std::sin(i * 0.004) + 0.3 * std::sin(i * 1.7)));
        noisy.append(QPointF(x + random.bounded(0.2), 80 + x * 0.25 + random.bounded(0.9)));
    }
    QTest::newRow("wiggly") << CurveDecimation::keepColumnExtremes(wiggly);
    QTest::newRow("smooth") << CurveDecimation::keepColumnExtremes(smooth);
    QTest::newRow("flat") << CurveDecimation::keepColumnExtremes(flat);
    QTest::newRow("steep") << steep;
    QTest::newRow("turning back within columns") << zigzag;
    QTest::newRow("repeated points") << repeated;
    QTest::newRow("off whole pixels") << fractional;
    QTest::newRow("near the tolerance") << noisy;
    // Points exactly at the tolerance from the segment or the anchor.
    QTest::newRow("ties") << polyline({{0, 0}, {0.5, 0}, {1, 0.5}, {2, 0}, {3, 0.5}, {4, 0}, {5, 0.5}, {6, 0},
                                       {7, -0.5}, {8, 0}, {8, 0.5}, {9, 0}, {10, 0}, {11, 0}, {12, 0}});
}

void TestCurveDecimation::joinsAsThePointByPointCheck()
{
    QFETCH(QPolygonF, points);
    const QPolygonF joined = CurveDecimation::joinStraightStretches(points, 0.5);
    QCOMPARE(joined, joinedPointByPoint(points, 0.5));
    QVERIFY(joined.size() < points.size());
}

// Pixel positions of a shared x vector are kept between paints; a plot whose
// map or data changed must look as one drawn afresh in the new state from
// vectors of its own.
void TestCurveDecimation::keptPositionsFollowMapAndData_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : {"axis range", "canvas size", "linear axis", "new x values"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestCurveDecimation::keptPositionsFollowMapAndData()
{
    QFETCH(QString, change);
    const Samples samples = spectrum(90, 0.0, false);
    // The same number of points, half the frequencies.
    Samples other = samples;
    for (double &x : other.x)
        x /= 2;
    const auto ownCopy = [](const Samples &s) {
        return Samples{QVector<double>(s.x.cbegin(), s.x.cend()), QVector<double>(s.y.cbegin(), s.y.cend())};
    };

    QWidget window;
    OneCurvePlot kept(&window, samples);
    const QImage before = kept.canvas();
    kept.change(change, other);
    const QImage after = kept.canvas();

    // Laid out as the kept plot was before its change.
    OneCurvePlot fresh(&window, ownCopy(samples));
    QCOMPARE(fresh.canvas().size(), before.size());
    fresh.change(change, ownCopy(other));
    QVERIFY(after != before);
    QCOMPARE(after, fresh.canvas());
}

// Drawn through the reduction, a picture of 8192-point curves looks like Qwt's
// full drawing: compared in blocks of 8 x 8 pixels (the eye does not resolve
// where along a dotted line a dot falls), no block's mean colour differs by
// more than a few levels.
void TestCurveDecimation::pictureStaysTheSame()
{
    QWidget window;
    const QImage full = drawPlot(false, &window);
    const QImage reduced = drawPlot(true, &window);
    QCOMPARE(reduced.size(), full.size());
    constexpr int block = 8;
    double worst = 0;
    QPoint worstBlock;
    int blocks = 0;
    int visiblyChanged = 0;
    for (int top = 0; top + block <= full.height(); top += block) {
        for (int left = 0; left + block <= full.width(); left += block) {
            double difference[3] = {0, 0, 0};
            for (int y = top; y < top + block; ++y) {
                const QRgb *a = reinterpret_cast<const QRgb *>(full.constScanLine(y));
                const QRgb *b = reinterpret_cast<const QRgb *>(reduced.constScanLine(y));
                for (int x = left; x < left + block; ++x) {
                    difference[0] += qRed(a[x]) - qRed(b[x]);
                    difference[1] += qGreen(a[x]) - qGreen(b[x]);
                    difference[2] += qBlue(a[x]) - qBlue(b[x]);
                }
            }
            double largest = 0;
            for (double d : difference)
                largest = std::max(largest, std::abs(d) / (block * block));
            if (largest > worst) {
                worst = largest;
                worstBlock = QPoint(left, top);
            }
            ++blocks;
            if (largest > 4)
                ++visiblyChanged;
        }
    }
    qInfo("largest mean difference of a block: %.1f levels at (%d, %d); %d of %d blocks differ by more than 4",
          worst, worstBlock.x(), worstBlock.y(), visiblyChanged, blocks);
    QVERIFY2(worst <= 20 && visiblyChanged < blocks / 50, qPrintable(QString::number(worst)));
}

SORVANE_GUITEST_MAIN(TestCurveDecimation)
#include "tst_curvedecimation.moc"
