#include "curveplot.h"

#include "curvelayer.h"
#include "curveplotcurve.h"
#include "plotworkers.h"
#include "plotlayout.h"
#include "uistyle.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_widget.h>

#include <QPainter>
#include <QPen>

#include <vector>

namespace {

// Qwt's drawItems sets this obsolete hint beside Antialiasing for each item;
// Qt keeps it in the painter's hints, which a layer's key holds.
constexpr auto qwtHighQualityHint = QPainter::RenderHint(0x08);

} // namespace

CurvePlot::CurvePlot(QWidget *parent, const QString &xTitle, const QString &yTitle)
    : QwtPlot(parent)
{
    const UiStyle &style = UiStyle::instance();

    // The grid takes the pen the style holds now; a later start-up step
    // changes the record, not grids that already exist.
    auto *grid = new QwtPlotGrid;
    grid->setPen(style.gridPen);
    grid->attach(this);

    setCanvasAlignedToScales(this, true);
    setAxisTitle(xBottom, xTitle);
    setAxisTitle(yLeft, yTitle);
    axisWidget(xBottom)->setMargin(1);
    axisWidget(yLeft)->setMargin(1);
    canvas()->setCursor(Qt::ArrowCursor);
}

CurvePlotCurve *CurvePlot::addCurve(const QPen &pen, const QString &title)
{
    auto *curve = new CurvePlotCurve;
    curve->attach(this);
    curve->setPen(pen);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine);
    if (!title.isEmpty())
        curve->setTitle(title);
    curve->show();
    return curve;
}

void CurvePlot::replotCurves()
{
    for (int axis = 0; axis < axisCnt; ++axis) {
        if (axisEnabled(axis) && axisAutoScale(axis)) {
            replot();
            return;
        }
    }
    // What QwtPlot::replot does after updating the axes.
    QMetaObject::invokeMethod(canvas(), "replot", Qt::DirectConnection);
}

void CurvePlot::setCurveLayersKept(bool on)
{
    if (on == m_curveLayersKept)
        return;
    m_curveLayersKept = on;
    if (!on) {
        const QwtPlotItemList curves = itemList(QwtPlotItem::Rtti_PlotCurve);
        for (QwtPlotItem *item : curves) {
            if (auto *curve = dynamic_cast<CurvePlotCurve *>(item))
                curve->dropKeptLayer();
        }
    }
    replot();
}


void CurvePlot::drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const
{
    if (m_curveLayersKept && m_layersDrawnInParallel && PlotWorkers::helperCount() > 0)
        makeMissingLayers(painter, canvasRect, maps);
    QwtPlot::drawItems(painter, canvasRect, maps);
}

void CurvePlot::makeMissingLayers(QPainter *painter, const QRectF &canvasRect,
                                  const QwtScaleMap maps[axisCnt]) const
{
    struct Missing
    {
        const CurvePlotCurve *curve;
        CurveLayer::Key key;
    };
    std::vector<Missing> missing;
    const QwtPlotItemList curves = itemList(QwtPlotItem::Rtti_PlotCurve);
    for (QwtPlotItem *item : curves) {
        const auto *curve = dynamic_cast<const CurvePlotCurve *>(item);
        if (!curve || !curve->isVisible() || !curve->drawsThroughLayer())
            continue;
        // The painter as QwtPlot::drawItems hands it to the curve.
        const bool antialiased = curve->testRenderHint(QwtPlotItem::RenderAntialiased);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->setRenderHint(qwtHighQualityHint, antialiased);
        const std::optional<CurveLayer::Key> key =
            CurveLayer::keyFor(painter, maps[curve->xAxis()], maps[curve->yAxis()], canvasRect);
        painter->restore();
        if (key && curve->needsLayer(*key))
            missing.push_back({curve, *key});
    }
    // One layer is drawn in place, as Qwt draws the items.
    if (missing.size() < 2)
        return;
    PlotWorkers::run(int(missing.size()), [&](int i) {
        const Missing &layer = missing[size_t(i)];
        layer.curve->makeLayer(layer.key, maps[layer.curve->xAxis()], maps[layer.curve->yAxis()], canvasRect);
    });
}
