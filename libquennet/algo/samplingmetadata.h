#ifndef SAMPLINGMETADATA_H
#define SAMPLINGMETADATA_H

#include <QPair>
#include <QVector>

#include <complex>

namespace UnitConverters {
struct DelayTime;
}

namespace ZevAlgo {

// Layout of a sampled half spectrum: bin i lies at i * angularStep rad/s,
// bin 0 at 0 Hz and bin pointCount - 1 at half the sample rate.
struct SamplingMetaData
{
    static constexpr double defaultSampleRate = 48000.0;  // Hz
    static constexpr int defaultPointCount = 8193;

    // The default grid: 48000 Hz, 8193 points, no time offset.
    SamplingMetaData();
    // angularStep = sampleRate * pi / (pointCount - 1), the subtraction done
    // unsigned as the stored curves expect (0 points gives a tiny step).
    SamplingMetaData(double sampleRate, int pointCount, double timeOffsetMs = 0.0);
    // Rate and point count of base, time offset from the delay (s -> ms).
    SamplingMetaData(const UnitConverters::DelayTime &offset, const SamplingMetaData &base);

    double sampleRate;   // Hz
    int pointCount;      // bins from 0 Hz to sampleRate / 2 inclusive
    double angularStep;  // rad/s between bins
    double timeOffset;   // ms

    bool operator==(const SamplingMetaData &other) const;
    bool operator!=(const SamplingMetaData &other) const { return !(*this == other); }
};

// Frequencies in Hz of the bins of a sampling: i * angularStep / (2 pi).
QVector<double> binFrequencies(const SamplingMetaData &sampling);

}

// A sampled complex curve with its sampling.
using SampledResult = QPair<QVector<std::complex<float>>, ZevAlgo::SamplingMetaData>;

// A complex curve on a frequency grid: values and frequencies (Hz), same length.
using GridResult = QPair<QVector<std::complex<double>>, QVector<double>>;

// No values; 48000 Hz, 0 points, no time offset.
SampledResult emptySampledResult();

#endif // SAMPLINGMETADATA_H
