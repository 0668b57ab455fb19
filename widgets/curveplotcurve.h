#pragma once

#include <qwt_plot_curve.h>

// A plot curve that leaves the legend while it is hidden and comes back when
// shown, at once rather than at the next legend update.
class CurvePlotCurve : public QwtPlotCurve
{
public:
    CurvePlotCurve() = default;
    ~CurvePlotCurve() override;

    void setVisible(bool on) override;
    // Empty while the curve is hidden: a hidden curve has no legend entry.
    QList<QwtLegendData> legendData() const override;
};
