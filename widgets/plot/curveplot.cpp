#include "curveplot.h"

#include "curveplotcurve.h"
#include "plotlayout.h"
#include "uistyle.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_widget.h>

#include <QPen>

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

