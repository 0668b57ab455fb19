#pragma once

#include "plotgroupplot.h"

#include <QHash>

class AxisAdjuster;
class QwtPlotCurve;

// The FIR section of the curve panel: the taps of each output's FIR filter
// over time in ms (through setCurveData), each with its window beside it as
// a thin curve that is shown and hidden with the taps.
class FirCoeffPlot : public PlotGroupPlot
{
    Q_OBJECT

public:
    explicit FirCoeffPlot(QWidget *parent = nullptr);
    ~FirCoeffPlot() override;

    // x in ms. An empty y hides the key's window; other data is set on it
    // and shows it. Replots. Ignored (with a warning) for a key without a
    // window curve, which only FIR keys have.
    void setWindowCurve(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y);

    // The FIR key's window curve; null for other keys.
    QwtPlotCurve *windowCurve(const FullCurveId &id) const { return m_windowCurves.value(id); }
    AxisAdjuster *rangeAdjuster() const { return m_rangeAdjuster; }

protected:
    // For a FIR key: its window curve, drawn with thinCurvePen, untitled.
    QList<QwtPlotItem *> extraItems(const FullCurveId &id) override;

private:
    AxisAdjuster *m_rangeAdjuster;
    QHash<FullCurveId, QwtPlotCurve *> m_windowCurves;
};
