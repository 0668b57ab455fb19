/*
 * Computes the combined response of one channel's EQs and crossover filters, with the curve type
 * choosing which items take part. The stored grid response and the responses for other samplings
 * come from the same template, in double and in float precision. The grid response is kept from
 * the last computation, whereas a resampled one is built from the preset on every request.
 */
#include "iircurvecalculator.h"

#include "curveresponses.h"
#include "treeitem.h"

#include <QDebug>

#include <algorithm>

namespace {

// Builds the key from the address alone, because the base class needs it before any member exists.
// A last tag other than "output" counts as an input, and an empty address gets index -1.
FullCurveId iirCurveId(const TreeItemAddress &channelAddress, CurveType type)
{
    if (channelAddress.isEmpty())
        return FullCurveId(type, ChannelKind::Input, -1);
    const ChannelKind kind =
        channelAddress.lastTag() == QLatin1String("output") ? ChannelKind::Output : ChannelKind::Input;
    return FullCurveId(type, kind, channelAddress.lastIndex());
}

}

IirCurveCalculator::IirCurveCalculator(const QVector<double> &grid, DevicePreset *preset,
                                       const TreeItemAddress &channelAddress, CurveType type, QObject *parent)
    : CurveCalculatorBase(iirCurveId(channelAddress, type), preset, parent)
    , m_channelAddress(channelAddress)
    , m_grid(grid)
{
    addWatchedAddress(channelAddress);
}

IirCurveCalculator::~IirCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> IirCurveCalculator::resultFormats() const
{
    return {GridResponse, ResampledSpectrum};
}

GridResult IirCurveCalculator::gridResult() const
{
    return m_gridResult;
}

SampledResult IirCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    // Reads the current preset items, so it does not need an earlier computation and can be newer
    // than m_gridResult.
    return SampledResult(channelResponse<float>(ZevAlgo::binFrequencies(sampling)), sampling);
}

void IirCurveCalculator::actuallyCompute()
{
    const QVector<std::complex<double>> values = channelResponse<double>(m_grid);
    if (values.isEmpty())
        qWarning().noquote() << "No filter curve for" << curveId().toString() << "- its channel is gone";
    // The grid is dropped together with the values, so both vectors of the result keep the same
    // length.
    m_gridResult = GridResult(values, values.isEmpty() ? QVector<double>() : m_grid);
    reportComputationFinished();
}

template<typename T>
QVector<std::complex<T>> IirCurveCalculator::channelResponse(const QVector<double> &frequencies) const
{
    const TreeItem *channel = presetItem(m_channelAddress);
    if (!channel)
        return {};
    QList<TreeItem *> items = channel->children(QStringLiteral("eq"));
    const CurveType type = curveId().curveType;
    if (type == CurveType::Iir) {
        // Iir keeps special and normal EQs alike and is the one type here that adds the crossover
        // filters.
        items.append(channel->children(QStringLiteral("filter")));
    } else {
        // Master EQ: the normal EQs; room EQ: the special ones.
        const bool dropSpecial = type == CurveType::MasterEq;
        // An EQ goes when its flag equals dropSpecial. For MasterEq that is true, so special EQs
        // go; for RoomEq it is false, so normal ones go. Only this list shrinks, the preset's
        // items stay.
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [dropSpecial](const TreeItem *eq) {
                                       return eq->childValue(QStringLiteral("is-special")).toBool() == dropSpecial;
                                   }),
                    items.end());
    }
    // Starts at 1, the neutral factor, so a channel without items yields a flat response; an empty
    // vector is left to mean that the channel is gone.
    QVector<std::complex<T>> values(frequencies.size(), std::complex<T>(1, 0));
    applyFilterItems(values, frequencies, items);
    return values;
}
