/*
 * Runs a curve's computation as a state machine in which the current state object answers status()
 * and decides what a preset change, a dependency's signal or a finished computation leads to.
 * compute() asks invalid dependencies for their results and starts the timer; when it fires, the
 * calculator either waits for a dependency or runs actuallyCompute(), whose report leads on to the
 * next state. Subclasses register their addresses and dependencies first, as these drive the
 * invalidation.
 */
#include "curvecalculatorbase.h"

#include "devicepreset.h"
#include "treeitem.h"

#include <QDebug>
#include <QTimer>

// The five states. Entering Invalid posts resultInvalidated, entering
// Complete posts resultCompleted; the events of each state follow the
// transition table of the class comment.

class CurveCalculatorBase::CCInvalid : public CurveCalculatorBase::InternalState
{
public:
    explicit CCInvalid(CurveCalculatorBase *calculator) : InternalState(calculator)
    {
        // Queued because this constructor runs before setState() has installed the new state: a
        // direct emit would let receivers still read the old status.
        QMetaObject::invokeMethod(calculator, &CurveCalculatorBase::emitInvalidated, Qt::QueuedConnection);
    }
    int status() const override { return Invalid; }
    void dependencyInvalidated() override {}
    void dependencyCompleted() override {}
    // Nothing is stored that could go stale, and the next computation reads the values of its own
    // time.
    void inputChanged() override {}
    void notifyComputationFinished() override { qCritical() << "CCInvalid: Unexpected notifyCompleted"; }
    QString name() const override { return QStringLiteral("Invalid"); }
};

class CurveCalculatorBase::CCWaitingForDependencies : public CurveCalculatorBase::InternalState
{
public:
    using InternalState::InternalState;
    int status() const override { return Busy; }
    void dependencyInvalidated() override { m_calculator->requestDependencies(); }
    // One completed dependency is enough to try again, since the timer's slot checks them all and
    // returns to waiting if another is not ready.
    void dependencyCompleted() override { m_calculator->startRecomputeTimer(); }
    void inputChanged() override {}
    void notifyComputationFinished() override
    {
        qCritical() << "CCWaitingForDependencies: Unexpected notifyCompleted";
    }
    QString name() const override { return QStringLiteral("WaitingForDependencies"); }
};

class CurveCalculatorBase::CCScheduledForRecomputation : public CurveCalculatorBase::InternalState
{
public:
    using InternalState::InternalState;
    int status() const override { return Busy; }
    void dependencyInvalidated() override { m_calculator->requestDependencies(); }
    // No timer is started here, because the superseded computation may still be running; its end
    // starts the timer, and the dependencies are checked then.
    void dependencyCompleted() override {}
    void inputChanged() override {}
    // The superseded computation has ended: run it again with today's inputs.
    void notifyComputationFinished() override { m_calculator->startRecomputeTimer(); }
    QString name() const override { return QStringLiteral("ScheduledForRecomputation"); }
};

class CurveCalculatorBase::CCComplete : public CurveCalculatorBase::InternalState
{
public:
    explicit CCComplete(CurveCalculatorBase *calculator) : InternalState(calculator)
    {
        QMetaObject::invokeMethod(calculator, &CurveCalculatorBase::emitCompleted, Qt::QueuedConnection);
    }
    int status() const override { return Complete; }
    // Only marks the result as stale; nothing is recomputed until compute() is called again.
    void dependencyInvalidated() override { m_calculator->setState(std::make_unique<CCInvalid>(m_calculator)); }
    void dependencyCompleted() override {}
    void inputChanged() override { m_calculator->setState(std::make_unique<CCInvalid>(m_calculator)); }
    void notifyComputationFinished() override { qCritical() << "CCComplete: Unexpected notifyCompleted"; }
    QString name() const override { return QStringLiteral("Complete"); }
};

class CurveCalculatorBase::CCActuallyComputing : public CurveCalculatorBase::InternalState
{
public:
    using InternalState::InternalState;
    int status() const override { return Busy; }
    void dependencyInvalidated() override
    {
        // Taken out of the member first, because the calls below may replace, and so delete, this
        // state.
        CurveCalculatorBase *calculator = m_calculator;
        calculator->cancelComputation();
        calculator->requestDependencies();
        calculator->setState(std::make_unique<CCScheduledForRecomputation>(calculator));
    }
    void dependencyCompleted() override {}
    void inputChanged() override
    {
        // The running computation may have read the old value already, so its end must start
        // another round instead of announcing a result.
        m_calculator->setState(std::make_unique<CCScheduledForRecomputation>(m_calculator));
    }
    void notifyComputationFinished() override
    {
        m_calculator->setState(std::make_unique<CCComplete>(m_calculator));
    }
    QString name() const override { return QStringLiteral("ActuallyComputing"); }
};

CurveCalculatorBase::InternalState::~InternalState() = default;

