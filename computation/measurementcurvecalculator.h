#ifndef MEASUREMENTCURVECALCULATOR_H
#define MEASUREMENTCURVECALCULATOR_H

#include "curvecalculatorbase.h"

class AbstractMeasurementCurves;

// The measured speaker curve of an output ({Measurement, Output, n}): the
// measurement its "measurement-id" names, stamped with the propagation time
// over the device's microphone distance. Watches both values; no
// dependencies.
class MeasurementCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    // idAddress: /device[0]/output[n]/measurement-id[0]; distanceAddress:
    // /device[0]/measurement-mic-distance[0]. The source is not owned and
    // must outlive the calculator.
    MeasurementCurveCalculator(const AbstractMeasurementCurves *source, DevicePreset *preset,
                               const TreeItemAddress &idAddress, const TreeItemAddress &distanceAddress,
                               QObject *parent = nullptr);
    ~MeasurementCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    SampledResult sampledResult() const override;

protected:
    void actuallyCompute() override;

private:
    TreeItemAddress m_idAddress;
    TreeItemAddress m_distanceAddress;
    const AbstractMeasurementCurves *m_source;
    SampledResult m_result;
};

#endif // MEASUREMENTCURVECALCULATOR_H
