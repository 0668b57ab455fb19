#include "curveplotcurve.h"

#include "curvedecimation.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// How far (pixels) a drawn line may move when straight stretches are joined:
// half a pixel, the error of rounding a point to whole pixels.
constexpr double straightnessTolerance = 0.5;

// The samples [from, to] in pixels. Of samples with rising x (spectra,
// responses) only those from the last one before the canvas to the first one
// after it are mapped: the others lie outside, and the lines and the filling
// inside the canvas run through these alone.
QPolygonF mappedPolyline(const QwtSeriesData<QPointF> *series, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                         const QRectF &canvasRect, int from, int to, bool round)
{
    const auto *arrays = dynamic_cast<const QwtPointArrayData *>(series);
    if (!arrays || to >= int(arrays->size())) {
        QwtPointMapper mapper;
        mapper.setFlag(QwtPointMapper::RoundPoints, round);
        mapper.setBoundingRect(canvasRect);
        return mapper.toPolygonF(xMap, yMap, series, from, to);
    }
    const double *x = arrays->xData().constData();
    const double *y = arrays->yData().constData();
    if (std::is_sorted(x + from, x + to + 1)) {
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
    QPolygonF points(to - from + 1);
    QPointF *out = points.data();
    for (int i = from; i <= to; ++i) {
        double px = xMap.transform(x[i]);
        double py = yMap.transform(y[i]);
        if (round) {
            px = std::round(px);
            py = std::round(py);
        }
        *out++ = QPointF(px, py);
    }
    return points;
}

} // namespace

CurvePlotCurve::~CurvePlotCurve() = default;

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

    QPolygonF polyline = CurveDecimation::joinStraightStretches(
        CurveDecimation::keepColumnExtremes(
            mappedPolyline(data(), xMap, yMap, canvasRect, from, to, QwtPainter::roundingAlignment(painter))),
        straightnessTolerance);

    const QBrush &fill = brush();
    if (fill.style() != Qt::NoBrush && fill.color().alpha() > 0) {
        // fillCurve closes and clips its argument.
        QPolygonF filled = polyline;
        fillCurve(painter, xMap, yMap, canvasRect, filled);
    }
    if (painter->pen().style() == Qt::NoPen)
        return;
    if (testPaintAttribute(ClipPolygons)) {
        const qreal penWidth = qMax(qreal(1.0), painter->pen().widthF());
        polyline = QwtClipper::clipPolygonF(canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth), polyline,
                                            false);
    }
    QwtPainter::drawPolyline(painter, polyline);
}
