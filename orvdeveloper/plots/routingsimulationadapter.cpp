/*
 * Forwards each query to the routing simulation and repeats four of its signals as its own. The
 * simulation is held in a QPointer, which turns null when the simulation is destroyed, so each
 * call tests it first and falls back to a neutral answer. The adapter keeps no results itself:
 * what a caller gets is the simulation's state at the time of the call.
 */
#include "routingsimulationadapter.h"

#include "routingsimulation.h"

RoutingSimulationAdapter::RoutingSimulationAdapter(RoutingSimulation *simulation, QObject *parent)
    : AbstractCurveSimulation(parent)
    , m_simulation(simulation)
{
    // Without a simulation there is nothing to connect. The adapter still works, but it passes on
    // no signals and gives the fallback answers.
    if (!simulation)
        return;
    // These connections join signal to signal, so listeners of the adapter hear the simulation
    // without a slot in between. Qt removes them when either object is destroyed.
    connect(simulation, &RoutingSimulation::resultInvalidated, this, &AbstractCurveSimulation::resultInvalidated);
    connect(simulation, &RoutingSimulation::resultCompleted, this, &AbstractCurveSimulation::resultCompleted);
    connect(simulation, &RoutingSimulation::routingChanged, this, &AbstractCurveSimulation::routingChanged);
    connect(simulation, &RoutingSimulation::latencyChanged, this, &AbstractCurveSimulation::latencyChanged);
}

RoutingSimulationAdapter::~RoutingSimulationAdapter() = default;

RoutingSimulation *RoutingSimulationAdapter::simulation() const
{
    return m_simulation;
}

DevicePreset *RoutingSimulationAdapter::preset() const
{
    return m_simulation ? m_simulation->preset() : nullptr;
}

SampledResult RoutingSimulationAdapter::sampledResult(const FullCurveId &id) const
{
    // The fallback comes from emptySampledResult(), whereas gridResult() falls back to a
    // default-constructed value.
    return m_simulation ? m_simulation->sampledResult(id) : emptySampledResult();
}

GridResult RoutingSimulationAdapter::gridResult(const FullCurveId &id) const
{
    return m_simulation ? m_simulation->gridResult(id) : GridResult();
}

const ZevAlgo::FirFilter *RoutingSimulationAdapter::firFilter(const FullCurveId &id) const
{
    return m_simulation ? m_simulation->firFilter(id) : nullptr;
}

bool RoutingSimulationAdapter::isComplete(const FullCurveId &id) const
{
    // The && stops at a null pointer, so the yes-or-no queries answer false without a simulation.
    return m_simulation && m_simulation->isComplete(id);
}

void RoutingSimulationAdapter::triggerComputation(const FullCurveId &id)
{
    // Without a simulation the request is dropped silently, and no resultCompleted() follows from
    // it.
    if (m_simulation)
        m_simulation->triggerComputation(id);
}

QList<CurveCalculator::ResultFormat> RoutingSimulationAdapter::resultFormats(const FullCurveId &id) const
{
    return m_simulation ? m_simulation->resultFormats(id) : QList<CurveCalculator::ResultFormat>();
}

bool RoutingSimulationAdapter::hasCalculator(const FullCurveId &id) const
{
    return m_simulation && m_simulation->hasCalculator(id);
}

UnitConverters::DelayTime RoutingSimulationAdapter::firDelay(int output) const
{
    return m_simulation ? m_simulation->firDelay(output) : UnitConverters::DelayTime();
}

QList<int> RoutingSimulationAdapter::curvesOfInput(int input) const
{
    return m_simulation ? m_simulation->curvesOfInput(input) : QList<int>();
}

QString RoutingSimulationAdapter::outputName(int output) const
{
    return m_simulation ? m_simulation->outputName(output) : QString();
}

bool RoutingSimulationAdapter::isOutputMuted(int output) const
{
    return m_simulation && m_simulation->isOutputMuted(output);
}

bool RoutingSimulationAdapter::inputsHaveEq() const
{
    return m_simulation && m_simulation->inputsHaveEq();
}

double RoutingSimulationAdapter::targetDelay(int output) const
{
    // A delay of 0.0 can therefore be a real answer or mean that the simulation is gone;
    // simulation() tells the two apart.
    return m_simulation ? m_simulation->targetDelay(output) : 0.0;
}

bool RoutingSimulationAdapter::isSumEnabled() const
{
    return m_simulation && m_simulation->isSumEnabled();
}
