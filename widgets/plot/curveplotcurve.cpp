#include "curveplotcurve.h"

#include "curvedecimation.h"
#include "curvelayer.h"
#include "curveplot.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

namespace {

// How far (pixels) a drawn line may move when straight stretches are joined:
// half a pixel, the error of rounding a point to whole pixels.
constexpr double straightnessTolerance = 0.5;

// Pixel positions of an x vector on one scale map. The curves of a plot
// (spectra of one simulation) share one frequency vector, and a logarithmic
// axis costs a logarithm per point: the positions are kept until the vector,
// the map (canvas size, scale, transformation) or the rounding changes.
// Holding the vector keeps its buffer alive, so an equal data pointer means
// equal values (a write to a shared QVector detaches it first).
struct MappedPositions
{
    QVector<double> source;
    double p1 = 0, p2 = 0, s1 = 0, s2 = 0;
    size_t transformation = 0;
    bool round = false;
    QVector<double> positions;
    QVector<int> runStarts;  // CurveDecimation::columnRunStarts of the positions
    bool sorted = false;     // source rises (never falls)
};

size_t transformationType(const QwtScaleMap &map)
{
    const QwtTransform *t = map.transformation();
    return t ? typeid(*t).hash_code() : 0;
}

double mapped(const QwtScaleMap &map, double value, bool round)
{
    double p;
    CurveDecimation::mapToPixels(map, &value, 1, round, &p);
    return p;
}

const MappedPositions &mappedPositions(const QVector<double> &x, const QwtScaleMap &map, bool round)
{
    // A few entries: the plots of a window differ in vector or map.
    constexpr int kept = 8;
    thread_local MappedPositions cache[kept];
    thread_local int next = 0;
    const int n = x.size();
    const size_t type = transformationType(map);
    for (const MappedPositions &entry : cache) {
        // Two positions computed afresh guard against a transformation
        // whose parameters differ under one type.
        if (entry.source.constData() == x.constData() && entry.source.size() == n && entry.p1 == map.p1()
            && entry.p2 == map.p2() && entry.s1 == map.s1() && entry.s2 == map.s2() && entry.transformation == type
            && entry.round == round && n > 0 && entry.positions.first() == mapped(map, x.first(), round)
            && entry.positions.last() == mapped(map, x.last(), round))
            return entry;
    }
    MappedPositions &entry = cache[next];
    next = (next + 1) % kept;
    entry.source = x;
    entry.p1 = map.p1();
    entry.p2 = map.p2();
    entry.s1 = map.s1();
    entry.s2 = map.s2();
    entry.transformation = type;
    entry.round = round;
    entry.positions.resize(n);
    const double *in = x.constData();
    double *out = entry.positions.data();
    CurveDecimation::mapToPixels(map, in, n, round, out);
    entry.sorted = std::is_sorted(in, in + n);
    entry.runStarts = CurveDecimation::columnRunStarts(out, n);
    return entry;
}

// The samples [from, to] in pixels, reduced to the extremes of each pixel
// column (CurveDecimation::keepColumnExtremes). Of samples with rising x
// (spectra, responses) only those from the last one before the canvas to the
// first one after it are mapped: the others lie outside, and the lines and
// the filling inside the canvas run through these alone.
QPolygonF reducedPolyline(const QwtSeriesData<QPointF> *series, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                          const QRectF &canvasRect, int from, int to, bool round)
{
    const auto *arrays = dynamic_cast<const QwtPointArrayData *>(series);
    if (!arrays || to >= int(arrays->size())) {
        QwtPointMapper mapper;
        mapper.setFlag(QwtPointMapper::RoundPoints, round);
        mapper.setBoundingRect(canvasRect);
        return CurveDecimation::keepColumnExtremes(mapper.toPolygonF(xMap, yMap, series, from, to));
    }
    const MappedPositions &columns = mappedPositions(arrays->xData(), xMap, round);
    const double *x = arrays->xData().constData();
    const double *y = arrays->yData().constData();
    if (columns.sorted || std::is_sorted(x + from, x + to + 1)) {
        const double left = xMap.invTransform(canvasRect.left());
        const double right = xMap.invTransform(canvasRect.right());
        const double low = std::min(left, right);
        const double high = std::max(left, right);
        // NaN bounds (a scale that cannot invert the edge) keep every sample.
        if (!std::isnan(low) && !std::isnan(high)) {
            const int first = int(std::lower_bound(x + from, x + to + 1, low) - x);
            const int last = int(std::upper_bound(x + from, x + to + 1, high) - x);
            from = std::max(from, first - 1);
            to = std::min(to, last);
        }
    }
    if (to < from)
        return {};
    // Reused from paint to paint: a replot maps many curves.
    thread_local std::vector<double> heights;
    heights.resize(size_t(to - from + 1));
    CurveDecimation::mapToPixels(yMap, y + from, to - from + 1, round, heights.data());
    return CurveDecimation::keepColumnExtremes(columns.positions.constData(), heights.data(), from, to,
                                               columns.runStarts);
}

// How far (pixels) beyond its segments a line drawn with the pen may reach:
// half its width, along the diagonal of a square cap or as far as a miter
// goes, and the antialiased edge and the rounding of the bounds besides.
double penReach(const QPen &pen)
{
    const double width = pen.widthF() > 0 ? pen.widthF() : 1.0;
    const double join = pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, pen.miterLimit()) : 1.0;
    return std::ceil(0.5 * width * join * M_SQRT2) + 2.0;
}

} // namespace

