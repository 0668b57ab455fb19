#pragma once

#include <QObject>
#include <QPointer>

class RoutingSimulation;

namespace ZevAlgo {
class FirFilter;
}

// What the preset manager needs of the FIR designs of the working preset:
// whether every design is complete, the designed filter of an output, and
// the signal that the last outstanding design completed. The program reads
// the routing simulation through SimulationFirDesignStatus; tests hold
// designs and release them.
class FirDesignStatus : public QObject
{
    Q_OBJECT

public:
    explicit FirDesignStatus(QObject *parent = nullptr);
    ~FirDesignStatus() override;

    virtual bool areAllFirsComplete() const = 0;
    // The designed FIR of the output, owned by the designer and valid until
    // its next design; null when there is none.
    virtual const ZevAlgo::FirFilter *firFilter(int output) const = 0;

signals:
    void allFirsCompleted();
};

// The routing simulation's FIR designs.
class SimulationFirDesignStatus : public FirDesignStatus
{
    Q_OBJECT

public:
    explicit SimulationFirDesignStatus(RoutingSimulation *simulation, QObject *parent = nullptr);
    ~SimulationFirDesignStatus() override;

    bool areAllFirsComplete() const override;
    const ZevAlgo::FirFilter *firFilter(int output) const override;

private:
    QPointer<RoutingSimulation> m_simulation;
};
