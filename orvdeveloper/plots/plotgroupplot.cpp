/*
 * Keeps a fixed set of curves over a logarithmic frequency axis and changes only their samples and
 * visibility. createCurves() has to run first, since it fills both lookups: m_curves, with the one
 * curve that receives a key's data, and m_items, with everything shown or hidden for that key.
 * setCurveData() and setShownCurves() both set visibility, so the later call decides.
 */
#include "plotgroupplot.h"

#include "curvepens.h"
#include "curveplotcurve.h"
#include "finiteplotsamples.h"
#include "frequencyscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

#include <QDebug>

PlotGroupPlot::PlotGroupPlot(const QString &yTitle, bool rightAxis, QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), yTitle)
    , m_rightAxis(rightAxis)
{
    if (m_rightAxis)
        enableAxis(yRight);
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    // Has to follow setAxisScale(), which would otherwise discard this division and let the scale
    // engine work out its own ticks.
    setAxisScaleDiv(xBottom, frequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // An edit changes a few of the shown curves; the others are laid down
    // as they were drawn.
    setCurveLayersKept(true);
}

PlotGroupPlot::~PlotGroupPlot() = default;

void PlotGroupPlot::createCurves(const QList<FullCurveId> &ids)
{
    for (const FullCurveId &id : ids) {
        CurvePlotCurve *curve = addCurve(curvePen(id), curveDisplayName(id));
        m_curves.insert(id, curve);
        if (m_rightAxis && isFilterCurve(id)) {
            curve->setBrush(curveBrush(id));
            curve->setYAxis(yRight);
        }
        // Unlike m_curves, this hash keeps several entries per key, so a key's extra items are
        // switched together with its curve.
        m_items.insert(id, curve);
        const QList<QwtPlotItem *> extras = extraItems(id);
        for (QwtPlotItem *item : extras)
            m_items.insert(id, item);
    }
}

void PlotGroupPlot::setCurveData(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y)
{
    CurvePlotCurve *target = curve(id);
    if (!target) {
        warnNoCurve("setCurveData", id);
        return;
    }
    setSamplesOrHide(target, x, y, x.isEmpty());
    replotCurves();
}

void PlotGroupPlot::setShownCurves(const QSet<FullCurveId> &ids)
{
    const QList<FullCurveId> keys = m_items.uniqueKeys();
    for (const FullCurveId &id : keys) {
        const bool visible = ids.contains(id);
        // Collected over all items of the key, so the hook runs once per key and not at all for a
        // key already in the wanted state.
        bool changed = false;
        const auto range = m_items.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) {
            if ((*it)->isVisible() != visible) {
                (*it)->setVisible(visible);
                changed = true;
            }
        }
        if (changed)
            curveVisibilityChanged(id, visible);
    }
    replotCurves();
}

void PlotGroupPlot::curveVisibilityChanged(const FullCurveId &, bool)
{
}

QList<QwtPlotItem *> PlotGroupPlot::extraItems(const FullCurveId &)
{
    return {};
}

void PlotGroupPlot::setSamplesOrHide(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y,
                                     bool hide)
{
    // A hidden curve keeps its old samples, and setShownCurves() can bring them back.
    if (hide) {
        curve->setVisible(false);
        return;
    }
    // Copies, because makeFinite() edits the vectors in place and the caller's are const.
    QVector<double> finiteX = x;
    QVector<double> finiteY = y;
    FinitePlotSamples::makeFinite(finiteX, finiteY);
    curve->setSamples(finiteX, finiteY);
    curve->setVisible(true);
}

void PlotGroupPlot::warnNoCurve(const char *operation, const FullCurveId &id) const
{
    qWarning().noquote() << metaObject()->className() << operation << "ignores" << id.toString()
                         << ": the plot has no such curve";
}
