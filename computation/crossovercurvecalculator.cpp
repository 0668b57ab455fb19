/*
 * Applies the output's filter items to the FIR calculator's grid response and keeps the result for
 * gridResult(). The base class decides when this runs: a change at or below the output's address,
 * or an invalidated FIR curve, makes the stored result stale.
 */
#include "crossovercurvecalculator.h"

#include "curveresponses.h"
#include "fircurvecalculator.h"
#include "treeitem.h"

#include <QDebug>

CrossoverCurveCalculator::CrossoverCurveCalculator(std::shared_ptr<FirCurveCalculator> fir, DevicePreset *preset,
                                                   const TreeItemAddress &outputAddress, QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::CrossoverResponse, ChannelKind::Output,
                                      outputAddress.isEmpty() ? -1 : outputAddress.lastIndex()),
                          preset, parent)
    , m_fir(fir)
    , m_outputAddress(outputAddress)
{
    addWatchedAddress(outputAddress);
    // Moved only after m_fir has taken its own share, which keeps the concrete type at hand for
    // gridResult().
    addDependency(std::move(fir));
}

CrossoverCurveCalculator::~CrossoverCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> CrossoverCurveCalculator::resultFormats() const
{
    return {GridResponse};
}

GridResult CrossoverCurveCalculator::gridResult() const
{
    return m_gridResult;
}

void CrossoverCurveCalculator::actuallyCompute()
{
    GridResult r = m_fir->gridResult();
    if (const TreeItem *output = presetItem(m_outputAddress)) {
        applyFilterItems(r.first, r.second, output->children(QStringLiteral("filter")));
    } else {
        qWarning().noquote() << "No crossover curve for" << curveId().toString() << "- its output is gone";
        // An empty result is still reported as finished, otherwise the calculator would stay Busy.
        r = GridResult();
    }
    m_gridResult = r;
    reportComputationFinished();
}
