/*
 * Adds the spectra of the source curves into one. resampledResult() does the work afresh on each
 * call, from the results the sources hold on their own samplings; actuallyCompute() stores its
 * outcome for the default sampling, which sampledResult() then returns.
 */
#include "sumcurvecalculator.h"

#include <QtMath>

SumCurveCalculator::SumCurveCalculator(const QList<std::shared_ptr<CurveCalculator>> &sources, int input,
                                       QObject *parent)
    : CurveCalculatorBase(FullCurveId(CurveType::Sum, ChannelKind::Input, input), nullptr, parent)
    , m_sources(sources)
    , m_result(QVector<std::complex<float>>(), ZevAlgo::SamplingMetaData())
{
    for (const std::shared_ptr<CurveCalculator> &source : sources)
        addDependency(source);
}

SumCurveCalculator::~SumCurveCalculator() = default;

QList<CurveCalculator::ResultFormat> SumCurveCalculator::resultFormats() const
{
    return {SampledSpectrum, ResampledSpectrum};
}

SampledResult SumCurveCalculator::sampledResult() const
{
    return m_result;
}

SampledResult SumCurveCalculator::resampledResult(const ZevAlgo::SamplingMetaData &sampling) const
{
    const QVector<double> frequencies = ZevAlgo::binFrequencies(sampling);
    QVector<std::complex<float>> sum(frequencies.size());
    std::complex<float> *acc = sum.data();
    for (const std::shared_ptr<CurveCalculator> &source : m_sources) {
        const SampledResult s = source->sampledResult();
        const int n = s.first.size();
        if (n == 0)
            continue;
        const double binWidth = s.second.angularStep / (2.0 * M_PI);  // Hz
        const double advance = s.second.timeOffset / 1000.0;          // s
        const std::complex<float> *values = s.first.constData();
        for (int i = 0; i < frequencies.size(); ++i) {
            // The frequency counted in the source's bins: with bins 2.93 Hz apart (48000 / 16384),
            // 1000 Hz gives x = 341.33, so k = 341 and w = 0.33, a third of the way to bin 342.
            const double x = frequencies.at(i) / binWidth;
            // Written as a negation so that a NaN is skipped too.
            if (!(x > 0.0 && x < n))
                continue;
            const int k = int(x);
            const float w = float(x - k);
            // From x = n - 1 on there is no upper neighbour, and the last bin's value is taken
            // unchanged.
            const std::complex<float> v = k + 1 < n ? (1.0f - w) * values[k] + w * values[k + 1] : values[k];
            // Takes back the propagation time the measurement was stamped with.
            const float theta = float(2.0 * M_PI * advance * frequencies.at(i));
            // A time offset of 0.25 ms turns 1000 Hz forward by a quarter turn.
            acc[i] += v * std::polar(1.0f, theta);
        }
    }
    return SampledResult(sum, sampling);
}

void SumCurveCalculator::actuallyCompute()
{
    m_result = resampledResult(ZevAlgo::SamplingMetaData());
    reportComputationFinished();
}
