/*
 * Keeps one FIR filter for a channel, together with its response on a fixed frequency grid. A
 * computation takes one of three ways: an identity filter, taps stored in the preset, or a design
 * on the thread pool whose outcome comes back through a future watcher. Each way ends in
 * updateGridResponse, which adds the pre-FIR delay and reports completion. A counter of relevant
 * changes ties the steps together: compared with its value at the start of a design, it tells
 * whether that design can be reused or was overtaken.
 */
#include "fircurvecalculator.h"

#include "channelcrossovertarget.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "firdesign.h"
#include "firdesignitems.h"
#include "firdesignsteps.h"
#include "firfilter.h"
#include "firsourcecurvecalculator.h"
#include "orvcrossovertargets.h"
#include "orvderivedvalues.h"
#include "tabulatedcrossovertarget.h"
#include "treeitem.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <utility>
#include <cmath>

using ZevAlgo::FirFilter;
using ZevAlgo::SamplingMetaData;

namespace {

const QString crossoverFirTag = QStringLiteral("crossover-fir");
const QString outputTag = QStringLiteral("output");

// One infinity or NaN among the taps rejects the whole set; an empty set passes.
bool allFinite(const std::vector<float> &taps)
{
    return std::all_of(taps.cbegin(), taps.cend(), [](float tap) { return std::isfinite(tap); });
}

// An empty address has no last tag or index to read, so it gets the input kind with index -1.
FullCurveId firCurveId(const TreeItemAddress &outputAddress)
{
    if (outputAddress.isEmpty())
        return FullCurveId(CurveType::Fir, ChannelKind::Input, -1);
    const ChannelKind kind = outputAddress.lastTag() == outputTag ? ChannelKind::Output : ChannelKind::Input;
    return FullCurveId(CurveType::Fir, kind, outputAddress.lastIndex());
}

}

SamplingMetaData FirCurveCalculator::bypassSampling()
{
    return SamplingMetaData(48000.0, 8193);
}

SamplingMetaData FirCurveCalculator::designSampling()
{
    return SamplingMetaData(48000.0, 32769);
}

FirCurveCalculator::FirCurveCalculator(std::shared_ptr<FirSourceCurveCalculator> source, const QVector<double> &grid,
                                       DevicePreset *preset, const TreeItemAddress &outputAddress, QObject *parent)
    : CurveCalculatorBase(firCurveId(outputAddress), preset, parent)
    , m_outputAddress(outputAddress)
    , m_source(source)
    , m_grid(grid)
    , m_designWatcher(new QFutureWatcher<DesignOutcome>(this))
    , m_quietTimer(new QTimer(this))
{
    m_quietTimer->setSingleShot(true);
    connect(m_quietTimer, &QTimer::timeout, this, &FirCurveCalculator::actuallyCompute);
    // The locks and neighbours from which the crossover target takes its
    // overlap corrections: side false finds the lock whose upper output this
    // is, side true the one whose lower output it is.
    if (preset && curveId().channelKind == ChannelKind::Output) {
        for (const bool side : {Orv::UpperOutputOfLock, Orv::LowerOutputOfLock}) {
            const TreeItemAddress lock = Orv::xoverLockForOutput(preset, curveId().channelIndex, side);
            if (!lock.isEmpty()) {
                addWatchedAddress(lock);
                addWatchedAddress(Orv::lockSideCrossoverFir(preset, lock, side));
            }
        }
    }
    addWatchedAddress(outputAddress);
    // m_source took its own reference in the initializer list, so moving the parameter away here
    // leaves the member valid.
    addDependency(std::move(source));
    connect(m_designWatcher, &QFutureWatcherBase::finished, this, &FirCurveCalculator::onDesignFinished);
}

FirCurveCalculator::~FirCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> FirCurveCalculator::resultFormats() const
{
    return {GridResponse, FirFilterResult, ResampledSpectrum};
}

// Ownership stays with m_filter, which later computations replace, so callers should not hold on
// to this pointer across them.
const FirFilter *FirCurveCalculator::firFilter() const
{
    return m_filter.get();
}

GridResult FirCurveCalculator::gridResult() const
{
    return m_gridResult;
}

SampledResult FirCurveCalculator::resampledResult(const SamplingMetaData &sampling) const
{
    if (!m_filter)
        return emptySampledResult();
    // Above its own grid a filter has no response (and would warn for every bin).
    const SamplingMetaData &own = m_filter->sampling();
    // Angular frequency of the filter's last bin. Requested bins above it keep the zero that
    // resizing the vector gave them.
    const double highest = (own.pointCount - 1) * own.angularStep;
    const double tau = m_preFirDelay.time;
    QVector<std::complex<float>> values(std::max(sampling.pointCount, 0));
    for (int i = 0; i < values.size(); ++i) {
        const double w = i * sampling.angularStep;
        // The polar factor adds the pre-FIR delay, which is not part of the taps: a pure phase
        // turn of -w tau that leaves the magnitude alone.
        if (w <= highest)
            values[i] = std::complex<float>(m_filter->interpolatedResponse(w) * std::polar(1.0, -w * tau));
    }
    return SampledResult(values, sampling);
}

