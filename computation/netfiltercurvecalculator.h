#ifndef NETFILTERCURVECALCULATOR_H
#define NETFILTERCURVECALCULATOR_H

#include "curvecalculatorbase.h"

#include <QVector>

#include <complex>

class FirCurveCalculator;

// The whole electrical filter path of an output ({NetFilter, Output, n}):
// its FIR with the pre-FIR delay, its crossover filters and EQs, the EQs of
// the input given to the constructor, and the output's gain and polarity
// (not its delay). The routing simulation gives every output the first
// input, whatever input feeds it.
class NetFilterCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    NetFilterCurveCalculator(std::shared_ptr<FirCurveCalculator> fir, DevicePreset *preset,
                             const TreeItemAddress &outputAddress, const TreeItemAddress &inputAddress,
                             QObject *parent = nullptr);
    ~NetFilterCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    GridResult gridResult() const override;
    // The FIR's response on the sampling through the same chain.
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

protected:
    void actuallyCompute() override;

private:
    // False (values untouched) when the output is gone.
    template<typename T>
    bool applyChain(QVector<std::complex<T>> &values, const QVector<double> &frequencies) const;

    std::shared_ptr<FirCurveCalculator> m_fir;
    TreeItemAddress m_outputAddress;
    TreeItemAddress m_inputAddress;
    GridResult m_gridResult;
};

#endif // NETFILTERCURVECALCULATOR_H
