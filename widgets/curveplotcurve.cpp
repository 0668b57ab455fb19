#include "curveplotcurve.h"

#include "curvedecimation.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_mapper.h>

#include <QPainter>

namespace {

// How far (pixels) a drawn line may move when straight stretches are joined:
// half a pixel, the error of rounding a point to whole pixels.
constexpr double straightnessTolerance = 0.5;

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

    QwtPointMapper mapper;
    mapper.setFlag(QwtPointMapper::RoundPoints, QwtPainter::roundingAlignment(painter));
    mapper.setBoundingRect(canvasRect);
    QPolygonF polyline = CurveDecimation::joinStraightStretches(
        CurveDecimation::keepColumnExtremes(mapper.toPolygonF(xMap, yMap, data(), from, to)), straightnessTolerance);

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
