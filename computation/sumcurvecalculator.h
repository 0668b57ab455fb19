#ifndef SUMCURVECALCULATOR_H
#define SUMCURVECALCULATOR_H

#include "curvecalculatorbase.h"

// The acoustic sum of the outputs that one input feeds ({Sum, Input, i},
// "Total (w/o EQ)"): the output curves added on one sampling, each
// interpolated linearly between its bins and advanced by its measurement's
// propagation time, so that they add as if measured at one distance. Bin 0
// and frequencies at or past a source's last bin receive nothing. No sources
// give silence.
class SumCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    SumCurveCalculator(const QList<std::shared_ptr<CurveCalculator>> &sources, int input, QObject *parent = nullptr);
    ~SumCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    // On 48000 Hz, 8193 points.
    SampledResult sampledResult() const override;
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

protected:
    void actuallyCompute() override;

private:
    QList<std::shared_ptr<CurveCalculator>> m_sources;
    SampledResult m_result;
};

#endif // SUMCURVECALCULATOR_H
