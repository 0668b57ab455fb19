#pragma once

#include "curvecalculator.h"
#include "delaytime.h"
#include "fullcurveid.h"
#include "samplingmetadata.h"

#include <QList>
#include <QObject>
#include <QString>

class DevicePreset;

namespace ZevAlgo {
class FirFilter;
}

// What the curve panel (PlotGroup) asks of the simulation of the working
// preset: the results by curve key with their completeness, the routing of
// an input to its outputs and a few facts of those outputs, and the signals
// that announce new, stale and rebuilt curves. RoutingSimulationAdapter
// hands over the real RoutingSimulation; tests script one.
//
// Results may only be asked for keys that hasCalculator() confirms. GUI
// thread only.
class AbstractCurveSimulation : public QObject
{
    Q_OBJECT

public:
    explicit AbstractCurveSimulation(QObject *parent = nullptr);
    ~AbstractCurveSimulation() override;

    // The simulated preset (not owned); null once it is gone.
    virtual DevicePreset *preset() const = 0;

    virtual SampledResult sampledResult(const FullCurveId &id) const = 0;
    virtual GridResult gridResult(const FullCurveId &id) const = 0;
    // Null for curves other than FIR curves; owned by the simulation.
    virtual const ZevAlgo::FirFilter *firFilter(const FullCurveId &id) const = 0;
    virtual bool isComplete(const FullCurveId &id) const = 0;
    // Asks for the key's result; resultCompleted follows.
    virtual void triggerComputation(const FullCurveId &id) = 0;
    // Empty for a key without a calculator.
    virtual QList<CurveCalculator::ResultFormat> resultFormats(const FullCurveId &id) const = 0;
    virtual bool hasCalculator(const FullCurveId &id) const = 0;
    // The pre-FIR delay of the output's FIR curve.
    virtual UnitConverters::DelayTime firDelay(int output) const = 0;

    // The outputs that the input feeds, in list order.
    virtual QList<int> curvesOfInput(int input) const = 0;
    virtual QString outputName(int output) const = 0;
    virtual bool isOutputMuted(int output) const = 0;
    // Whether inputs have EQs: the panel then lists the EQ curves.
    virtual bool inputsHaveEq() const = 0;
    // The output's FIR target delay, ms.
    virtual double targetDelay(int output) const = 0;
    virtual bool isSumEnabled() const = 0;

signals:
    void resultInvalidated(FullCurveId crvId);
    void resultCompleted(FullCurveId crvId);
    // Every key of the previous routing is gone.
    void routingChanged();
    void latencyChanged(int iOutput, double latency_ms);
};
