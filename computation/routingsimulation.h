#ifndef ROUTINGSIMULATION_H
#define ROUTINGSIMULATION_H

#include "delaytime.h"
#include "fullcurveid.h"
#include "curvecalculator.h"
#include "samplingmetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class AbstractMeasurementCurves;
class CurveCalculatorBase;
class DevicePreset;
class TreeItemAddress;

namespace ZevAlgo {
class FirFilter;
}

// Predicts every curve of a preset. Decides from the input types which
// outputs each input feeds, builds one graph of curve calculators per fed
// output and per input, forwards their results, keeps the FIR filter of
// every fed output designed, and answers the plots, the signal-flow window,
// the curve export and the preset manager.
//
// The graph is rebuilt when the whole preset changes, when inputs or outputs
// are added or removed and when an "inputtype" changes; routingChanged then
// tells every reader to drop what it holds of the old graph. Other value
// changes invalidate single calculators through the addresses they watch.
// Curves are computed when asked for (triggerComputation), except the FIR
// curves, which are redesigned as soon as they are invalidated.
//
// GUI thread only.
class RoutingSimulation : public QObject
{
    Q_OBJECT

public:
    // Neither is owned; the measurement list must outlive the simulation.
    RoutingSimulation(DevicePreset *preset, const AbstractMeasurementCurves *source, QObject *parent = nullptr);
    ~RoutingSimulation() override;

    // The logarithmic grid of every grid result: 20 e^(i / 145) Hz for
    // i = 0 ... 999 (20 Hz to about 19641 Hz).
    static QVector<double> gridFrequencies();
    const QVector<double> &frequencies() const { return m_frequencies; }
    // The simulated preset (not owned); null once it is gone.
    DevicePreset *preset() const;

    // Results. The id must be one that hasCalculator() confirms; the others
    // answer empty results.
    SampledResult sampledResult(const FullCurveId &id) const;
    SampledResult resampledResult(const FullCurveId &id, const ZevAlgo::SamplingMetaData &sampling) const;
    GridResult gridResult(const FullCurveId &id) const;
    // Null for curves other than FIR curves; owned by the calculator.
    const ZevAlgo::FirFilter *firFilter(const FullCurveId &id) const;
    bool isComplete(const FullCurveId &id) const;
    // Asks the calculator for its result; resultCompleted follows.
    void triggerComputation(const FullCurveId &id);
    QList<CurveCalculator::ResultFormat> resultFormats(const FullCurveId &id) const;
    bool hasCalculator(const FullCurveId &id) const;
    // The calculator itself, null when there is none.
    std::shared_ptr<CurveCalculator> calculator(const FullCurveId &id) const;
    // Every key of the current graph, in no particular order.
    QList<FullCurveId> curveIds() const;

    // The pre-FIR delay of the output's FIR curve (0 s without one).
    UnitConverters::DelayTime firDelay(int output) const;

    // The outputs the input feeds, ascending; empty for an unknown input.
    QList<int> curvesOfInput(int input) const;
    int inputCount() const;
    // "Out 1", "Virtual LF 1", ...; empty for a missing output.
    QString outputName(int output) const;
    // False when the output has no "mute".
    bool isOutputMuted(int output) const;
    // Whether the description gives inputs EQs at all.
    bool inputsHaveEq() const;
    // The output's FIR target delay (ms); 0 for a missing output.
    double targetDelay(int output) const;
    bool isSumEnabled() const { return m_sumEnabled; }
    // True when the FIR curve of every output that any input feeds is
    // complete (also when no output is fed). The preset manager asks before
    // it stores the working preset, whose FIR taps come from these designs.
    bool areAllFirsComplete() const;

signals:
    void resultInvalidated(FullCurveId crvId);
    void resultCompleted(FullCurveId crvId);
    // The graph was rebuilt: every key of the old one is gone.
    void routingChanged();
    // Every FIR design that was pending is complete.
    void allFirsCompleted();
    // An output's FIR target delay (ms) changed.
    void latencyChanged(int iOutput, double latency_ms);

private slots:
    void update();

private:
    void rebuildCalculators();
    void registerCalculator(const std::shared_ptr<CurveCalculatorBase> &calculator);
    void onCalculatorInvalidated(const FullCurveId &id);
    void onCalculatorCompleted(const FullCurveId &id);
    void onPresetValueChanged(const TreeItemAddress &address);
    void onPresetStructureChanged(const TreeItemAddress &address);
    QList<int> fedOutputs() const;

    QPointer<DevicePreset> m_preset;
    const AbstractMeasurementCurves *m_source;
    QVector<double> m_frequencies;
    QHash<int, QList<int>> m_outputsOfInput;
    QHash<FullCurveId, std::shared_ptr<CurveCalculatorBase>> m_calculators;
    bool m_sumEnabled = true;
    bool m_firsPending = false;
};

#endif // ROUTINGSIMULATION_H
