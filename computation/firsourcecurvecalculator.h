#ifndef FIRSOURCECURVECALCULATOR_H
#define FIRSOURCECURVECALCULATOR_H

#include "curvecalculatorbase.h"

class AbstractMeasurementCurves;
class MeasurementCurveCalculator;

// The pre-FIR curve of an output ({PreFir, Output, n}): its measurement as
// the amplifier reproduces it through the output's EQs at the output's
// system gain, normalised from the measurement's drive voltage to 0 dBu.
// The FIR design equalises this curve. Watches the output; depends on the
// measurement calculator; a new voltage of the output's measurement
// invalidates it.
class FirSourceCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    // outputAddress: /device[0]/output[n]. The source is not owned and must
    // outlive the calculator.
    FirSourceCurveCalculator(std::shared_ptr<MeasurementCurveCalculator> measurement, DevicePreset *preset,
                             const TreeItemAddress &outputAddress, const AbstractMeasurementCurves *source,
                             QObject *parent = nullptr);
    ~FirSourceCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    SampledResult sampledResult() const override;
    // The measurement taken to the requested sampling bin by nearest bin
    // (0 beyond the measured range), then through the same EQs and level.
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

    // Invalidates the curve when the measurement is the output's.
    void onMeasurementVoltageChanged(int measurementId, double volts);

protected:
    void actuallyCompute() override;
    // Everything under the output except its crossover FIR item, which the
    // curve never reads (a crossover drag changes it many times a second).
    bool isRelevantChange(const TreeItemAddress &changed) const override;

private:
    // False when the output is gone; r is left as it is.
    bool applyOutputEqs(SampledResult &r) const;
    void applyLevel(SampledResult &r) const;

    std::shared_ptr<MeasurementCurveCalculator> m_measurement;
    TreeItemAddress m_outputAddress;
    SampledResult m_result;
};

#endif // FIRSOURCECURVECALCULATOR_H
