#ifndef TOTALCURVECALCULATOR_H
#define TOTALCURVECALCULATOR_H

#include "curvecalculatorbase.h"

class SumCurveCalculator;

// The acoustic total of an input ({Net, Input, i}, "Total"): the sum of its
// outputs through the input's EQs (special or not), gain, delay and
// polarity.
class TotalCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    TotalCurveCalculator(std::shared_ptr<SumCurveCalculator> sum, DevicePreset *preset,
                         const TreeItemAddress &inputAddress, QObject *parent = nullptr);
    ~TotalCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    SampledResult sampledResult() const override;
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

protected:
    void actuallyCompute() override;

private:
    // False (r untouched) when the input is gone.
    bool applyInputChain(SampledResult &r) const;

    std::shared_ptr<SumCurveCalculator> m_sum;
    TreeItemAddress m_inputAddress;
    SampledResult m_result;
};

#endif // TOTALCURVECALCULATOR_H
