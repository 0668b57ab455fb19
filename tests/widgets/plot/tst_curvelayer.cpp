/*
 * Checks that plot curves kept as ready-drawn layers give the picture that drawing them directly
 * gives. The lower tests work on CurveLayer itself: a key describes the paint device, a footprint
 * turns line segments into tiles, and a layer keeps only the pixels inside those tiles. The upper
 * tests fill an AmplitudePlot with seven curves, replot and grab its canvas, and compare pictures
 * and layer serials before and after a change. A curve has a layer to look at only after a replot
 * with layers kept, so canvas() has to run before keptLayer() is read. The last test makes one
 * curve's layer on a new thread and again on the GUI thread and wants equal pixels.
 */
#include "curvelayer.h"
#include "curvepens.h"
#include "curveplot.h"
#include "curveplotcurve.h"
#include "frequencyscaledraw.h"
#include "fullcurveid.h"
#include "guitest.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPicture>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(QPolygonF)

namespace {

constexpr int pointCount = 8192;

struct Samples
{
    QVector<double> x, y;
};

// Bins 1 to 8192 of a 48 kHz spectrum (Hz) with a wavy level around `base`.
Samples spectrum(double base, double phase)
{
    Samples s;
    for (int i = 0; i < pointCount; ++i) {
        // The first bin lies at 24000 / 8192, about 2.93 Hz, so no sample is 0 Hz, which a
        // logarithmic axis cannot place. The last bin is 24000 Hz. With the axis running from 20
        // to 20000 Hz, each curve leaves the canvas on both sides.
        s.x.append((i + 1) * 24000.0 / pointCount);
        // The two sines add at most 6 + 2, so the level stays within 8 dB of the base; a new phase
        // moves the waves without changing that range.
        s.y.append(base + 6 * std::sin(i * 0.003 + phase) + 2 * std::sin(i * 0.071 + phase));
    }
    return s;
}

// The curves of an amplitude plot: totals, a dotted measurement, dashed
// filter curves filled down to 0 dB on the right axis.
const FullCurveId curveIds[] = {
    FullCurveId(CurveType::Net, ChannelKind::Input, 0),
    FullCurveId(CurveType::Measurement, ChannelKind::Output, 0),
    FullCurveId(CurveType::Fir, ChannelKind::Output, 0),
    FullCurveId(CurveType::Net, ChannelKind::Output, 0),
    FullCurveId(CurveType::Iir, ChannelKind::Output, 1),
    FullCurveId(CurveType::NetFilter, ChannelKind::Output, 1),
    FullCurveId(CurveType::Net, ChannelKind::Output, 1),
};

// A 1200 x 500 plot over the audio frequency axis with the curves above,
// their curves in the order of curveIds.
struct AmplitudePlot
{
    // The plot is a member, yet also a child widget of the window. The window must therefore
    // outlive this struct: tests declare it first, so the plot goes first and takes itself off the
    // window's list of children, which the window would otherwise delete.
    AmplitudePlot(QWidget *window, bool kept)
        : plot(window, QStringLiteral("frequency [Hz]"), QStringLiteral("SPL [dB]"))
    {
        plot.enableAxis(QwtPlot::yRight);
        plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
        plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
        // Comes after setAxisScale, because the explicit division replaces the ticks that the
        // scale engine would work out from the range.
        plot.setAxisScaleDiv(QwtPlot::xBottom, frequencyScaleDiv());
        plot.setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
        plot.setAxisScale(QwtPlot::yLeft, 60, 130);
        plot.setAxisScale(QwtPlot::yRight, -35, 35);
        plot.setCurveLayersKept(kept);
        int n = 0;
        for (const FullCurveId &id : curveIds) {
            CurvePlotCurve *curve = plot.addCurve(curvePen(id));
            if (isFilterCurve(id)) {
                curve->setBrush(curveBrush(id));
                curve->setYAxis(QwtPlot::yRight);
            }
            // The index n spreads the curves out. Filter curves sit around 3n - 9 dB, so n = 2
            // gives -3; the others around 80 + 4n, so n = 3 gives 92. With the waves added, both
            // kinds stay inside their axis ranges, and the phase of 0.4n keeps the shapes
            // different.
            const Samples s = spectrum(isFilterCurve(id) ? 3.0 * n - 9 : 80 + 4 * n, 0.4 * n);
            curve->setSamples(s.x, s.y);
            curves.append(curve);
            ++n;
        }
        plot.resize(1200, 500);
        plot.show();
    }

