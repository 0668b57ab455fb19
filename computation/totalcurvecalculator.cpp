/*
 * Takes the samples of the sum curve and runs them in place through the input's "eq" items and
 * then its gain, delay and polarity. actuallyCompute() stores the outcome for sampledResult()
 * before it reports, while resampledResult() works from the sum anew at each call and stores
 * nothing.
 */
#include "totalcurvecalculator.h"

#include "curveresponses.h"
#include "sumcurvecalculator.h"
#include "treeitem.h"

#include <QDebug>

TotalCurveCalculator::TotalCurveCalculator(std::shared_ptr<SumCurveCalculator> sum, DevicePreset *preset,
                                           const TreeItemAddress &inputAddress, QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::Net, ChannelKind::Input,
                                      inputAddress.isEmpty() ? -1 : inputAddress.lastIndex()),
                          preset, parent)
    , m_sum(sum)
    , m_inputAddress(inputAddress)
    , m_result(emptySampledResult())
{
    addWatchedAddress(inputAddress);
    // m_sum already took its own copy in the initializer list, so moving the parameter away here
    // leaves it intact.
    addDependency(std::move(sum));
}

TotalCurveCalculator::~TotalCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> TotalCurveCalculator::resultFormats() const
{
    return {SampledSpectrum, ResampledSpectrum};
}

SampledResult TotalCurveCalculator::sampledResult() const
{
    return m_result;
}

SampledResult TotalCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    SampledResult r = m_sum->resampledResult(sampling);
    applyInputChain(r);
    return r;
}

void TotalCurveCalculator::actuallyCompute()
{
    SampledResult r = m_sum->sampledResult();
    if (!applyInputChain(r)) {
        qWarning().noquote() << "No total curve for" << curveId().toString() << "- its input is gone";
        // r still holds the plain sum here, since a missing input leaves it untouched; without
        // this it would be published as the total.
        r = emptySampledResult();
    }
    m_result = r;
    reportComputationFinished();
}

bool TotalCurveCalculator::applyInputChain(SampledResult &r) const
{
    const TreeItem *input = presetItem(m_inputAddress);
    if (!input)
        return false;
    const QVector<double> frequencies = ZevAlgo::binFrequencies(r.second);
    applyFilterItems(r.first, frequencies, input->children(QStringLiteral("eq")));
    applyGainDelayPolarity(r.first, frequencies, input);
    return true;
}
