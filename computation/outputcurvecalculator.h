#ifndef OUTPUTCURVECALCULATOR_H
#define OUTPUTCURVECALCULATOR_H

#include "curvecalculatorbase.h"

class FirCurveCalculator;
class FirSourceCurveCalculator;

// What an output's loudspeaker radiates ({Net, Output, n}): the pre-FIR
// curve through the output's crossover filters, its FIR and its gain, delay
// and polarity; silence when the output is muted. Up to half the FIR's
// sample rate only: bins above keep the pre-FIR values.
class OutputCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    OutputCurveCalculator(std::shared_ptr<FirSourceCurveCalculator> source, std::shared_ptr<FirCurveCalculator> fir,
                          DevicePreset *preset, const TreeItemAddress &outputAddress, QObject *parent = nullptr);
    ~OutputCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    SampledResult sampledResult() const override;
    // The pre-FIR curve on the sampling through the same chain.
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

protected:
    void actuallyCompute() override;

private:
    // False (r untouched) when the output is gone.
    bool applyOutputChain(SampledResult &r) const;

    std::shared_ptr<FirSourceCurveCalculator> m_source;
    std::shared_ptr<FirCurveCalculator> m_fir;
    TreeItemAddress m_outputAddress;
    SampledResult m_result;
};

#endif // OUTPUTCURVECALCULATOR_H