    // The replot comes first so that pending changes reach the canvas and the layers before the
    // picture is taken. The fixed 32-bit format lets pictures be compared with == and read as QRgb
    // lines.
    QImage canvas()
    {
        plot.replot();
        return plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The canvas with every layer made afresh.
    QImage redrawnCanvas()
    {
        // Switching the layers off drops them, so the replot in canvas() has to make each one
        // again. The result is the reference for a picture that was put together from older
        // layers.
        plot.setCurveLayersKept(false);
        plot.setCurveLayersKept(true);
        return canvas();
    }

    CurvePlot plot;
    QList<CurvePlotCurve *> curves;
};

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b, int *pixels)
{
    // Both pictures need a 32-bit format and equal sizes, since b is read with the bounds of a.
    // The count of differing pixels goes to *pixels, which must not be null.
    int largest = 0;
    *pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // A pixel counts with its worst channel: (10, 20, 30) against (12, 20, 25) gives 5.
            // Alpha is not looked at, so a test that cares about it has to compare the images
            // themselves.
            const int d = std::max({std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                    std::abs(qBlue(p[x]) - qBlue(q[x]))});
            largest = std::max(largest, d);
            if (d > 0)
                ++*pixels;
        }
    }
    return largest;
}

// The layer alone on a transparent image of its device.
QImage laidAlone(const CurveLayer &layer)
{
    QImage image(layer.key().deviceSize, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined pixels, so it is cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paint(&painter);
    painter.end();
    return image;
}

CurveLayer::Key keyOfDevice(int width, int height)
{
    // The image only gives the painter a device of the wanted size; nothing is drawn on it.
    // Default scale maps and an empty canvas rectangle will do for tests that work with footprints
    // and tiles alone.
    QImage device(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&device);
    const std::optional<CurveLayer::Key> key = CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF());
    return key.value_or(CurveLayer::Key());
}

} // namespace

class TestCurveLayer : public QObject
{
    Q_OBJECT

private slots:
    void footprintCoversTheSegments_data();
    void footprintCoversTheSegments();
    void footprintOfNothingDrawable();
    void keyOnlyForRasterPaintersShiftedByWholePixels();
    void layeredCanvasLooksLikeQwtsDrawing();
    void keptLayersFollowChanges_data();
    void keptLayersFollowChanges();
    void layersOnlyWhereKept();
    void drawingBeyondTheTilesLeavesNoTrace();
    void helperThreadsDrawTheGuiThreadsPixels_data();
    void helperThreadsDrawTheGuiThreadsPixels();
};

// Every pixel within the margin of a segment lies in a tile; tiles are
// disjoint, inside the device, left to right.
void TestCurveLayer::footprintCoversTheSegments_data()
{
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QPointF>("shift");

    // Runs from x = -5 to 300 on a device 256 pixels wide, so the segment has to be cut at both
    // sides and still cover every column between.
    QTest::newRow("level line across every strip")
        << QPolygonF(QVector<QPointF>{{-5, 40.5}, {300, 40.5}}) << 3.0 << QPointF();
    QTest::newRow("vertical jump within a column")
        << QPolygonF(QVector<QPointF>{{70.2, 5}, {70.2, 120}}) << 4.0 << QPointF();
    QTest::newRow("long slope across strips")
        << QPolygonF(QVector<QPointF>{{0, 0}, {255, 127}}) << 2.0 << QPointF();
    // The segment moves only 0.2 pixels sideways but crosses x = 32. With the margin of 3 it
    // touches columns 28 to 35 over its whole height, so the tiles on both sides must reach
    // equally far up and down.
    QTest::newRow("strip border") << QPolygonF(QVector<QPointF>{{31.9, 60}, {32.1, 10}}) << 3.0 << QPointF();
    QTest::newRow("shifted by the painter")
        << QPolygonF(QVector<QPointF>{{10, 10}, {100, 90}, {140, 20}}) << 3.0 << QPointF(17, -4);
    // -1e12 does not fit an int, so this row fails if coordinates are turned into pixels before
    // they are limited to the device.
    QTest::newRow("far outside, then back")
        << QPolygonF(QVector<QPointF>{{20, 1e9}, {60, 50}, {90, -1e12}}) << 3.0 << QPointF();
    QTest::newRow("single point") << QPolygonF(QVector<QPointF>{{100, 100}}) << 3.0 << QPointF();

    // The fixed seed gives the same curve in every run. Its y values lie between 14 and 134 and
    // its x values end near 279, so it also leaves the 256 x 128 device at the bottom and at the
    // right.
    QRandomGenerator random(7);
    QPolygonF wiggle;
    for (int i = 0; i < 400; ++i)
        wiggle.append(QPointF(i * 0.7, 64 + 50 * std::sin(i * 0.05) + random.bounded(20.0)));
    QTest::newRow("wiggly curve") << wiggle << 4.0 << QPointF(3, 0);
}