// Besides answering, this counts the change and restarts the clock since the last one, although it
// is const. design() and onDesignFinished() compare the count and deferDesign() reads the clock,
// so a setting that influences the design has to be recognised here. A changed algorithm-id alone
// does not count, and pre-fir-delay does so only directly below an output.
bool FirCurveCalculator::isRelevantChange(const TreeItemAddress &changed) const
{
    if (changed.isEmpty())
        return false;
    const QString last = changed.lastTag();
    const bool relevant =
        (changed.containsTag(crossoverFirTag) && last != QLatin1String("algorithm-id"))
        || (last == QLatin1String("pre-fir-delay") && changed.size() >= 2
            && changed.tagAt(changed.size() - 2) == outputTag)
        || last == QLatin1String("overlap-active") || last == QLatin1String("overlap-ratio");
    if (relevant) {
        ++m_changes;
        m_sinceChange.start();
    }
    return relevant;
}

// Does not stop a running design. Counting a change is enough to mark that design as overtaken and
// to keep design() from reusing its filter.
void FirCurveCalculator::cancelComputation()
{
    // The measurement may have changed under the design.
    ++m_changes;
    m_sinceChange.start();
}

void FirCurveCalculator::actuallyCompute()
{
    // A computation that starts for another reason makes the pending timer superfluous. Both flags
    // are read and cleared here, ahead of the early returns, so that none of them leaves a stale
    // flag for the next computation.
    m_quietTimer->stop();
    const bool followsLongOvertaken = std::exchange(m_longDesignOvertaken, false);
    const bool waitedForQuiet = std::exchange(m_waitingForQuiet, false);
    const TreeItem *output = presetItem(m_outputAddress);
    const TreeItem *crossoverFir = output && output->hasChild(crossoverFirTag) ? output->child(crossoverFirTag) : nullptr;
    if (!crossoverFir) {
        installIdentityAfterFailure(QStringLiteral("the output or its crossover-fir item is gone"));
        updateGridResponse();
        return;
    }

    const QString inputTypeTag = QStringLiteral("inputtype");
    const bool inputOff = output->hasChild(inputTypeTag) && output->child(inputTypeTag)->binaryValue() == Orv::InputOff;
    if (!crossoverFir->childValue(QStringLiteral("active")).toBool() || inputOff) {
        // Clearing m_designed makes the next activation design afresh, since m_filter no longer
        // holds a designed filter.
        m_filter = ZevAlgo::identityFir(1, bypassSampling());
        m_designed = false;
        updateGridResponse();
        return;
    }

    // The preset holds this delay in samples; the division gives seconds, so 48 samples become
    // 0.001 s. It has to be set before design(), which subtracts it from the target delay.
    m_preFirDelay = UnitConverters::DelayTime{
        output->childValue(QStringLiteral("pre-fir-delay")).toDouble() / Orv::presetDelaySampleRate, 20.0,
        Orv::presetDelaySampleRate};

    const int algorithmId = crossoverFir->childValue(QStringLiteral("algorithm-id")).toInt();
    // With a non-zero id the taps stored in the preset are used as they are and no design runs.
    // They replace m_filter only after the check for finite values.
    if (algorithmId != 0) {
        qDebug() << "FIR has AlgorithmId:" << algorithmId;
        const QString firTag = QStringLiteral("fir");
        std::shared_ptr<FirFilter> stored = ZevAlgo::firFilterFromStoredTaps(
            output->hasChild(firTag) ? output->child(firTag) : nullptr, designSampling());
        m_designed = false;
        if (allFinite(stored->coefficients()))
            m_filter = std::move(stored);
        else
            installIdentityAfterFailure(QStringLiteral("the stored taps are not all numbers"));
        updateGridResponse();
        return;
    }

    if (deferDesign(followsLongOvertaken, waitedForQuiet))
        return;
    design();
}

// Returns true when the design has been put off and the timer will call actuallyCompute again.
// m_waitingForQuiet makes that call check the clock once more, so further changes keep extending
// the wait. With a quiet period of 500 ms and the last change 200 ms ago, the timer runs for 300
// ms. If no change was ever clocked, the full period counts as elapsed and the design starts at
// once.
bool FirCurveCalculator::deferDesign(bool followsLongOvertaken, bool waitedForQuiet)
{
    // Changes are still coming after a long overtaken design: wait for a pause.
    const qint64 sinceChange = m_sinceChange.isValid() ? m_sinceChange.elapsed() : m_quietPeriodMs;
    if ((followsLongOvertaken || waitedForQuiet) && sinceChange < m_quietPeriodMs) {
        m_waitingForQuiet = true;
        m_quietTimer->start(int(m_quietPeriodMs - sinceChange));
        return true;
    }
    return false;
}

