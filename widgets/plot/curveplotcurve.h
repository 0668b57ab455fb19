#pragma once

#include <qwt_plot_curve.h>

// A plot curve that leaves the legend while it is hidden and comes back when
// shown, at once rather than at the next legend update.
//
// Lines are drawn through CurveDecimation: of the points that fall into one
// pixel column only those that shape the picture are stroked and filled.
// The samples themselves (what pickers and readers see) stay whole.
class CurvePlotCurve : public QwtPlotCurve
{
public:
    CurvePlotCurve() = default;
    ~CurvePlotCurve() override;

    void setVisible(bool on) override;
    // Empty while the curve is hidden: a hidden curve has no legend entry.
    QList<QwtLegendData> legendData() const override;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;
};