CurvePlotCurve::CurvePlotCurve() = default;

CurvePlotCurve::~CurvePlotCurve() = default;

void CurvePlotCurve::itemChanged()
{
    m_layer.reset();
    QwtPlotCurve::itemChanged();
}

bool CurvePlotCurve::drawsThroughLayer() const
{
    const auto *owner = dynamic_cast<const CurvePlot *>(plot());
    return owner && owner->curveLayersKept() && style() == Lines && !testCurveAttribute(Fitted)
        && !(symbol() && symbol()->style() != QwtSymbol::NoSymbol);
}

bool CurvePlotCurve::needsLayer(const CurveLayer::Key &key) const
{
    return !m_layer || m_layer->key() != key;
}

void CurvePlotCurve::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                          const QRectF &canvasRect) const
{
    const std::optional<CurveLayer::Key> key =
        drawsThroughLayer() ? CurveLayer::keyFor(painter, xMap, yMap, canvasRect) : std::nullopt;
    if (!key) {
        QwtPlotCurve::draw(painter, xMap, yMap, canvasRect);
        return;
    }
    if (needsLayer(*key))
        makeLayer(*key, xMap, yMap, canvasRect);
    m_layer->paint(painter);
}

void CurvePlotCurve::makeLayer(const CurveLayer::Key &key, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect) const
{
    // The drawing reads the painter's state (shift, hints, the pen Qwt
    // sets), never its device: a painter on a pixel carries it. Made from the
    // key alone, a layer does not depend on the painter that asked for it.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter state(&pixel);
    state.setWorldTransform(QTransform::fromTranslate(key.shift.x(), key.shift.y()));
    state.setRenderHints(QPainter::RenderHints(key.renderHints));
    state.setOpacity(key.opacity);
    m_layer = std::make_unique<CurveLayer>(key);
    m_drawingLayer = m_layer.get();
    QwtPlotCurve::draw(&state, xMap, yMap, canvasRect);
    m_drawingLayer = nullptr;
}

void CurvePlotCurve::setVisible(bool on)
{
    if (on == isVisible())
        return;
    QwtPlotCurve::setVisible(on);
    legendChanged();
}

QList<QwtLegendData> CurvePlotCurve::legendData() const
{
    if (!isVisible())
        return {};
    return QwtPlotCurve::legendData();
}

// Qwt's own drawing of unfitted lines (fill first, then the clipped
// polyline), on the reduced polyline.
void CurvePlotCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect, int from, int to) const
{
    if (from > to)
        return;
    if (testCurveAttribute(Fitted)) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    const QPolygonF polyline = CurveDecimation::joinStraightStretches(
        reducedPolyline(data(), xMap, yMap, canvasRect, from, to, QwtPainter::roundingAlignment(painter)),
        straightnessTolerance);
    const QBrush &fill = brush();
    const bool filled = fill.style() != Qt::NoBrush && fill.color().alpha() > 0;

    const auto paintLines = [&](QPainter *target) {
        if (filled) {
            // fillCurve closes and clips its argument.
            QPolygonF area = polyline;
            fillCurve(target, xMap, yMap, canvasRect, area);
        }
        if (target->pen().style() == Qt::NoPen)
            return;
        QPolygonF line = polyline;
        if (testPaintAttribute(ClipPolygons)) {
            const qreal penWidth = qMax(qreal(1.0), target->pen().widthF());
            line = QwtClipper::clipPolygonF(canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth), line,
                                            false);
        }
        QwtPainter::drawPolyline(target, line);
    };
    if (!m_drawingLayer) {
        paintLines(painter);
        return;
    }

    CurveLayer::Footprint footprint(m_drawingLayer->key());
    const double reach = penReach(painter->pen());
    footprint.addPolyline(polyline, reach);
    if (filled && polyline.size() > 1) {
        // The filling runs from the last point down to the baseline, along
        // it and up to the first point.
        QPolygonF ends;
        ends << polyline.first() << polyline.last();
        closePolyline(painter, xMap, yMap, ends);
        if (ends.size() == 4)
            footprint.addPolyline(QPolygonF() << ends.at(1) << ends.at(2) << ends.at(3) << ends.at(0), reach);
    }
    m_drawingLayer->draw(painter->pen(), footprint, paintLines);
}