// Relies on actuallyCompute having just found the output and its crossover-fir item, and does not
// check them again. The design itself runs in a pool thread, so this returns before the new filter
// exists and the previous one stays in use until onDesignFinished.
void FirCurveCalculator::design()
{
    const TreeItem *crossoverFir = presetItem(m_outputAddress)->child(crossoverFirTag);
    const SampledResult src = m_source->sampledResult();
    // A design asked for again with nothing changed (the changes of a drag
    // came before the last design read the settings) keeps its filter.
    if (m_designed && m_designedChanges == m_changes && m_designedMeasurement == src.first) {
        updateGridResponse();
        return;
    }
    // The count and the measurement are noted before the settings are read, so a change that comes
    // later makes the counts differ.
    m_designed = false;
    m_designedChanges = m_changes;
    m_designedMeasurement = src.first;

    ZevAlgo::FirDesignParameters p = ZevAlgo::firDesignParametersFromItem(crossoverFir);
    // The latency the design aims at is what remains of the target delay
    // after the pre-FIR delay, within what the taps can hold.
    const double longest = p.taps / Orv::presetDelaySampleRate;
    // With 4800 taps the limit is 0.1 s: a target of 0.15 s less a pre-FIR delay of 0.02 s leaves
    // 0.13 s, which is cut to 0.1 s.
    double d = p.targetDelay - m_preFirDelay.time;
    if (d > longest)
        d = longest;
    // Written as a negated comparison so that NaN becomes 0 too, not just negative values.
    if (!(d > 0.0))
        d = 0.0;
    // The measurement's own time offset, in ms, comes on top after the limits, so the sum may lie
    // outside them.
    if (p.equalizeMeasurement)
        d += src.second.timeOffset / 1000.0;
    p.targetDelay = d;

    std::shared_ptr<const ZevAlgo::CrossoverTarget> target;
    // The target is built here, on the calling thread, because this step reads the preset; the
    // task then shares the finished object as const.
    try {
        target = std::make_shared<ZevAlgo::ChannelCrossoverTarget>(
            Orv::crossoverTargetForOutput(preset(), curveId().channelIndex));
    } catch (const std::exception &e) {
        installIdentityAfterFailure(QString::fromUtf8(e.what()));
        updateGridResponse();
        return;
    }

    qDebug().noquote() << "FIR design started for" << curveId().toString();
    m_designClock.start();
    // The task reads only its own copies; an exception never leaves it.
    const QVector<std::complex<float>> measurement = src.first;
    const SamplingMetaData measurementSampling = src.second;
    // From here on the watcher follows this future only; an earlier design still running finishes
    // without its result being taken.
    m_designWatcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [measurement, measurementSampling, p, target] {
        try {
            const std::vector<std::complex<float>> values(measurement.cbegin(), measurement.cend());
            // Most of a design went into its target, bin by bin.
            const TabulatedCrossoverTarget tabulated(target, ZevAlgo::firDesignGrid(designSampling().sampleRate));
            std::shared_ptr<FirFilter> filter =
                ZevAlgo::designFirFilter(values, measurementSampling, p, tabulated, designSampling());
            if (!allFinite(filter->coefficients()))
                return DesignOutcome{nullptr, QStringLiteral("the taps are not all numbers")};
            return DesignOutcome{std::move(filter), QString()};
        } catch (const std::exception &e) {
            return DesignOutcome{nullptr, QString::fromUtf8(e.what())};
        } catch (...) {
            return DesignOutcome{nullptr, QStringLiteral("an unknown exception")};
        }
    }));
}

// Installs the outcome even when it was overtaken. In that case the counts differ, so the next
// design() does not mistake this filter for a current one.
void FirCurveCalculator::onDesignFinished()
{
    const DesignOutcome outcome = m_designWatcher->result();
    // Overtaken: something the design read changed after it read it. Only
    // after a design this long does waiting for a pause cost less than
    // designing settings that the changes are leaving behind.
    m_longDesignOvertaken = m_changes != m_designedChanges && m_designClock.elapsed() >= m_quietPeriodMs;
    if (outcome.filter) {
        m_filter = outcome.filter;
        m_designed = true;
    } else {
        installIdentityAfterFailure(outcome.error);
    }
    updateGridResponse();
}

// Leaves the object with a usable filter that passes the signal unchanged. It does not refresh the
// grid response, so callers follow it with updateGridResponse.
void FirCurveCalculator::installIdentityAfterFailure(const QString &reason)
{
    qWarning().noquote() << "FIR of" << curveId().toString() << "cannot be designed:" << reason
                         << "- the output plays unfiltered";
    m_filter = ZevAlgo::identityFir(1, designSampling());
    m_designed = false;
}

// Needs m_filter to be set, which the callers see to first. Reporting completion comes last, so
// that listeners find the new filter and grid result together.
void FirCurveCalculator::updateGridResponse()
{
    const double tau = m_preFirDelay.time;
    QVector<std::complex<double>> values(m_grid.size());
    for (int i = 0; i < m_grid.size(); ++i) {
        const double w = 2.0 * M_PI * m_grid.at(i);
        values[i] = m_filter->interpolatedResponse(w) * std::polar(1.0, -w * tau);
    }
    m_gridResult = GridResult(values, m_grid);
    reportComputationFinished();
}