void TestCurveLayer::footprintCoversTheSegments()
{
    QFETCH(QPolygonF, points);
    QFETCH(double, margin);
    QFETCH(QPointF, shift);

    CurveLayer::Key key = keyOfDevice(256, 128);
    // The points are in the painter's coordinates and the footprint adds the shift from the key.
    // The check below adds the same shift by hand before it looks for pixels.
    key.shift = shift;
    CurveLayer::Footprint footprint(key);
    footprint.addPolyline(points, margin);
    const QVector<QRect> tiles = footprint.tiles();

    const QRect device(0, 0, 256, 128);
    QRegion covered;
    // QRect::right() is the last column inside a rectangle, so a strict "less than" against the
    // next left edge means that no column belongs to two tiles.
    for (int i = 0; i < tiles.size(); ++i) {
        QVERIFY2(device.contains(tiles.at(i)), qPrintable(QStringLiteral("tile %1 outside").arg(i)));
        if (i > 0)
            QVERIFY(tiles.at(i - 1).right() < tiles.at(i).left());
        covered += tiles.at(i);
    }
    // A polyline of one point has no segment. The count is raised to 1 and the end index limited
    // to 0, so the point is checked as a segment from itself to itself.
    const int segments = std::max(1, int(points.size()) - 1);
    for (int s = 0; s < segments; ++s) {
        const QPointF a = points.at(s) + shift;
        const QPointF b = points.at(std::min(s + 1, int(points.size()) - 1)) + shift;
        // 201 samples lie close together on segments the size of the device. On the row with 1e9
        // and -1e12 they are millions of pixels apart, so there only the vertex at (60, 50) is
        // checked.
        for (int k = 0; k <= 200; ++k) {
            const QPointF p = a + (b - a) * (k / 200.0);
            // The pixels that a pen reaching `margin` around p touches.
            // Points far off the device (a curve reaching -5e9) stay far off
            // once they fit an int.
            const auto pixel = [](double v) { return int(std::clamp(std::floor(v), -1e6, 1e6)); };
            // Both corners belong to the rectangle: a point at (100, 100) with a margin of 3 asks
            // for pixels 97 to 103 each way, 7 x 7 in all. Only the part on the device counts.
            const QRect reach = QRect(QPoint(pixel(p.x() - margin), pixel(p.y() - margin)),
                                      QPoint(pixel(p.x() + margin), pixel(p.y() + margin)))
                & device;
            if (reach.isEmpty() || std::abs(p.y()) > 1e6)
                continue;
            QVERIFY2(covered.intersected(reach) == QRegion(reach),
                     qPrintable(QStringLiteral("pixels near (%1, %2) outside the tiles").arg(p.x()).arg(p.y())));
        }
    }
}

void TestCurveLayer::footprintOfNothingDrawable()
{
    // The three segments miss the device in different ways: a coordinate that is not a number, one
    // wholly to the right of column 255, and one above the top, where even the margin reaches only
    // y = -37. None may yield a tile, not even an empty one.
    CurveLayer::Footprint footprint(keyOfDevice(256, 128));
    footprint.addSegment(QPointF(std::nan(""), 3), QPointF(40, 3), 3);
    footprint.addSegment(QPointF(500, 3), QPointF(900, 3), 3);
    footprint.addSegment(QPointF(10, -50), QPointF(200, -40), 3);
    QVERIFY(footprint.tiles().isEmpty());
}

