/*
 * Turns a preset's input and output types into a routing table and builds from it the graph of
 * curve calculators that answers the result queries. update() fills the table,
 * rebuildCalculators() replaces the graph, and routingChanged goes out last, when the new graph
 * can already be read. Queries look a calculator up by its id and pass on its answer; computing
 * starts through triggerComputation() or, for FIR curves, on invalidation. The calculators'
 * signals arrive by direct connection and are passed on, with a pending flag that decides which
 * FIR completion also sends allFirsCompleted.
 */
#include "routingsimulation.h"

#include "crossovercurvecalculator.h"
#include "devicepreset.h"
#include "fircurvecalculator.h"
#include "firsourcecurvecalculator.h"
#include "iircurvecalculator.h"
#include "measurementcurvecalculator.h"
#include "netfiltercurvecalculator.h"
#include "orvinputtypes.h"
#include "orvoutputorder.h"
#include "outputcurvecalculator.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "sumcurvecalculator.h"
#include "totalcurvecalculator.h"
#include "treeitemaddress.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString inputTypeTag = QStringLiteral("inputtype");

}

RoutingSimulation::RoutingSimulation(DevicePreset *preset, const AbstractMeasurementCurves *source, QObject *parent)
    : QObject(parent)
    , m_preset(preset)
    , m_source(source)
    , m_frequencies(gridFrequencies())
{
    registerFullCurveIdMetaType();
    // The queued connection below copies its TreeItemAddress argument into an event, which Qt can
    // do only for a registered type.
    qRegisterMetaType<TreeItemAddress>("TreeItemAddress");
    if (preset) {
        connect(preset, &DevicePreset::presetChanged, this, &RoutingSimulation::update);
        // Queued: a rebuild never runs inside the preset's own structure update.
        connect(preset, &DevicePreset::structureChanged, this, &RoutingSimulation::onPresetStructureChanged,
                Qt::QueuedConnection);
        connect(preset, &DevicePreset::valueChanged, this, &RoutingSimulation::onPresetValueChanged);
    }
    // Builds the first graph. Nobody can be connected to this object's signals yet, so the
    // routingChanged it emits goes unheard.
    update();
}

DevicePreset *RoutingSimulation::preset() const { return m_preset; }

RoutingSimulation::~RoutingSimulation()
{
    // Calculators still held elsewhere must not call back into a dead simulation.
    for (const std::shared_ptr<CurveCalculatorBase> &calculator : qAsConst(m_calculators))
        calculator->disconnect(this);
}

QVector<double> RoutingSimulation::gridFrequencies()
{
    // Neighbouring points differ by the factor e^(1/145), about 0.7 %, which makes about 100
    // points per octave; i = 145 gives 20 e, about 54.4 Hz.
    QVector<double> grid(1000);
    for (int i = 0; i < grid.size(); ++i)
        grid[i] = 20.0 * std::exp(i / 145.0);
    return grid;
}

SampledResult RoutingSimulation::sampledResult(const FullCurveId &id) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c ? c->sampledResult() : emptySampledResult();
}

SampledResult RoutingSimulation::resampledResult(const FullCurveId &id, const ZevAlgo::SamplingMetaData &sampling) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c ? c->resampledResult(sampling) : emptySampledResult();
}

GridResult RoutingSimulation::gridResult(const FullCurveId &id) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c ? c->gridResult() : GridResult();
}

const ZevAlgo::FirFilter *RoutingSimulation::firFilter(const FullCurveId &id) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c ? c->firFilter() : nullptr;
}

bool RoutingSimulation::isComplete(const FullCurveId &id) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c && c->status() == CurveCalculator::Complete;
}

void RoutingSimulation::triggerComputation(const FullCurveId &id)
{
    // The local shared_ptr keeps the calculator alive until compute() returns, even if a slot that
    // runs meanwhile rebuilds the graph.
    if (const std::shared_ptr<CurveCalculator> c = calculator(id))
        c->compute();
    else
        qWarning().noquote() << "No calculator for" << id.toString();
}

QList<CurveCalculator::ResultFormat> RoutingSimulation::resultFormats(const FullCurveId &id) const
{
    const std::shared_ptr<CurveCalculator> c = calculator(id);
    return c ? c->resultFormats() : QList<CurveCalculator::ResultFormat>();
}

bool RoutingSimulation::hasCalculator(const FullCurveId &id) const
{
    return m_calculators.contains(id);
}

std::shared_ptr<CurveCalculator> RoutingSimulation::calculator(const FullCurveId &id) const
{
    return m_calculators.value(id);
}

QList<FullCurveId> RoutingSimulation::curveIds() const
{
    return m_calculators.keys();
}

