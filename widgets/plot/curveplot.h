#pragma once

#include <qwt_plot.h>

class CurvePlotCurve;
class QPen;
class QString;

// Base of every curve plot: a Qwt plot with the style's background grid,
// titled x and y axes, the canvas aligned to the scales and a factory for
// curves. Scale engines, scales, scale draws and pickers are the business of
// the subclass (frequencyScaleDiv and FrequencyScaleDraw give the audio
// frequency axis).
class CurvePlot : public QwtPlot
{
    Q_OBJECT

public:
    CurvePlot(QWidget *parent, const QString &xTitle, const QString &yTitle);

    // A new curve attached to and owned by this plot, drawn antialiased with
    // `pen`, shown. An empty title leaves the curve untitled.
    CurvePlotCurve *addCurve(const QPen &pen, const QString &title = QString());

    // Whether the plot's curves keep what they drew between replots and lay
    // it down again while they and the maps stay the same (CurveLayer): a
    // replot then draws only the curves that changed. Off by default;
    // switching off drops the kept layers; switching replots.
    void setCurveLayersKept(bool on);
    bool curveLayersKept() const { return m_curveLayersKept; }
    // Whether a replot that needs several new layers draws them side by side
    // on the GUI thread and helper threads (PlotWorkers); the pixels are
    // the same either way. On by default; only matters while layers are
    // kept.
    void setLayersDrawnInParallel(bool on) { m_layersDrawnInParallel = on; }
    bool layersDrawnInParallel() const { return m_layersDrawnInParallel; }

    // A replot after the curves changed and nothing else: while no axis
    // scales itself to the data, the axes stay as they are and only the
    // canvas is drawn again. (QwtPlot::replot measures every axis label
    // anew, which an edit of a few curves would pay once per curve.)
    void replotCurves();

protected:
    void drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const override;

private:
    // Makes the layers the visible curves lack for this painter before Qwt
    // draws the items, side by side.
    void makeMissingLayers(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const;

    bool m_curveLayersKept = false;
    bool m_layersDrawnInParallel = true;
};
