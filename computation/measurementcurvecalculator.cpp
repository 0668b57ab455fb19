/*
 * Fetches the measurement that an output's preset names and attaches the sound's travel time to
 * its sampling data. The spectrum values pass through unchanged; the delay lives in the metadata,
 * where users of the curve find it. The result stays empty until the first computation, and each
 * later computation replaces it whole.
 */
#include "measurementcurvecalculator.h"

#include "abstractmeasurementcurves.h"
#include "delaytime.h"
#include "orvderivedvalues.h"
#include "treeitem.h"

#include <QDebug>

namespace {

// The id item is a child of the output, so the channel index comes from the parent address.
// Without a parent the index is -1.
FullCurveId measurementCurveId(const TreeItemAddress &idAddress)
{
    const TreeItemAddress output = idAddress.parentAddress();
    return FullCurveId(CurveType::Measurement, ChannelKind::Output, output.isEmpty() ? -1 : output.lastIndex());
}

}

MeasurementCurveCalculator::MeasurementCurveCalculator(const AbstractMeasurementCurves *source, DevicePreset *preset,
                                                       const TreeItemAddress &idAddress,
                                                       const TreeItemAddress &distanceAddress, QObject *parent)
    : CurveCalculatorBase(measurementCurveId(idAddress), preset, parent)
    , m_idAddress(idAddress)
    , m_distanceAddress(distanceAddress)
    , m_source(source)
    , m_result(emptySampledResult())
{
    // Only these two values are watched, so EQ or gain edits on the output do not cause the
    // measurement to be fetched again.
    addWatchedAddress(idAddress);
    addWatchedAddress(distanceAddress);
}

MeasurementCurveCalculator::~MeasurementCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> MeasurementCurveCalculator::resultFormats() const
{
    return {SampledSpectrum};
}

SampledResult MeasurementCurveCalculator::sampledResult() const
{
    return m_result;
}

void MeasurementCurveCalculator::actuallyCompute()
{
    const TreeItem *idItem = presetItem(m_idAddress);
    const TreeItem *distanceItem = presetItem(m_distanceAddress);
    if (!idItem || !distanceItem || !m_source) {
        // The output went away before the curve was asked for; the rebuilt
        // calculators will show the new layout.
        qWarning().noquote() << "No measurement for" << curveId().toString() << "- its preset items are gone";
        // Clears the previous curve so that no outdated one remains, and still reports completion,
        // as the normal path does.
        m_result = emptySampledResult();
        reportComputationFinished();
        return;
    }

    const int id = idItem->value().toInt();
    SampledResult r = m_source->curveForId(id);
    // The curve for id 0 is also taken from the source, but keeps the sampling data it came with,
    // whatever the microphone distance.
    if (id != 0) {
        // The time the sound took from speaker to microphone.
        const double distance = distanceItem->value().toDouble();
        // Distance over speed gives the time, so twice the distance means twice the delay.
        const UnitConverters::DelayTime flight{distance / Orv::speedOfSound, 20.0, 48000.0};
        // Rebuilt from its own old value: the sampling is kept and the flight time added to it.
        r.second = ZevAlgo::SamplingMetaData(flight, r.second);
    }
    m_result = r;
    reportComputationFinished();
}