UnitConverters::DelayTime RoutingSimulation::firDelay(int output) const
{
    const std::shared_ptr<CurveCalculatorBase> c =
        m_calculators.value(FullCurveId(CurveType::Fir, ChannelKind::Output, output));
    // Casting a null pointer gives null as well, so a missing calculator also ends at the default
    // below.
    if (const auto *fir = dynamic_cast<const FirCurveCalculator *>(c.get()))
        return fir->preFirDelay();
    return UnitConverters::DelayTime{0.0, 20.0, 48000.0};
}

QList<int> RoutingSimulation::curvesOfInput(int input) const
{
    return m_outputsOfInput.value(input);
}

int RoutingSimulation::inputCount() const
{
    return m_preset ? m_preset->childCount(deviceAddress(), inputTag) : 0;
}

QString RoutingSimulation::outputName(int output) const
{
    return m_preset ? Orv::outputName(m_preset, output) : QString();
}

bool RoutingSimulation::isOutputMuted(int output) const
{
    const TreeItemAddress mute = outputAddress(output) + TreeItemAddress{"mute"};
    return m_preset && m_preset->hasItem(mute) && m_preset->value(mute).toBool();
}

bool RoutingSimulation::inputsHaveEq() const
{
    // Asks for the maximum the description allows, not for the EQs the preset has at the moment.
    return m_preset && m_preset->description()
        && m_preset->description()->maxChildren(inputTag, QStringLiteral("eq")) > 0;
}

double RoutingSimulation::targetDelay(int output) const
{
    const TreeItemAddress address = outputAddress(output) + TreeItemAddress{"crossover-fir", "target-delay"};
    return m_preset && m_preset->hasItem(address) ? m_preset->value(address).toDouble() : 0.0;
}

bool RoutingSimulation::areAllFirsComplete() const
{
    const QList<int> outputs = fedOutputs();
    return std::all_of(outputs.cbegin(), outputs.cend(), [this](int output) {
        return isComplete(FullCurveId(CurveType::Fir, ChannelKind::Output, output));
    });
}