void TestCurveLayer::keyOnlyForRasterPaintersShiftedByWholePixels()
{
    QImage image(64, 32, QImage::Format_RGB32);
    QPainter painter(&image);
    const std::optional<CurveLayer::Key> plain = CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF());
    QVERIFY(plain);
    QCOMPARE(plain->deviceSize, QSize(64, 32));
    // Moving by whole pixels leaves the antialiasing of a line unchanged, so finished pixels can
    // stand in for drawing. The next translate adds up with this one to 3.5, which puts edges at
    // other fractions of a pixel and must give no key.
    painter.translate(3, -2);
    QVERIFY(CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF()));
    painter.translate(0.5, 0);
    QVERIFY(!CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF()));
    // The transform is reset before each further condition, so that a refusal can only come from
    // the one being tried.
    painter.resetTransform();
    painter.scale(2, 2);
    QVERIFY(!CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF()));
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QVERIFY(!CurveLayer::keyFor(&painter, QwtScaleMap(), QwtScaleMap(), QRectF()));
    painter.end();

    // A QPicture records paint commands instead of holding pixels, so its painter must get no key
    // either.
    QPicture picture;
    QPainter recorder(&picture);
    QVERIFY(!CurveLayer::keyFor(&recorder, QwtScaleMap(), QwtScaleMap(), QRectF()));
}

// Laid down from layers, a canvas looks as Qwt draws it: a step of rounding
// where a curve covers a pixel twice, nothing cut off at a tile's edge.
void TestCurveLayer::layeredCanvasLooksLikeQwtsDrawing()
{
    QWidget window;
    AmplitudePlot drawn(&window, false);
    const QImage direct = drawn.canvas();
    AmplitudePlot layered(&window, true);
    const QImage fromLayers = layered.canvas();
    QVERIFY(!GuiTest::saveScreenshot(&layered.plot, QStringLiteral("curvelayer_layered")).isEmpty());
    // Without this check the comparison below would also pass if both plots had drawn their curves
    // directly.
    for (const CurvePlotCurve *curve : qAsConst(layered.curves))
        QVERIFY(curve->keptLayer() && curve->keptLayer()->tileCount() > 0);
    QCOMPARE(fromLayers.size(), direct.size());
    int pixels = 0;
    const int largest = largestDifference(fromLayers, direct, &pixels);
    qInfo("%d of %d pixels differ, by %d levels at most", pixels, direct.width() * direct.height(), largest);
    QVERIFY2(largest <= 3, qPrintable(QString::number(largest)));
    // Fewer than one pixel in 25 may differ; a canvas of 1000 x 400 would allow up to 15999.
    // Together with the limit of 3 levels, this leaves room for rounding but not for a missing
    // piece of a curve.
    QVERIFY(pixels < direct.width() * direct.height() / 25);
}

// After each change the plot shows exactly what it shows with every layer
// made afresh; unchanged curves keep their layers.
void TestCurveLayer::keptLayersFollowChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("remade");

    // The numbers are positions in curveIds. Curves 2, 4 and 5 are the filter curves on the right
    // axis, which is why a change of the left axis remakes only 0, 1, 3 and 6, while the shared
    // frequency axis and the canvas size concern all seven.
    const QList<int> all{0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("nothing") << QStringLiteral("nothing") << QList<int>();
    QTest::newRow("new samples") << QStringLiteral("samples") << QList<int>{2, 3};
    QTest::newRow("pen") << QStringLiteral("pen") << QList<int>{1};
    QTest::newRow("brush") << QStringLiteral("brush") << QList<int>{5};
    QTest::newRow("hidden and shown") << QStringLiteral("visibility") << QList<int>{4};
    QTest::newRow("left axis range") << QStringLiteral("left axis") << QList<int>{0, 1, 3, 6};
    QTest::newRow("frequency range") << QStringLiteral("frequency axis") << all;
    QTest::newRow("linear frequencies") << QStringLiteral("scale engine") << all;
    QTest::newRow("canvas size") << QStringLiteral("size") << all;
    QTest::newRow("to the other axis") << QStringLiteral("y axis") << QList<int>{0};
}

