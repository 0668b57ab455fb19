/*
 * Describes a sampled frequency axis by its rate, point count and derived angular step, together
 * with a time offset. The other constructors here delegate to the one that computes the step,
 * which keeps it consistent with rate and count at construction.
 */
#include "samplingmetadata.h"

#include "delaytime.h"

#include <cmath>

namespace ZevAlgo {

namespace {

double angularStepFor(double sampleRate, int pointCount)
{
    // Unsigned on purpose: an empty sampling keeps a finite (tiny) step.
    const unsigned intervals = static_cast<unsigned>(pointCount) - 1u;
    // The points span 0 to half the sample rate, both included: 48000 Hz and 8193 points give
    // 48000 * pi / 8192, about 18.4 rad/s or 2.93 Hz.
    return sampleRate * M_PI / intervals;
}

}

SamplingMetaData::SamplingMetaData()
    : SamplingMetaData(defaultSampleRate, defaultPointCount, 0.0)
{
}

SamplingMetaData::SamplingMetaData(double sampleRate, int pointCount, double timeOffsetMs)
    : sampleRate(sampleRate)
    , pointCount(pointCount)
    , angularStep(angularStepFor(sampleRate, pointCount))
    , timeOffset(timeOffsetMs)
{
}

// The offset replaces that of the base rather than adding to it.
SamplingMetaData::SamplingMetaData(const UnitConverters::DelayTime &offset, const SamplingMetaData &base)
    : SamplingMetaData(base.sampleRate, base.pointCount, offset.time * 1000.0)
{
}

bool SamplingMetaData::operator==(const SamplingMetaData &other) const
{
    // Exact floating-point comparison: samplings match only when their values are identical.
    return sampleRate == other.sampleRate && pointCount == other.pointCount
        && angularStep == other.angularStep && timeOffset == other.timeOffset;
}

QVector<double> binFrequencies(const SamplingMetaData &sampling)
{
    QVector<double> frequencies;
    if (sampling.pointCount <= 0)
        return frequencies;
    frequencies.reserve(sampling.pointCount);
    for (int i = 0; i < sampling.pointCount; ++i)
        frequencies.append(i * sampling.angularStep / (2.0 * M_PI));
    return frequencies;
}

}

SampledResult emptySampledResult()
{
    return SampledResult(QVector<std::complex<float>>(), ZevAlgo::SamplingMetaData(48000.0, 0, 0.0));
}