QList<int> RoutingSimulation::fedOutputs() const
{
    // A set, because several inputs can feed the same output, which must get just one chain of
    // calculators: inputs feeding {0, 1} and {1, 2} give 0, 1, 2. The set has no order of its own,
    // hence the sort.
    QSet<int> fed;
    for (const QList<int> &outputs : m_outputsOfInput)
        fed.unite(QSet<int>(outputs.cbegin(), outputs.cend()));
    QList<int> sorted = fed.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void RoutingSimulation::update()
{
    m_outputsOfInput.clear();
    if (m_preset) {
        const DevicePreset *preset = m_preset;
        const TreeItemAddress device = deviceAddress();
        // The first input decides for the whole device. Without a type there, the device is
        // treated as one input of type 0, tested against outputs that all count as type 0.
        const bool typed = preset->hasItem(inputAddress(0) + TreeItemAddress{inputTypeTag});
        QList<int> inputTypes{0};
        QList<int> outputTypes;
        const int outputs = preset->childCount(device, outputTag);
        if (typed) {
            inputTypes.clear();
            for (int i = 0; i < preset->childCount(device, inputTag); ++i)
                inputTypes.append(preset->value(inputAddress(i) + TreeItemAddress{inputTypeTag}).toInt());
            for (int o = 0; o < outputs; ++o) {
                const TreeItemAddress type = outputAddress(o) + TreeItemAddress{inputTypeTag};
                outputTypes.append(preset->hasItem(type) ? preset->value(type).toInt() : 0);
            }
        } else {
            for (int o = 0; o < outputs; ++o)
                outputTypes.append(0);
        }
        for (int i = 0; i < inputTypes.size(); ++i) {
            const QSet<int> compatible = Orv::compatibleInputTypes(inputTypes.at(i));
            QList<int> fed;
            for (int o = 0; o < outputTypes.size(); ++o) {
                if (compatible.contains(outputTypes.at(o)))
                    fed.append(o);
            }
            // Inserted even when the list is empty: such an input still gets its sum, total and EQ
            // curves. The outputs were visited in ascending order, which keeps the list sorted.
            m_outputsOfInput.insert(i, fed);
        }
    }
    rebuildCalculators();
    emit routingChanged();
}

void RoutingSimulation::rebuildCalculators()
{
    // Somebody may still hold an old calculator, and its id can exist in the new graph too;
    // without the disconnect its late signals would pass for those of the new curve.
    for (const std::shared_ptr<CurveCalculatorBase> &calculator : qAsConst(m_calculators))
        calculator->disconnect(this);
    m_calculators.clear();
    // The FIR curves it waited for went with the old graph, so their completion can no longer
    // clear it.
    m_firsPending = false;
    DevicePreset *preset = m_preset;
    if (!preset)
        return;

    const TreeItemAddress micDistance = deviceAddress() + TreeItemAddress{"measurement-mic-distance"};
    QHash<int, std::shared_ptr<CurveCalculator>> outputCurves;
    // Each calculator takes the earlier ones it reads from: measurement, pre-FIR curve, FIR, then
    // the output curve from the last two. The crossover and net filter curves build on the FIR,
    // and the IIR curve needs none of the others.
    for (int n : fedOutputs()) {
        const TreeItemAddress a = outputAddress(n);
        auto m = std::make_shared<MeasurementCurveCalculator>(m_source, preset, a + TreeItemAddress{"measurement-id"},
                                                              micDistance);
        auto p = std::make_shared<FirSourceCurveCalculator>(m, preset, a, m_source);
        auto f = std::make_shared<FirCurveCalculator>(p, m_frequencies, preset, a);
        auto o = std::make_shared<OutputCurveCalculator>(p, f, preset, a);
        auto i = std::make_shared<IirCurveCalculator>(m_frequencies, preset, a, CurveType::Iir);
        auto x = std::make_shared<CrossoverCurveCalculator>(f, preset, a);
        // Always the first input's EQs, whatever input feeds the output.
        auto netFilter = std::make_shared<NetFilterCurveCalculator>(f, preset, a, inputAddress(0));
        for (const std::shared_ptr<CurveCalculatorBase> &c :
             std::initializer_list<std::shared_ptr<CurveCalculatorBase>>{m, p, f, o, i, netFilter, x})
            registerCalculator(c);
        outputCurves.insert(n, o);
    }

    // A second pass, since a sum needs the output curves to exist. An output fed by two inputs
    // enters both sums as the same calculator.
    for (auto it = m_outputsOfInput.cbegin(); it != m_outputsOfInput.cend(); ++it) {
        const int input = it.key();
        const TreeItemAddress b = inputAddress(input);
        QList<std::shared_ptr<CurveCalculator>> sources;
        for (int output : it.value())
            sources.append(outputCurves.value(output));
        auto s = std::make_shared<SumCurveCalculator>(sources, input);
        auto t = std::make_shared<TotalCurveCalculator>(s, preset, b);
        registerCalculator(s);
        registerCalculator(t);
        for (CurveType type : {CurveType::MasterEq, CurveType::RoomEq, CurveType::Iir})
            registerCalculator(std::make_shared<IirCurveCalculator>(m_frequencies, preset, b, type));
    }
}

void RoutingSimulation::registerCalculator(const std::shared_ptr<CurveCalculatorBase> &calculator)
{
    // Stored before connecting, so that the slots can find the calculator by its id. A second
    // calculator with the same id would replace the first.
    m_calculators.insert(calculator->curveId(), calculator);
    connect(calculator.get(), &CurveCalculator::resultInvalidated, this, &RoutingSimulation::onCalculatorInvalidated,
            Qt::DirectConnection);
    connect(calculator.get(), &CurveCalculator::resultCompleted, this, &RoutingSimulation::onCalculatorCompleted,
            Qt::DirectConnection);
}

void RoutingSimulation::onCalculatorInvalidated(const FullCurveId &id)
{
    // Announced before the recomputation, so that listeners hear of the invalidation ahead of the
    // completion. The pending flag also has to be set before compute(), in case that completes at
    // once.
    emit resultInvalidated(id);
    if (id.curveType == CurveType::Fir) {
        // FIR filters are kept designed whether or not a plot shows them:
        // the preset stores their taps.
        m_firsPending = true;
        if (const std::shared_ptr<CurveCalculator> fir = calculator(id))
            fir->compute();
    }
}

void RoutingSimulation::onCalculatorCompleted(const FullCurveId &id)
{
    // Of three FIR curves incomplete at once, the first two completions find another one still
    // open and pass; the third sends allFirsCompleted. The flag keeps a completion with nothing
    // pending quiet, and clearing it before the signal lets a slot that invalidates a FIR set it
    // again.
    if (id.curveType == CurveType::Fir && m_firsPending && areAllFirsComplete()) {
        m_firsPending = false;
        emit allFirsCompleted();
    }
    emit resultCompleted(id);
}

void RoutingSimulation::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address.isEmpty() || !m_preset)
        return;
    const QString last = address.lastTag();
    // The delay changes no routing, so it is only reported, with the output's number taken from
    // the address; an address outside the outputs is ignored.
    if (last == QLatin1String("target-delay") && address.containsTag(QStringLiteral("crossover-fir"))) {
        const int position = address.indexOfTag(outputTag);
        if (position >= 0)
            emit latencyChanged(address.indexAt(position), m_preset->value(address).toDouble());
        return;
    }
    // Holds for inputs and outputs alike, since either type can change which outputs are fed.
    if (last == inputTypeTag)
        update();
}

void RoutingSimulation::onPresetStructureChanged(const TreeItemAddress &address)
{
    // Changes further down the tree leave the set of inputs and outputs as it is, so they cause no
    // rebuild.
    if (address == deviceAddress())
        update();
}
