#ifndef FIRCURVECALCULATOR_H
#define FIRCURVECALCULATOR_H

#include "curvecalculatorbase.h"
#include "delaytime.h"
#include "samplingmetadata.h"

#include <QElapsedTimer>
#include <QString>
#include <QVector>

#include <memory>

template<typename T> class QFutureWatcher;
class QTimer;

class FirSourceCurveCalculator;

namespace ZevAlgo {
class FirFilter;
}

// The FIR filter of one output ({Fir, Output, n}). A bypassed FIR ("active"
// off in "crossover-fir", or the output's input "Off") is one unit tap; a
// non-zero "algorithm-id" takes the taps stored in the output's "fir" item;
// otherwise the filter is designed from the pre-FIR curve, the output's
// crossover target and its "crossover-fir" settings, in a task of the global
// thread pool whose result returns to the GUI thread. A design that fails
// leaves the identity FIR in place (with a warning) and still completes, so
// that everything waiting for the curve carries on.
//
// Edits are designed at once, whenever they come: while designs keep up
// with the changes (a held spin button), the curve follows them. A design
// that changes overtook (a relevant change, or a dependency invalidated,
// while it ran in the pool) is followed at once by the design of the latest
// settings too, unless it took quietPeriodMs() or longer: then the next
// design waits until the changes have paused for quietPeriodMs() and takes
// the settings of then. Waiting out the pause delays the last curve by at
// most that pause, while a design of settings already left behind delays it
// by up to its own duration, so only designs that long wait; between, the
// curve keeps the design it has (busy) instead of a series of long designs
// of settings already left behind. Either way at most one design of a
// calculator is in the pool, and the result at the end is the design of the
// last settings.
//
// Results: the filter, its response on the simulation's grid with the
// output's pre-FIR delay, and that response on any sampling.
class FirCurveCalculator : public CurveCalculatorBase
{
    Q_OBJECT

public:
    // The sampling of the bypass filter: 48000 Hz, 8193 points.
    static ZevAlgo::SamplingMetaData bypassSampling();
    // The sampling of stored and designed filters: 48000 Hz, 32769 points.
    static ZevAlgo::SamplingMetaData designSampling();
    // How long changes must pause before a design that follows an overtaken
    // one starts (longer than a held spin button's repeat), and how long an
    // overtaken design must have taken for its follower to wait at all.
    static constexpr int defaultQuietPeriodMs = 250;
    int quietPeriodMs() const { return m_quietPeriodMs; }
    // Tests on a loaded machine take a longer pause, so a late timer does
    // not count as one.
    void setQuietPeriodMs(int ms) { m_quietPeriodMs = ms; }

    // grid: the simulation's grid frequencies (Hz). outputAddress:
    // /device[0]/output[n]. Watches the output, the crossover locks that
    // name it and their neighbouring outputs' "crossover-fir" items.
    FirCurveCalculator(std::shared_ptr<FirSourceCurveCalculator> source, const QVector<double> &grid,
                       DevicePreset *preset, const TreeItemAddress &outputAddress, QObject *parent = nullptr);
    // A design still running finishes on its own; its filter is dropped.
    ~FirCurveCalculator() override;

    QList<ResultFormat> resultFormats() const override;
    // Null before the first computation.
    const ZevAlgo::FirFilter *firFilter() const override;
    GridResult gridResult() const override;
    // The filter's interpolated response with the pre-FIR delay on the
    // sampling's bins; 0 above the filter's own grid. Empty before the first
    // computation.
    SampledResult resampledResult(const ZevAlgo::SamplingMetaData &sampling) const override;

    // The output's pre-FIR delay of the last computation that was not
    // bypassed (0 s at first).
    const UnitConverters::DelayTime &preFirDelay() const { return m_preFirDelay; }

protected:
    void actuallyCompute() override;
    // Changes under "crossover-fir" (but its "algorithm-id"), the output's
    // "pre-fir-delay" and a lock's overlap settings; not the output's gain,
    // its stored taps or anything else.
    bool isRelevantChange(const TreeItemAddress &changed) const override;
    void cancelComputation() override;

private:
    // What a design task hands back: the filter, or why there is none.
    struct DesignOutcome
    {
        std::shared_ptr<ZevAlgo::FirFilter> filter;
        QString error;
    };

    // Starts the design of the current settings in the thread pool, or
    // finishes at once when nothing it reads changed since the last one.
    void design();
    void onDesignFinished();
    // Whether the design waits for changes to pause (and the timer is set):
    // it follows a long design that changes overtook, or it waited already
    // and the changes have not paused yet.
    bool deferDesign(bool followsLongOvertaken, bool waitedForQuiet);
    // Warns and installs the identity FIR of the design sampling.
    void installIdentityAfterFailure(const QString &reason);
    void updateGridResponse();

    TreeItemAddress m_outputAddress;
    std::shared_ptr<FirSourceCurveCalculator> m_source;
    QVector<double> m_grid;
    std::shared_ptr<const ZevAlgo::FirFilter> m_filter;
    GridResult m_gridResult;
    UnitConverters::DelayTime m_preFirDelay;
    QFutureWatcher<DesignOutcome> *m_designWatcher;

    // Design scheduling. Relevant changes so far (counted as they are
    // reported, and for a dependency that changed under a computation).
    mutable quint64 m_changes = 0;
    mutable QElapsedTimer m_sinceChange;
    // From the start of the running design (queued in the pool included).
    QElapsedTimer m_designClock;
    QTimer *m_quietTimer;
    int m_quietPeriodMs = defaultQuietPeriodMs;
    // The last design took quietPeriodMs or longer and was overtaken.
    bool m_longDesignOvertaken = false;
    bool m_waitingForQuiet = false;
    // What the last design read: the change count and the measurement.
    bool m_designed = false;
    quint64 m_designedChanges = 0;
    QVector<std::complex<float>> m_designedMeasurement;
};

#endif // FIRCURVECALCULATOR_H
