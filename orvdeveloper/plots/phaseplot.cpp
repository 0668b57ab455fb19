/*
 * Keeps the samples of delivered curves unrotated and derives the drawn ones from them, so that a
 * new offset needs no new data. An automatic offset is not applied here directly: it is set on the
 * control, whose change signal leads back to onPhaseOffsetChanged(), the same path a typed offset
 * takes. That method then redraws the stored curves.
 */
#include "phaseplot.h"

#include "curveplotcurve.h"
#include "curveplotpicker.h"
#include "finiteplotsamples.h"
#include "frequencyscaledraw.h"
#include "phaseplotcontrol.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

PhasePlot::PhasePlot(QWidget *parent)
    : PlotGroupPlot(tr("phase [\u00B0]"), false, parent)
    , m_control(new PhasePlotControl(canvas()))
{
    setAxisScale(yLeft, -180, 180);
    setAxisScaleDiv(yLeft, phaseScaleDiv());
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral("\u00B0"), 0);

    connect(m_control, &PhasePlotControl::phaseOffsetChanged, this, &PhasePlot::onPhaseOffsetChanged);
    connect(m_control, &PhasePlotControl::autoPhaseChanged, this, &PhasePlot::updateAutoPhase);
}

PhasePlot::~PhasePlot() = default;

void PhasePlot::setCurveData(const FullCurveId &id, const QVector<double> &frequencies,
                             const QVector<double> &phase)
{
    // Checked before anything is stored, so a key without a curve never enters m_storedCurves.
    if (!curve(id)) {
        warnNoCurve("setCurveData", id);
        return;
    }
    if (frequencies.isEmpty()) {
        m_storedCurves.remove(id);
    } else {
        QVector<double> f = frequencies;
        QVector<double> p = phase;
        FinitePlotSamples::makeFinite(f, p);
        m_storedCurves.insert(id, {f, p});
    }
    // After a removal above, redrawCurve() finds no entry and hides the curve.
    redrawCurve(id);
    replotCurves();
}

void PhasePlot::curveVisibilityChanged(const FullCurveId &id, bool visible)
{
    if (!visible)
        m_storedCurves.remove(id);
}

void PhasePlot::setOutputCount(int n)
{
    m_outputCount = n;
    updateAutoPhase();
}

void PhasePlot::setLatency(int output, double latencyMs)
{
    m_latencies.insert(output, latencyMs);
    updateAutoPhase();
}

void PhasePlot::onPhaseOffsetChanged(double offsetMs)
{
    m_timeOffset = offsetMs;
    for (auto it = m_storedCurves.cbegin(); it != m_storedCurves.cend(); ++it)
        redrawCurve(it.key());
    replotCurves();
}

// The result goes through the control, so an offset equal to the one in the box causes no signal
// and no redraw.
void PhasePlot::updateAutoPhase()
{
    if (!m_control->isAutoPhase())
        return;
    // An input's total stands for its outputs 0 to count - 1. Every stored
    // total counts, whatever order the hash lists them in.
    QSet<int> outputs;
    for (auto it = m_storedCurves.cbegin(); it != m_storedCurves.cend(); ++it) {
        const FullCurveId &id = it.key();
        if (!isTotalCurve(id))
            continue;
        if (id.channelKind == ChannelKind::Output) {
            outputs.insert(id.channelIndex);
        } else {
            for (int output = 0; output < m_outputCount; ++output)
                outputs.insert(output);
        }
    }
    std::optional<double> smallest;
    for (int output : qAsConst(outputs)) {
        // An output without a reported latency counts as 0 ms. With latencies 5 and 3.2 and a
        // third output unreported, the offset becomes 0, not 3.2.
        const double latency = m_latencies.value(output, 0.0);
        if (!smallest || latency < *smallest)
            smallest = latency;
    }
    if (smallest)
        m_control->setPhaseOffset(*smallest);
}

QVector<double> PhasePlot::rotatedPhase(const QVector<double> &frequencies, const QVector<double> &phase,
                                        double offsetMs)
{
    const int n = std::min(frequencies.size(), phase.size());
    QVector<double> rotated(n);
    const double *f = frequencies.constData();
    const double *p = phase.constData();
    double *out = rotated.data();
    // Example: 1000 Hz, 0.5 ms and 90° give 180 + 90 + 180 = 450, which wraps to 90 and ends as
    // -90°, the same angle as 90° + 180°.
    for (int i = 0; i < n; ++i)
        out[i] = std::fmod(0.36 * f[i] * offsetMs + p[i] + 180.0, 360.0) - 180.0;
    return rotated;
}

void PhasePlot::redrawCurve(const FullCurveId &id)
{
    CurvePlotCurve *plotCurve = curve(id);
    if (!plotCurve)
        return;
    const auto stored = m_storedCurves.constFind(id);
    // No entry means that the data was empty or was dropped when the key became hidden.
    if (stored == m_storedCurves.cend()) {
        plotCurve->setVisible(false);
        return;
    }
    const QVector<double> &f = stored->first;
    const QVector<double> &phase = stored->second;
    // No offset draws the curve exactly as delivered: the wrap would move
    // 180° to -180° and round the others.
    if (isTotalCurve(id) && m_timeOffset != 0.0)
        plotCurve->setSamples(f, rotatedPhase(f, phase, m_timeOffset));
    else
        plotCurve->setSamples(f, phase);
    plotCurve->setVisible(true);
}
