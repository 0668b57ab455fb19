/*
 * Supplies the empty answers for result forms a calculator does not deliver, so a subclass
 * overrides only the getters of the formats it lists, and registers the curve id's type for queued
 * signals.
 */
#include "curvecalculator.h"

CurveCalculator::CurveCalculator(QObject *parent)
    : QObject(parent)
{
    // Calculators' signals cross queued connections carrying their key.
    registerFullCurveIdMetaType();
}

CurveCalculator::~CurveCalculator() = default;

SampledResult CurveCalculator::sampledResult() const
{
    return emptySampledResult();
}

SampledResult CurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &) const
{
    return emptySampledResult();
}

GridResult CurveCalculator::gridResult() const
{
    return GridResult();
}

const ZevAlgo::FirFilter *CurveCalculator::firFilter() const
{
    return nullptr;
}
