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

    // A replot after the curves changed and nothing else: while no axis
    // scales itself to the data, the axes stay as they are and only the
    // canvas is drawn again. (QwtPlot::replot measures every axis label
    // anew, which an edit of a few curves would pay once per curve.)
    void replotCurves();

private:
    bool m_curveLayersKept = false;
};
