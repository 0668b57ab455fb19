#pragma once

#include "curveplot.h"

#include <QVector>

class CurvePlotCurve;

// The level preview of the text-file import: one curve of levels (dB SPL)
// over frequency on a fixed logarithmic axis from 20 Hz to 20 kHz and a
// fixed level axis from 70 to 130 dB; the axes do not follow the data.
class MeasurementImportCurvePlot : public CurvePlot
{
    Q_OBJECT

public:
    explicit MeasurementImportCurvePlot(QWidget *parent = nullptr);
    ~MeasurementImportCurvePlot() override;

    // Replaces the curve's points (frequencies in Hz, levels in dB SPL; the
    // longer vector is cut to the shorter) and redraws. NaN points are left
    // out, infinite levels drawn beyond the axis.
    void setCurve(const QVector<double> &frequencies, const QVector<double> &levels);

    CurvePlotCurve *curve() const { return m_curve; }

private:
    CurvePlotCurve *m_curve;
};
