/*
 * Turns an output's measured speaker curve into the curve that a FIR design starts from, by
 * multiplying in the output's EQ responses and then one level factor. The computation runs this
 * chain on the measurement's own bins and keeps the result, while a request for another sampling
 * runs it again on resampled data and stores nothing. Both paths read the preset at the moment
 * they run. The EQ step also checks that the output still exists, so it has to succeed before the
 * level step runs.
 */
#include "firsourcecurvecalculator.h"

#include "abstractmeasurementcurves.h"
#include "curveresponses.h"
#include "devicepreset.h"
#include "measurementcurvecalculator.h"
#include "orvoutputlevels.h"
#include "orvpresetcontext.h"
#include "spectrumhelpers.h"
#include "treeitem.h"

#include <QDebug>

#include <armadillo>

#include <cmath>

namespace {

const QString measurementIdTag = QStringLiteral("measurement-id");
const QString crossoverFirTag = QStringLiteral("crossover-fir");

}

FirSourceCurveCalculator::FirSourceCurveCalculator(std::shared_ptr<MeasurementCurveCalculator> measurement,
                                                   DevicePreset *preset, const TreeItemAddress &outputAddress,
                                                   const AbstractMeasurementCurves *source, QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::PreFir, ChannelKind::Output,
                                      outputAddress.isEmpty() ? -1 : outputAddress.lastIndex()),
                          preset, parent)
    , m_measurement(measurement)
    , m_outputAddress(outputAddress)
    , m_result(emptySampledResult())
{
    // The whole output is watched because EQs, level and measurement id all lie below it;
    // isRelevantChange then takes the FIR settings out again.
    addWatchedAddress(outputAddress);
    // The member was copied from the parameter in the initialiser list, so the parameter can be
    // moved from here. Moving it earlier would leave m_measurement null.
    addDependency(std::move(measurement));
    if (source) {
        source->connectMeasurementVoltageChanged(
            this, [this](int measurementId, double volts) { onMeasurementVoltageChanged(measurementId, volts); });
    }
}

FirSourceCurveCalculator::~FirSourceCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> FirSourceCurveCalculator::resultFormats() const
{
    return {SampledSpectrum, ResampledSpectrum};
}

SampledResult FirSourceCurveCalculator::sampledResult() const
{
    return m_result;
}

SampledResult FirSourceCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    // Starts from the raw measurement and not from m_result, so the EQs are evaluated at the
    // requested bins themselves and only the measured data carries the nearest-bin error.
    const SampledResult measured = m_measurement->sampledResult();
    const std::vector<std::complex<float>> values(measured.first.cbegin(), measured.first.cend());
    const arma::cx_vec resampled = ZevAlgo::resampleNearest(values, measured.second, sampling);

    SampledResult r(QVector<std::complex<float>>(int(resampled.n_elem)), sampling);
    for (arma::uword i = 0; i < resampled.n_elem; ++i)
        r.first[int(i)] = std::complex<float>(resampled[i]);
    if (applyOutputEqs(r))
        applyLevel(r);
    return r;
}

void FirSourceCurveCalculator::onMeasurementVoltageChanged(int measurementId, double)
{
    const TreeItem *output = presetItem(m_outputAddress);
    // Several outputs may use different measurements, so a new voltage matters only when its id is
    // the one this output names.
    if (output && output->hasChild(measurementIdTag) && output->childValue(measurementIdTag).toInt() == measurementId)
        inputChanged();
}

bool FirSourceCurveCalculator::isRelevantChange(const TreeItemAddress &changed) const
{
    // Matches the crossover FIR item and everything below it. Without this, each FIR edit would
    // invalidate the source curve as well as the filter designed from it.
    return !changed.startsWith(m_outputAddress + TreeItemAddress{crossoverFirTag});
}

void FirSourceCurveCalculator::actuallyCompute()
{
    SampledResult r = m_measurement->sampledResult();
    // An output that is gone gives an empty curve, not the bare measurement, and the computation
    // is still reported as finished.
    if (applyOutputEqs(r)) {
        applyLevel(r);
    } else {
        qWarning().noquote() << "No pre-FIR curve for" << curveId().toString() << "- its output is gone";
        r = emptySampledResult();
    }
    m_result = r;
    reportComputationFinished();
}

bool FirSourceCurveCalculator::applyOutputEqs(SampledResult &r) const
{
    const TreeItem *output = presetItem(m_outputAddress);
    if (!output)
        return false;
    applyFilterItems(r.first, ZevAlgo::binFrequencies(r.second), output->children(QStringLiteral("eq")));
    return true;
}

void FirSourceCurveCalculator::applyLevel(SampledResult &r) const
{
    // Needs an existing output, since the item is dereferenced unchecked; callers ensure this by
    // calling applyOutputEqs first.
    const DevicePreset *preset = this->preset();
    // Decibels to an amplitude factor: a system gain of 20 dB gives 10, and -20 dB gives 0.1.
    double g = std::pow(10.0, Orv::outputSystemGain(preset, m_outputAddress) / 20.0);
    const int measurementId = preset->item(m_outputAddress)->childValue(measurementIdTag).toInt();
    // Id 0 has no drive voltage to normalise from, so only the system gain applies. For other ids,
    // a measurement driven at twice the reference voltage is halved.
    if (measurementId != 0) {
        const double volts = preset->value(OrvPresetContext::measurementVoltageAddress(measurementId)).toDouble();
        // Normalised from the drive voltage to 0 dBu.
        g = Orv::amplifierDbuReferenceVolts / volts * g;
    }
    const float factor = float(g);
    for (std::complex<float> &value : r.first)
        value *= factor;
}
