#ifndef IIRCURVECALCULATOR_H
#define IIRCURVECALCULATOR_H

#include "curvecalculatorbase.h"

#include <QVector>

#include <complex>

class TreeItem;

// The response of a channel's EQs and IIR filters, without a speaker. Of an
// output or an input: Iir takes every EQ and then the channel's crossover
// "filter" items; MasterEq only the EQs without "is-special", RoomEq only
// those with it. Computed on the simulation's grid; any sampling on request.
class IirCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    // grid: the simulation's grid frequencies (Hz). channelAddress:
    // /device[0]/output[n] or /device[0]/input[n]. type: Iir, MasterEq or
    // RoomEq.
    IirCurveCalculator(const QVector<double> &grid, DevicePreset *preset, const TreeItemAddress &channelAddress,
                       CurveType type, QObject *parent = nullptr);
    ~IirCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    GridResult gridResult() const override;
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

protected:
    void actuallyCompute() override;

private:
    // The product of the active items' responses; 1 where none is active.
    // Empty when the channel is gone.
    template<typename T>
    QVector<std::complex<T>> channelResponse(const QVector<double> &frequencies) const;

    TreeItemAddress m_channelAddress;
    QVector<double> m_grid;
    GridResult m_gridResult;
};

#endif // IIRCURVECALCULATOR_H