CurveCalculatorBase::CurveCalculatorBase(const FullCurveId &id, DevicePreset *preset, QObject *parent)
    : CurveCalculator(parent)
    , m_id(id)
    , m_recomputeTimer(new QTimer(this))
    , m_preset(preset)
{
    m_state = std::make_unique<CCInvalid>(this);
    m_recomputeTimer->setSingleShot(true);
    m_recomputeTimer->setInterval(1);
    connect(m_recomputeTimer, &QTimer::timeout, this, &CurveCalculatorBase::onRecomputeTimer);
    if (preset)
        connect(preset, &DevicePreset::valueChanged, this, &CurveCalculatorBase::onPresetValueChanged);
}

CurveCalculatorBase::~CurveCalculatorBase() = default;

int CurveCalculatorBase::status() const
{
    return m_state->status();
}

FullCurveId CurveCalculatorBase::curveId() const
{
    return m_id;
}

QString CurveCalculatorBase::stateName() const
{
    return m_state->name();
}

void CurveCalculatorBase::compute()
{
    // Only an invalid curve starts: a complete result still holds, and a busy one will announce
    // its result anyway.
    if (status() != Invalid) {
        qDebug() << "Curve is already in state" << m_state->name();
        return;
    }
    requestDependencies();
    // The state stays Invalid until the timer fires, so a second compute() before then passes the
    // check above and just restarts the timer.
    startRecomputeTimer();
}

void CurveCalculatorBase::inputChanged()
{
    m_state->inputChanged();
}

void CurveCalculatorBase::cancelComputation()
{
}

bool CurveCalculatorBase::isRelevantChange(const TreeItemAddress &) const
{
    return true;
}

void CurveCalculatorBase::addWatchedAddress(const TreeItemAddress &address)
{
    m_watchedAddresses.append(address);
}

void CurveCalculatorBase::addDependency(std::shared_ptr<CurveCalculator> dependency)
{
    // The lambdas ask for the state current when the signal arrives.
    connect(dependency.get(), &CurveCalculator::resultInvalidated, this,
            [this] { m_state->dependencyInvalidated(); });
    connect(dependency.get(), &CurveCalculator::resultCompleted, this,
            [this] { m_state->dependencyCompleted(); });
    // The list shares ownership, so a dependency lives at least as long as this calculator. The
    // move comes last because it empties the pointer the connections need.
    m_dependencies.append(std::move(dependency));
}

void CurveCalculatorBase::reportComputationFinished()
{
    m_state->notifyComputationFinished();
}

DevicePreset *CurveCalculatorBase::preset() const
{
    return m_preset;
}

TreeItem *CurveCalculatorBase::presetItem(const TreeItemAddress &address) const
{
    if (!m_preset || !m_preset->hasItem(address))
        return nullptr;
    return m_preset->item(address);
}

void CurveCalculatorBase::emitCompleted()
{
    emit resultCompleted(m_id);
}

void CurveCalculatorBase::emitInvalidated()
{
    emit resultInvalidated(m_id);
}

void CurveCalculatorBase::requestDependencies()
{
    // A copy: a dependency's compute may, through its own signals, reach
    // code that changes this list.
    const QList<std::shared_ptr<CurveCalculator>> dependencies = m_dependencies;
    for (const std::shared_ptr<CurveCalculator> &dependency : dependencies) {
        // Busy dependencies are already on their way and complete ones can be read as they are.
        if (dependency->status() == Invalid)
            dependency->compute();
    }
}

void CurveCalculatorBase::startRecomputeTimer()
{
    // Starting a running timer restarts it, so several triggers in quick succession end in one
    // timeout and one computation.
    m_recomputeTimer->start();
}

void CurveCalculatorBase::onRecomputeTimer()
{
    for (const std::shared_ptr<CurveCalculator> &dependency : qAsConst(m_dependencies)) {
        // The first dependency that is not Complete decides. With one Complete and one Busy the
        // calculator waits; the second one's resultCompleted restarts the timer, and the next pass
        // finds both Complete and computes. Without dependencies the loop falls straight through.
        if (dependency->status() != Complete) {
            setState(std::make_unique<CCWaitingForDependencies>(this));
            // A dependency invalidated since compute() asked for it (its
            // signal came while this one was still Invalid) is asked again:
            // nothing else would, and this one would wait for ever.
            requestDependencies();
            return;
        }
    }
    // The state must change before the call: a subclass may report the end from within
    // actuallyCompute(), and only the computing state turns that report into Complete.
    setState(std::make_unique<CCActuallyComputing>(this));
    actuallyCompute();
}

void CurveCalculatorBase::onPresetValueChanged(const TreeItemAddress &changed)
{
    // Segment by segment: /output[1] is no prefix of /output[10], and a
    // parent of a watched address is no change below it.
    for (const TreeItemAddress &watched : qAsConst(m_watchedAddresses)) {
        if (changed.startsWith(watched)) {
            if (isRelevantChange(changed))
                m_state->inputChanged();
            // One match settles the matter, so a change below two overlapping watched addresses is
            // handled once.
            return;
        }
    }
}

void CurveCalculatorBase::setState(std::unique_ptr<InternalState> state)
{
    // The new state is fully built by now, so a caller inside the old state could still read its
    // own back pointer to create it.
    m_state = std::move(state);
}
