#include "curveplotcurve.h"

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
