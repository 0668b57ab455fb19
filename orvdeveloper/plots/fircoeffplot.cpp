/*
 * Sets up a linear time axis and an adjustable amplitude axis, and pairs each FIR key with a
 * window curve. extraItems creates that curve and records it in m_windowCurves, where
 * setWindowCurve later finds it by key.
 */
#include "fircoeffplot.h"

#include "axisadjuster.h"
#include "curvepens.h"
#include "curveplotcurve.h"
#include "curveplotpicker.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>

FirCoeffPlot::FirCoeffPlot(QWidget *parent)
    : PlotGroupPlot(tr("amplitude"), false, parent)
    , m_rangeAdjuster(new AxisAdjuster(yLeft, -2, 2, 0.01, this))
{
    // The entered limits act on this plot only and are not stored.
    connect(m_rangeAdjuster, &AxisAdjuster::limitsChanged, this, [this](double lo, double hi) {
        setAxisScale(yLeft, lo, hi);
        replot();
    });
    setAxisScale(yLeft, -1.1, 1.1);
    new CurvePlotPicker(canvas(), QStringLiteral(" ms"), 1, QString(), 2);

    // Ticks on a decimal base, as the axis shows milliseconds.
    setAxisScaleEngine(xBottom, new QwtLinearScaleEngine(10));
    setAxisAutoScale(xBottom, true);
    setAxisTitle(xBottom, tr("time [ms]"));
    setAxisScaleDraw(xBottom, new QwtScaleDraw);
}

FirCoeffPlot::~FirCoeffPlot() = default;

QList<QwtPlotItem *> FirCoeffPlot::extraItems(const FullCurveId &id)
{
    if (id.curveType != CurveType::Fir)
        return {};
    CurvePlotCurve *window = addCurve(thinCurvePen(id));
    // Without this entry setWindowCurve would only warn and drop the data.
    m_windowCurves.insert(id, window);
    return {window};
}

void FirCoeffPlot::setWindowCurve(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y)
{
    QwtPlotCurve *window = windowCurve(id);
    if (!window) {
        warnNoCurve("setWindowCurve", id);
        return;
    }
    setSamplesOrHide(window, x, y, y.isEmpty());
    replotCurves();
}
