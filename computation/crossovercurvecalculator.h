#ifndef CROSSOVERCURVECALCULATOR_H
#define CROSSOVERCURVECALCULATOR_H

#include "curvecalculatorbase.h"

class FirCurveCalculator;

// The FIR response of an output (with its pre-FIR delay) through the
// output's crossover filters ({CrossoverResponse, Output, n}), on the
// simulation's grid.
class CrossoverCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    CrossoverCurveCalculator(std::shared_ptr<FirCurveCalculator> fir, DevicePreset *preset,
                             const TreeItemAddress &outputAddress, QObject *parent = nullptr);
    ~CrossoverCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    GridResult gridResult() const override;

protected:
    void actuallyCompute() override;

private:
    std::shared_ptr<FirCurveCalculator> m_fir;
    TreeItemAddress m_outputAddress;
    GridResult m_gridResult;
};

#endif // CROSSOVERCURVECALCULATOR_H