void TestCurveLayer::keptLayersFollowChanges()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, remade);

    const auto apply = [&change](AmplitudePlot &target) {
        CurvePlot &plot = target.plot;
        const QList<CurvePlotCurve *> &curves = target.curves;
        if (change == QLatin1String("samples")) {
            for (int n : {2, 3}) {
                // Curve 2 keeps its base of -3 and changes only its phase, from 0.8 to 2.0; curve
                // 3 also moves from 92 to 95.
                const Samples s = spectrum(n == 2 ? -3 : 95, 2.0);
                curves.at(n)->setSamples(s.x, s.y);
            }
        } else if (change == QLatin1String("pen")) {
            curves.at(1)->setPen(QPen(Qt::white, 3));
        } else if (change == QLatin1String("brush")) {
            curves.at(5)->setBrush(QColor(200, 20, 20, 90));
        } else if (change == QLatin1String("visibility")) {
            curves.at(4)->setVisible(false);
            // Without this replot no drawing would happen while the curve is hidden, and the case
            // would not test what hiding does to its layer.
            plot.replot();
            curves.at(4)->setVisible(true);
        } else if (change == QLatin1String("left axis")) {
            plot.setAxisScale(QwtPlot::yLeft, 70, 120);
        } else if (change == QLatin1String("frequency axis")) {
            plot.setAxisScale(QwtPlot::xBottom, 100, 10000);
        } else if (change == QLatin1String("scale engine")) {
            plot.setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
            // The range stays as it was, so the layers have to notice the changed transformation
            // alone.
            plot.setAxisScale(QwtPlot::xBottom, 20, 20000);
        } else if (change == QLatin1String("size")) {
            plot.resize(900, 420);
        } else if (change == QLatin1String("y axis")) {
            curves.at(0)->setYAxis(QwtPlot::yRight);
        }
    };

    QWidget window;
    AmplitudePlot kept(&window, true);
    const QImage before = kept.canvas();
    // Serials are compared rather than addresses, because a new layer may be allocated where an
    // old one was.
    QList<quint64> layers;
    for (const CurvePlotCurve *curve : qAsConst(kept.curves))
        layers.append(curve->keptLayer()->serial());
    apply(kept);
    const QImage after = kept.canvas();

    for (int n = 0; n < kept.curves.size(); ++n) {
        const CurveLayer *layer = kept.curves.at(n)->keptLayer();
        // The test is strict both ways: a listed curve that kept its layer would show an old
        // picture, and an unlisted one with a new layer was drawn for nothing.
        const bool same = layer && layer->serial() == layers.at(n);
        QVERIFY2(same != remade.contains(n), qPrintable(QStringLiteral("curve %1").arg(n)));
    }
    // These two changes end in the look the plot began with, so only the others must alter the
    // picture.
    if (change != QLatin1String("nothing") && change != QLatin1String("visibility"))
        QVERIFY(after != before);

    // Has to stay last: redrawnCanvas() replaces every layer, after which the serials say nothing
    // about the change.
    QCOMPARE(after, kept.redrawnCanvas());
}

// Without kept layers curves draw as Qwt does and keep nothing; switching
// the layers off drops them.
void TestCurveLayer::layersOnlyWhereKept()
{
    QWidget window;
    AmplitudePlot plain(&window, false);
    plain.canvas();
    for (const CurvePlotCurve *curve : qAsConst(plain.curves))
        QVERIFY(!curve->keptLayer());

    AmplitudePlot kept(&window, true);
    kept.canvas();
    kept.plot.setCurveLayersKept(false);
    // Equality is exact here, unlike for the layered canvas, since both plots now draw their
    // curves directly.
    QCOMPARE(kept.canvas(), plain.canvas());
    for (const CurvePlotCurve *curve : qAsConst(kept.curves))
        QVERIFY(!curve->keptLayer());
}

// A layer keeps exactly its tiles of what was drawn, and what a drawing puts
// beside its tiles (between two of them here) is gone before the next layer
// is drawn on the same image.
void TestCurveLayer::drawingBeyondTheTilesLeavesNoTrace()
{
    const CurveLayer::Key key = keyOfDevice(256, 128);
    const auto laid = [](const CurveLayer &layer) {
        QImage image(256, 128, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        layer.paint(&painter);
        painter.end();
        return image;
    };

    CurveLayer::Footprint apart(key);
    // The two short segments lie far apart and give one tile each. The count is checked because
    // the loop below reads tiles 0 and 1.
    apart.addSegment(QPointF(10, 20), QPointF(20, 20), 3);
    apart.addSegment(QPointF(200, 100), QPointF(210, 100), 3);
    const QVector<QRect> tiles = apart.tiles();
    QCOMPARE(tiles.size(), 2);
    CurveLayer flooded(key);
    // The fill covers x from -50 to 349 and y from -50 to 249, more than the whole device.
    // Whatever is missing from the layer was therefore left out by the footprint and not by the
    // drawing.
    flooded.draw(QPen(Qt::red), apart, [](QPainter *painter) { painter->fillRect(-50, -50, 400, 300, Qt::red); });
    const QImage floodedImage = laid(flooded);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool inside = tiles.at(0).contains(x, y) || tiles.at(1).contains(x, y);
            QCOMPARE(floodedImage.pixel(x, y), inside ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 0, 0));
        }
    }

    // In the gap between the tiles above, and drawing nothing.
    CurveLayer::Footprint between(key);
    // With the margin this reaches from x = 97 to 133, an area that the flood above painted red
    // but that no tile of the first layer held.
    between.addSegment(QPointF(100, 60), QPointF(130, 60), 3);
    CurveLayer empty(key);
    empty.draw(QPen(Qt::red), between, [](QPainter *) {});
    // Shows that the layer did keep pixels from the gap; with no tiles at all the comparison below
    // would prove nothing.
    QVERIFY(empty.keptPixels() > 0);
    QImage nothing(256, 128, QImage::Format_ARGB32_Premultiplied);
    nothing.fill(Qt::transparent);
    QCOMPARE(laid(empty), nothing);
}

