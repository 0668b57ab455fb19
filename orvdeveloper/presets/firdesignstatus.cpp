/*
 * Answers for the FIR designs by asking the routing simulation, which it does not own, and relays
 * its completion signal.
 */
#include "firdesignstatus.h"

#include "fullcurveid.h"
#include "routingsimulation.h"

FirDesignStatus::FirDesignStatus(QObject *parent)
    : QObject(parent)
{
}

FirDesignStatus::~FirDesignStatus() = default;

SimulationFirDesignStatus::SimulationFirDesignStatus(RoutingSimulation *simulation, QObject *parent)
    : FirDesignStatus(parent)
    , m_simulation(simulation)
{
    connect(simulation, &RoutingSimulation::allFirsCompleted, this, &FirDesignStatus::allFirsCompleted);
}

SimulationFirDesignStatus::~SimulationFirDesignStatus() = default;

bool SimulationFirDesignStatus::areAllFirsComplete() const
{
    // True without a simulation, since a write held back for completion would wait for a signal
    // that cannot come.
    return !m_simulation || m_simulation->areAllFirsComplete();
}

const ZevAlgo::FirFilter *SimulationFirDesignStatus::firFilter(int output) const
{
    // The QPointer turns null once the simulation is destroyed.
    if (!m_simulation)
        return nullptr;
    return m_simulation->firFilter(FullCurveId(CurveType::Fir, ChannelKind::Output, output));
}
