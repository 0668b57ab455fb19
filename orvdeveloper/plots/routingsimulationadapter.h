#pragma once

#include "abstractcurvesimulation.h"

#include <QPointer>

class RoutingSimulation;

// The routing simulation of the working preset as the curve panel sees it:
// every operation is the simulation's own, and its result, routing and
// latency signals are passed on directly.
class RoutingSimulationAdapter : public AbstractCurveSimulation
{
    Q_OBJECT

public:
    // `simulation` is not owned. Once it is gone the adapter answers empty
    // results and no routing.
    explicit RoutingSimulationAdapter(RoutingSimulation *simulation, QObject *parent = nullptr);
    ~RoutingSimulationAdapter() override;

    RoutingSimulation *simulation() const;

    DevicePreset *preset() const override;
    SampledResult sampledResult(const FullCurveId &id) const override;
    GridResult gridResult(const FullCurveId &id) const override;
    const ZevAlgo::FirFilter *firFilter(const FullCurveId &id) const override;
    bool isComplete(const FullCurveId &id) const override;
    void triggerComputation(const FullCurveId &id) override;
    QList<CurveCalculator::ResultFormat> resultFormats(const FullCurveId &id) const override;
    bool hasCalculator(const FullCurveId &id) const override;
    UnitConverters::DelayTime firDelay(int output) const override;
    QList<int> curvesOfInput(int input) const override;
    QString outputName(int output) const override;
    bool isOutputMuted(int output) const override;
    bool inputsHaveEq() const override;
    double targetDelay(int output) const override;
    bool isSumEnabled() const override;

private:
    QPointer<RoutingSimulation> m_simulation;
};
