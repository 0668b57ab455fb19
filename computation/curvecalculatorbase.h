#ifndef CURVECALCULATORBASE_H
#define CURVECALCULATORBASE_H

#include "curvecalculator.h"
#include "treeitemaddress.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class DevicePreset;
class QTimer;
class TreeItem;

// A curve calculator as a lazily evaluated node of a dependency graph. It
// watches preset addresses and depends on other calculators; a change of a
// watched value or of a dependency's result invalidates it. compute() brings
// the dependencies up to date first and then runs actuallyCompute() once,
// coalesced through a 1 ms single-shot timer. The life of a result is a small
// state machine:
//
//   Invalid (0) --compute, timer--> WaitingForDependencies (1) or
//   ActuallyComputing (1) --finished--> Complete (2) --change--> Invalid.
//
// A change while a computation runs moves it to ScheduledForRecomputation
// (1): the running computation is not cancelled, its end schedules the next
// one, and only that one announces a result. Every entry into Complete emits
// one resultCompleted and every entry into Invalid one resultInvalidated,
// both queued, so they leave after the current event. Everything runs in the
// GUI thread.
class CurveCalculatorBase : public CurveCalculator
{
    Q_OBJECT

public:
    class InternalState;

    // preset: the preset whose watched values invalidate the calculator; may
    // be null. It is not owned and may be destroyed first: its items are
    // looked up when a computation runs, never kept.
    CurveCalculatorBase(const FullCurveId &id, DevicePreset *preset, QObject *parent = nullptr);
    ~CurveCalculatorBase() override;

    int status() const override;
    FullCurveId curveId() const override;
    void compute() override;

    // For callers outside the preset, such as a changed measurement voltage:
    // invalidates a complete result or reschedules a running computation.
    void inputChanged();

    // "Invalid", "WaitingForDependencies", "ScheduledForRecomputation",
    // "ActuallyComputing" or "Complete".
    QString stateName() const;
    const QList<TreeItemAddress> &watchedAddresses() const { return m_watchedAddresses; }
    const QList<std::shared_ptr<CurveCalculator>> &dependencies() const { return m_dependencies; }

protected:
    // The subclass's computation; it ends, at once or later, with
    // reportComputationFinished().
    virtual void actuallyCompute() = 0;
    // Called when a dependency is invalidated while a computation runs.
    virtual void cancelComputation();
    // Whether a change at or below a watched address concerns this curve.
    virtual bool isRelevantChange(const TreeItemAddress &changed) const;

    // Subclass constructors fill these.
    void addWatchedAddress(const TreeItemAddress &address);
    void addDependency(std::shared_ptr<CurveCalculator> dependency);

    void reportComputationFinished();

    // Null once the preset is gone.
    DevicePreset *preset() const;
    // The preset's item at the address; null when the preset is gone or the
    // address no longer resolves (an output removed since construction).
    TreeItem *presetItem(const TreeItemAddress &address) const;

private slots:
    void emitCompleted();
    void emitInvalidated();

private:
    class CCInvalid;
    class CCWaitingForDependencies;
    class CCScheduledForRecomputation;
    class CCActuallyComputing;
    class CCComplete;

    void requestDependencies();
    void startRecomputeTimer();
    void onRecomputeTimer();
    void onPresetValueChanged(const TreeItemAddress &changed);
    // Replaces and deletes the current state: a state that calls this must
    // not touch its own members afterwards.
    void setState(std::unique_ptr<InternalState> state);

    QList<TreeItemAddress> m_watchedAddresses;
    std::unique_ptr<InternalState> m_state;
    FullCurveId m_id;
    QTimer *m_recomputeTimer;
    QList<std::shared_ptr<CurveCalculator>> m_dependencies;
    QPointer<DevicePreset> m_preset;
};

// One state of a calculator's result. The calculator owns it; it holds a
// back pointer to its calculator.
class CurveCalculatorBase::InternalState
{
public:
    explicit InternalState(CurveCalculatorBase *calculator) : m_calculator(calculator) {}
    virtual ~InternalState();

    InternalState(const InternalState &) = delete;
    InternalState &operator=(const InternalState &) = delete;

    // One of CurveCalculator::Status.
    virtual int status() const = 0;
    virtual void dependencyInvalidated() = 0;
    virtual void dependencyCompleted() = 0;
    virtual void inputChanged() = 0;
    virtual void notifyComputationFinished() = 0;
    virtual QString name() const = 0;

protected:
    CurveCalculatorBase *m_calculator;
};

#endif // CURVECALCULATORBASE_H
