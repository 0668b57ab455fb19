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

    // Whether the minimum size hint keeps the height that the titles of the
    // vertical axes need at their full length: in less, Qwt wraps a title
    // and cuts its ends. For plots that a layout may squeeze below their
    // size hint. Off by default.
    void setVerticalTitlesKeptWhole(bool on);
    bool verticalTitlesKeptWhole() const { return m_verticalTitlesKeptWhole; }
    // The least plot height at which every vertical axis title shows at
    // its full length, from the fonts, scales and layout in use.
    int heightForVerticalTitles() const;
    QSize minimumSizeHint() const override;

    // A replot after the curves changed and nothing else: while no axis
    // scales itself to the data, the axes stay as they are and only the
    // canvas is drawn again. (QwtPlot::replot measures every axis label
    // anew, which an edit of a few curves would pay once per curve.)
    void replotCurves();

private:
    bool m_curveLayersKept = false;
    bool m_verticalTitlesKeptWhole = false;
};
