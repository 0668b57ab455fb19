/*
 * Computes an output's curve by passing a copy of the pre-FIR spectrum through the output's chain.
 * On the source's own sampling the result is stored for later reads, while a request for another
 * sampling runs the same chain on the spot and stores nothing. Source and FIR calculator are both
 * dependencies, because the chain reads the spectrum of the one and the finished design of the
 * other.
 */
#include "outputcurvecalculator.h"

#include "curveresponses.h"
#include "fircurvecalculator.h"
#include "firfilter.h"
#include "firsourcecurvecalculator.h"
#include "treeitem.h"

#include <QDebug>

#include <algorithm>

OutputCurveCalculator::OutputCurveCalculator(std::shared_ptr<FirSourceCurveCalculator> source,
                                             std::shared_ptr<FirCurveCalculator> fir, DevicePreset *preset,
                                             const TreeItemAddress &outputAddress, QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::Net, ChannelKind::Output,
                                      outputAddress.isEmpty() ? -1 : outputAddress.lastIndex()),
                          preset, parent)
    , m_source(source)
    , m_fir(fir)
    , m_outputAddress(outputAddress)
    , m_result(emptySampledResult())
{
    addWatchedAddress(outputAddress);
    addDependency(std::move(source));
    addDependency(std::move(fir));
}

OutputCurveCalculator::~OutputCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> OutputCurveCalculator::resultFormats() const
{
    return {SampledSpectrum, ResampledSpectrum};
}

SampledResult OutputCurveCalculator::sampledResult() const
{
    return m_result;
}

SampledResult OutputCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    SampledResult r = m_source->resampledResult(sampling);
    applyOutputChain(r);
    return r;
}

void OutputCurveCalculator::actuallyCompute()
{
    SampledResult r = m_source->sampledResult();
    if (!applyOutputChain(r)) {
        qWarning().noquote() << "No output curve for" << curveId().toString() << "- its output is gone";
        r = emptySampledResult();
    }
    // Stored before the report, so that whoever reads the curve on hearing of its completion gets
    // the new one.
    m_result = r;
    reportComputationFinished();
}

bool OutputCurveCalculator::applyOutputChain(SampledResult &r) const
{
    const TreeItem *output = presetItem(m_outputAddress);
    if (!output)
        return false;
    const QString muteTag = QStringLiteral("mute");
    // Mute overrides the rest of the chain: all bins become zero, also those above the FIR's
    // limit, and true tells the caller that this is a valid curve.
    if (output->hasChild(muteTag) && output->childValue(muteTag).toBool()) {
        std::fill(r.first.begin(), r.first.end(), std::complex<float>());
        return true;
    }

    // The FIR exists once the FIR calculator has completed, which the output
    // curve waits for; without one the FIR counts as a unit tap at 48 kHz.
    const ZevAlgo::FirFilter *fir = m_fir->firFilter();
    const double limit = (fir ? fir->sampling().sampleRate : 48000.0) / 2.0;
    QVector<double> frequencies = ZevAlgo::binFrequencies(r.second);
    // Relies on ascending bin frequencies. A 48 kHz FIR gives a limit of 24000 Hz: a bin at
    // exactly 24000 Hz stays in, and the first one above it ends the list.
    const auto above = std::find_if(frequencies.cbegin(), frequencies.cend(), [limit](double f) { return f > limit; });
    frequencies.resize(int(above - frequencies.cbegin()));

    applyFilterItems(r.first, frequencies, output->children(QStringLiteral("filter")));
    if (fir) {
        // The minimum covers a spectrum with fewer values than its sampling has bins, such as an
        // empty one.
        const int n = std::min(r.first.size(), frequencies.size());
        std::complex<float> *values = r.first.data();
        for (int i = 0; i < n; ++i)
            values[i] = std::complex<float>(std::complex<double>(values[i]) * fir->response(2.0 * M_PI * frequencies.at(i)));
    }
    applyGainDelayPolarity(r.first, frequencies, output);
    return true;
}
