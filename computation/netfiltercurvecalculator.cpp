/*
 * Combines everything an output's signal passes through into one response without the speaker: the
 * FIR curve, the crossover filters, the EQs of output and input, and finally gain and polarity.
 * The FIR calculator supplies the starting values, either on the grid or on a requested sampling,
 * and one template multiplies the rest into them in place. Watching both channels and depending on
 * the FIR calculator covers each source the chain reads.
 */
#include "netfiltercurvecalculator.h"

#include "curveresponses.h"
#include "fircurvecalculator.h"
#include "treeitem.h"

#include <QDebug>

#include <cmath>

NetFilterCurveCalculator::NetFilterCurveCalculator(std::shared_ptr<FirCurveCalculator> fir, DevicePreset *preset,
                                                   const TreeItemAddress &outputAddress,
                                                   const TreeItemAddress &inputAddress, QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::NetFilter, ChannelKind::Output,
                                      outputAddress.isEmpty() ? -1 : outputAddress.lastIndex()),
                          preset, parent)
    , m_fir(fir)
    , m_outputAddress(outputAddress)
    , m_inputAddress(inputAddress)
{
    addWatchedAddress(outputAddress);
    addWatchedAddress(inputAddress);
    // The pointer is given away only after m_fir has taken its copy in the initialiser list; m_fir
    // is used for every later result.
    addDependency(std::move(fir));
}

NetFilterCurveCalculator::~NetFilterCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> NetFilterCurveCalculator::resultFormats() const
{
    return {GridResponse, ResampledSpectrum};
}

GridResult NetFilterCurveCalculator::gridResult() const
{
    return m_gridResult;
}

SampledResult NetFilterCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    // Has the FIR calculator produce the requested sampling and evaluates the other filters at its
    // exact bins, so m_gridResult is not interpolated.
    SampledResult r = m_fir->resampledResult(sampling);
    applyChain(r.first, ZevAlgo::binFrequencies(sampling));
    return r;
}

void NetFilterCurveCalculator::actuallyCompute()
{
    // The FIR response already carries the pre-FIR delay.
    GridResult r = m_fir->gridResult();
    // On failure the values still hold the bare FIR response, which must not pass for the net
    // curve, so an empty result replaces it.
    if (!applyChain(r.first, r.second)) {
        qWarning().noquote() << "No net filter curve for" << curveId().toString() << "- its output is gone";
        r = GridResult();
    }
    m_gridResult = r;
    reportComputationFinished();
}

template<typename T>
bool NetFilterCurveCalculator::applyChain(QVector<std::complex<T>> &values, const QVector<double> &frequencies) const
{
    const TreeItem *output = presetItem(m_outputAddress);
    // The check comes before any change to the values, so a false return means they are untouched.
    if (!output)
        return false;
    const QString eqTag = QStringLiteral("eq");
    QList<TreeItem *> items = output->children(QStringLiteral("filter"));
    // All EQs are taken, special ones included, unlike the separate master and room EQ curves.
    items.append(output->children(eqTag));
    // The input is optional: when it is missing only its EQs drop out, and the output's chain
    // still counts as complete.
    if (const TreeItem *input = presetItem(m_inputAddress))
        items.append(input->children(eqTag));
    applyFilterItems(values, frequencies, items);

    // A gain of -20 dB gives 0.1; with phase inversion the factor becomes -0.1, which turns the
    // phase by 180 degrees at every frequency and leaves the magnitude at 0.1.
    const double gain = std::pow(10.0, output->childValue(QStringLiteral("gain")).toDouble() / 20.0);
    const double sign = output->childValue(QStringLiteral("phase-inversion")).toBool() ? -1.0 : 1.0;
    const T factor = T(sign * gain);
    for (std::complex<T> &value : values)
        value *= factor;
    return true;
}
