#pragma once

#include "plotgroupplot.h"

#include <QHash>
#include <QPair>
#include <QVector>

class PhasePlotControl;

// The phase section of the curve panel, -180° to 180°. The phase of a whole
// chain is dominated by its delay, so total curves (Net and Sum) are drawn
// rotated by a time offset: as if the signal arrived that much earlier. The
// offset is typed on the panel PhasePlotControl, or follows the smallest
// latency (FIR target delay) of the outputs whose totals are shown. Other
// curves are drawn as delivered.
class PhasePlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit PhasePlot(QWidget *parent = nullptr);
    ~PhasePlot() override;

    // Frequencies in Hz, phase in degrees; kept unrotated and drawn with the
    // current offset. Empty frequencies drop the key's data and hide it.
    void setCurveData(const FullCurveId &id, const QVector<double> &frequencies,
                      const QVector<double> &phase) override;

    // The number of outputs of the current input: an input's total stands
    // for outputs 0 to n - 1. Recomputes the automatic offset.
    void setOutputCount(int n);
    // The latency of an output in ms; recomputes the automatic offset.
    void setLatency(int output, double latencyMs);
    // Redraws every stored curve rotated by the offset (ms).
    void onPhaseOffsetChanged(double offsetMs);
    // In automatic mode: the offset becomes the smallest latency of the
    // outputs whose totals are stored; unchanged when there is none.
    void updateAutoPhase();

    double timeOffset() const { return m_timeOffset; }
    PhasePlotControl *control() const { return m_control; }
    bool hasStoredCurve(const FullCurveId &id) const { return m_storedCurves.contains(id); }

    // phase'[i] = fmod(0.36 f[i] t + phase[i] + 180, 360) - 180: the phase
    // of a delay of t ms at f Hz (360 f t / 1000 degrees) added and wrapped
    // into [-180, 180) for phases from -180 to 180 and t >= 0.
    static QVector<double> rotatedPhase(const QVector<double> &frequencies, const QVector<double> &phase,
                                        double offsetMs);

protected:
    // A key that became hidden drops its stored data; the plot group sends
    // it again when it is shown.
    void curveVisibilityChanged(const FullCurveId &id, bool visible) override;

private:
    void redrawCurve(const FullCurveId &id);

    int m_outputCount = 0;
    QHash<int, double> m_latencies;
    double m_timeOffset = 0.0;
    QHash<FullCurveId, QPair<QVector<double>, QVector<double>>> m_storedCurves;
    PhasePlotControl *m_control;
};
