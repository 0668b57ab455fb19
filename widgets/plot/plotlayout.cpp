/*
 * Forwards the layout settings to the plot's own QwtPlotLayout, so callers work with a QwtPlot
 * pointer alone.
 */
#include "plotlayout.h"

#include <qwt_plot.h>
#include <qwt_plot_layout.h>

void setCanvasAlignedToScales(QwtPlot *plot, bool aligned)
{
    plot->plotLayout()->setAlignCanvasToScales(aligned);
}

void setCanvasMargin(QwtPlot *plot, int margin)
{
    // An axis of -1 sets the margin on all axes.
    plot->plotLayout()->setCanvasMargin(margin, -1);
}

bool isCanvasAlignedToScales(const QwtPlot *plot)
{
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        if (!plot->plotLayout()->alignCanvasToScale(axis))
            return false;
    }
    return true;
}
