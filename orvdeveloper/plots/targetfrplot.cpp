/*
 * Draws the magnitudes of up to six complex responses in dB over a fixed logarithmic frequency
 * grid. The constructor builds the grid in Hz for drawing and in rad/s for evaluating targets,
 * with equal indices in both. setCurveFromFilter() evaluates a target on that grid and hands over
 * to setCurveFromResponses(), which converts and stores the samples.
 */
#include "targetfrplot.h"

#include "crossovertarget.h"
#include "curvepens.h"
#include "curveplotcurve.h"
#include "finiteplotsamples.h"
#include "frequencyscaledraw.h"
#include "fullcurveid.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

#include <QDebug>

#include <cmath>

TargetFrPlot::TargetFrPlot(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("gain [dB]"))
    , m_frequencies(gridSize)
{
    m_angularFrequencies.reserve(gridSize);
    for (int i = 0; i < gridSize; ++i) {
        // Each step multiplies the frequency by exp(1 / 72.5), about 1.014, so the points are
        // evenly spaced on the logarithmic axis, roughly 50 to the octave. For example, i = 145
        // gives 20 exp(2), about 148 Hz.
        m_frequencies[i] = 20.0 * std::exp(i / 72.5);
        m_angularFrequencies.push_back(2.0 * M_PI * m_frequencies.at(i));
    }

    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(yLeft, -30, 10);
    setAxisScale(xBottom, 20, 20000);
    setAxisScaleDiv(xBottom, frequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);

    for (int n = 0; n < curveCount; ++n)
        m_curves.append(addCurve(curvePen(FullCurveId(CurveType::Net, ChannelKind::Output, n))));
}

TargetFrPlot::~TargetFrPlot() = default;

CurvePlotCurve *TargetFrPlot::curve(int n) const
{
    return n >= 0 && n < m_curves.size() ? m_curves.at(n) : nullptr;
}

bool TargetFrPlot::checkIndex(const char *operation, int n) const
{
    if (curve(n))
        return true;
    qWarning() << "TargetFrPlot" << operation << "ignores output" << n << ": the plot has curves 0 to"
               << curveCount - 1;
    return false;
}

void TargetFrPlot::setCurveFromFilter(int n, const ZevAlgo::CrossoverTarget *target)
{
    if (!checkIndex("setCurveFromFilter", n))
        return;
    if (!target) {
        qWarning() << "TargetFrPlot setCurveFromFilter ignores output" << n << "without a target";
        return;
    }
    setCurveFromResponses(n, target->responses(m_angularFrequencies));
    replot();
}

void TargetFrPlot::setCurveFromResponses(int n, const std::vector<std::complex<double>> &h)
{
    if (!checkIndex("setCurveFromResponses", n))
        return;
    if (h.size() != m_angularFrequencies.size()) {
        qWarning() << "TargetFrPlot setCurveFromResponses ignores output" << n << "with" << h.size()
                   << "responses for" << gridSize << "frequencies";
        return;
    }
    // A copy, because makeFinite() may change x along with y, and the grid has to stay whole for
    // the other curves.
    QVector<double> x = m_frequencies;
    QVector<double> y(gridSize);
    // A magnitude of 0.1 gives -20 dB. A magnitude of 0 gives minus infinity, which makeFinite()
    // has to deal with before the samples reach Qwt.
    for (int i = 0; i < gridSize; ++i)
        y[i] = 20.0 * std::log10(std::abs(h[size_t(i)]));
    FinitePlotSamples::makeFinite(x, y);
    m_curves.at(n)->setSamples(x, y);
}

void TargetFrPlot::refreshCurves()
{
    // The cast gives null for any other kind of canvas; that has no backing store to drop here, so
    // it is replotted even while hidden.
    auto *plotCanvas = qobject_cast<QwtPlotCanvas *>(canvas());
    // The axes are fixed: only the canvas draws again.
    if (isVisible() || !plotCanvas)
        replotCurves();
    else
        plotCanvas->invalidateBackingStore();
}

void TargetFrPlot::setCurveVisible(bool visible, int n)
{
    if (!checkIndex("setCurveVisible", n))
        return;
    m_curves.at(n)->setVisible(visible);
    replot();
}
