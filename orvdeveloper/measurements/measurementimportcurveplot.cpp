/*
 * Sets up a fixed-axis plot with a single curve, created in the constructor and refilled by
 * setCurve() for as long as the plot lives.
 */
#include "measurementimportcurveplot.h"

#include "curvepens.h"
#include "curveplotcurve.h"
#include "finiteplotsamples.h"
#include "frequencyscaledraw.h"
#include "fullcurveid.h"

#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

MeasurementImportCurvePlot::MeasurementImportCurvePlot(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("sensitivity [dB]"))
    , m_curve(addCurve(curvePen(FullCurveId(CurveType::Sum, ChannelKind::Input, 0))))
{
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    // The explicit division replaces the ticks that Qwt would compute for the range set above.
    setAxisScaleDiv(xBottom, frequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    setAxisScale(yLeft, 70, 130);
}

MeasurementImportCurvePlot::~MeasurementImportCurvePlot() = default;

void MeasurementImportCurvePlot::setCurve(const QVector<double> &frequencies, const QVector<double> &levels)
{
    // Copies, because makeFinite() changes both vectors in place.
    QVector<double> x = frequencies;
    QVector<double> y = levels;
    FinitePlotSamples::makeFinite(x, y);
    m_curve->setSamples(x, y);
    replot();
}
