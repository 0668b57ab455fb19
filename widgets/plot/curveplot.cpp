#include "curveplot.h"

#include "curveplotcurve.h"
#include "plotlayout.h"
#include "uistyle.h"

#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QtMath>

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


void CurvePlot::setVerticalTitlesKeptWhole(bool on)
{
    if (on == m_verticalTitlesKeptWhole)
        return;
    m_verticalTitlesKeptWhole = on;
    updateGeometry();
}

int CurvePlot::heightForVerticalTitles() const
{
    // Along a vertical axis the title has the scale's length less its
    // border distances, which the canvas spans: the plot around it adds
    // the room above the canvas for the top labels, the horizontal axes
    // below and above it, the canvas frame and the plot's margins.
    int below = 0;
    for (int axis : {xBottom, xTop}) {
        if (axisEnabled(axis))
            below += axisWidget(axis)->minimumSizeHint().height();
    }
    const QMargins margins = contentsMargins();
    const auto *frame = qobject_cast<const QFrame *>(canvas());
    const int frameWidth = frame ? frame->frameWidth() : 0;
    int needed = 0;
    for (int axis : {yLeft, yRight}) {
        const QwtScaleWidget *scale = axisWidget(axis);
        if (!axisEnabled(axis) || scale->title().isEmpty())
            continue;
        int start = 0;
        int end = 0;
        scale->getBorderDistHint(start, end);
        const int title = qCeil(scale->title().textSize(scale->font()).width());
        needed = qMax(needed, title + start + end + below + 2 * frameWidth + margins.top() + margins.bottom());
    }
    return needed;
}

QSize CurvePlot::minimumSizeHint() const
{
    const QSize hint = QwtPlot::minimumSizeHint();
    if (!m_verticalTitlesKeptWhole)
        return hint;
    return hint.expandedTo(QSize(0, heightForVerticalTitles()));
}