// A layer made on a thread that never drew before has the pixels of the
// GUI thread's, which has drawn many: for every pen the panel's curves use,
// dashed and dotted ones included (their dashes ended at a vertex once lost
// their caps on an image that had not stroked a solid polyline yet),
// filled or not, shifted or not.
void TestCurveLayer::helperThreadsDrawTheGuiThreadsPixels_data()
{
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QPoint>("shift");

    for (const FullCurveId &id : curveIds) {
        const QString name = id.toString();
        QTest::newRow(qPrintable(name)) << curvePen(id) << isFilterCurve(id) << QPoint();
        QTest::newRow(qPrintable(name + QStringLiteral(" shifted"))) << curvePen(id) << isFilterCurve(id)
                                                                    << QPoint(7, 3);
    }
    // 3 widths, 5 styles and filled or not make 30 rows, on top of two for each of the seven
    // curves above.
    for (int width : {1, 2, 3}) {
        for (Qt::PenStyle style : {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine}) {
            const QPen pen(QBrush(QColor(40, 200, 90)), width, style, Qt::SquareCap, Qt::BevelJoin);
            for (bool filled : {false, true})
                QTest::addRow("width %d style %d%s", width, int(style), filled ? " filled" : "")
                    << pen << filled << QPoint();
        }
    }
}

void TestCurveLayer::helperThreadsDrawTheGuiThreadsPixels()
{
    QFETCH(QPen, pen);
    QFETCH(bool, filled);
    QFETCH(QPoint, shift);

    QWidget window;
    AmplitudePlot plot(&window, true);
    // The GUI thread has drawn every layer of the plot by now.
    plot.canvas();
    CurvePlotCurve *curve = plot.curves.at(2);
    curve->setPen(pen);
    curve->setBrush(filled ? QBrush(QColor(200, 120, 40, 40)) : QBrush());
    const Samples s = spectrum(-4, 1.1);
    curve->setSamples(s.x, s.y);

    const QRect canvasRect = plot.plot.canvas()->contentsRect();
    // Serves only to give the painter a device of the canvas's size, from which the key is made;
    // the layers are compared on images of their own.
    QImage device(plot.plot.canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&device);
    painter.translate(shift);
    painter.setRenderHint(QPainter::Antialiasing);
    const QwtScaleMap xMap = plot.plot.canvasMap(curve->xAxis());
    const QwtScaleMap yMap = plot.plot.canvasMap(curve->yAxis());
    const std::optional<CurveLayer::Key> key = CurveLayer::keyFor(&painter, xMap, yMap, canvasRect);
    QVERIFY(key);

    QImage helpers;
    // The lambda works on locals by reference, so the test waits for the thread before it touches
    // the curve or the image again. The curve is used by one thread at a time and needs no lock.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        curve->makeLayer(*key, xMap, yMap, canvasRect);
        helpers = laidAlone(*curve->keptLayer());
    }));
    thread->start();
    QVERIFY(thread->wait(60000));
    // Drops the helper's layer first, so that the second picture cannot come from it.
    curve->dropKeptLayer();
    curve->makeLayer(*key, xMap, yMap, canvasRect);
    const QImage gui = laidAlone(*curve->keptLayer());

    QImage nothing(gui.size(), gui.format());
    nothing.fill(Qt::transparent);
    QVERIFY(gui != nothing);
    int pixels = 0;
    const int largest = largestDifference(helpers, gui, &pixels);
    // == also compares alpha, which largestDifference() leaves out; its two numbers only serve the
    // failure message.
    QVERIFY2(helpers == gui, qPrintable(QStringLiteral("%1 pixels differ, by %2 levels at most").arg(pixels).arg(largest)));
}

SORVANE_GUITEST_MAIN(TestCurveLayer)
#include "tst_curvelayer.moc"
