#include "firdesign.h"

#include "crossovertarget.h"
#include "filterdesignerror.h"
#include "firdesignsteps.h"
#include "firfilter.h"
#include "realfft.h"
#include "spectrumhelpers.h"

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace ZevAlgo {

namespace {

// The level max(S1) / this, with S1 the speaker's magnitude smoothed over
// +-1 octave, is where a low-pass-only design stops following the speaker's
// low roll-off. About -10 dB; the stored designs were made with exactly this
// float, not with sqrt(10).
constexpr float lowPassOnlyLevelDivisor = 3.1627767f;

// Sound pressure of 0 dB SPL, Pa.
constexpr double referencePressure = 2e-5;

void checkArguments(const FirDesignParameters &p, const SamplingMetaData &outputSampling)
{
    if (p.taps < 1 || p.taps > maxFirDesignTaps) {
        throw FilterDesignError(QStringLiteral("A FIR filter has 1 to %1 taps; %2 taps cannot be designed.")
                                    .arg(maxFirDesignTaps)
                                    .arg(p.taps));
    }
    if (!(outputSampling.sampleRate > 0.0) || !std::isfinite(outputSampling.sampleRate)) {
        throw FilterDesignError(QStringLiteral("A FIR filter cannot be designed for the sample rate %1 Hz.")
                                    .arg(outputSampling.sampleRate));
    }
    if (outputSampling.pointCount < 2) {
        throw FilterDesignError(QStringLiteral("A FIR filter cannot be designed on a grid of %1 points.")
                                    .arg(outputSampling.pointCount));
    }
}

// The speaker's magnitude as the design divides by it: with lowPassOnly its
// low roll-off is filled up to about -10 dB of its smoothed peak, then it is
// smoothed by fractional octaves and floored 40 dB below its peak.
arma::vec equalisedMagnitude(arma::vec A, const FirDesignParameters &p, double binSpacingHz)
{
    if (p.lowPassOnly) {
        const arma::vec S1 = smoothFractionalOctave(A, binSpacingHz, 1.0);
        const double level = S1.max() / static_cast<double>(lowPassOnlyLevelDivisor);
        arma::uword k = 1;
        while (k < A.n_elem && !(static_cast<float>(A[k]) > level))
            ++k;
        A.head(std::min(k, A.n_elem)).fill(level);
    }
    A = smoothFractionalOctave(A, binSpacingHz, p.smoothingOctFraction);
    return arma::max(A, arma::vec(A.n_elem, arma::fill::value(A.max() / 100)));
}

// What a design takes of the measured speaker: its spectrum on the design
// grid with the smoothed magnitude and the measured phase, and the energy
// centroid (in samples) of its impulse response.
struct Equalisation
{
    arma::cx_vec Ms;
    double centroid = 0.0;
};

Equalisation computeEqualisation(const std::vector<std::complex<float>> &measurement,
                                 const SamplingMetaData &measurementSampling, const FirDesignParameters &p,
                                 const SamplingMetaData &g)
{
    const arma::uword n = static_cast<arma::uword>(g.pointCount);
    const double binSpacingHz = g.angularStep / (2 * M_PI);
    // A measured value that is not a number (the 0 / 0 of a filter at the
    // Nyquist bin, a damaged file) counts as silence. Kept, it would spoil
    // the energy centroid and, through the running sums of the octave
    // smoothing, every band that reaches it, which the floor below then
    // lifts to a 40 dB boost.
    arma::cx_vec O = resampleNearest(measurement, measurementSampling, g);
    O.elem(arma::find_nonfinite(O)).zeros();
    Equalisation e;
    e.centroid = energyCentroidIndex(O);
    const arma::vec A = equalisedMagnitude(arma::abs(O), p, binSpacingHz);
    e.Ms.set_size(n);
    for (arma::uword i = 0; i < n; ++i) {
        const double magnitude = std::abs(O[i]);
        e.Ms[i] = magnitude > 0 ? O[i] / magnitude * A[i] : std::complex<double>(A[i], 0.0);
    }
    return e;
}

// The equalisations of the last speakers designed for. A preset switch or a
// crossover edit designs new filters for the same speakers, and their
// equalisation depends only on the measurement, the design grid and the
// magnitude settings (lowPassOnly, smoothing), never on the target, the
// latency or the level: such designs take it from here, bit for bit what
// they would compute. Shared by the design threads.
class EqualisationCache
{
public:
    static EqualisationCache &instance()
    {
        static EqualisationCache cache;
        return cache;
    }

    std::shared_ptr<const Equalisation> equalisation(const std::vector<std::complex<float>> &measurement,
                                                     const SamplingMetaData &measurementSampling,
                                                     const FirDesignParameters &p, const SamplingMetaData &g)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Entry &entry : m_entries) {
                if (entry.matches(measurement, measurementSampling, p, g)) {
                    entry.lastUse = ++m_uses;
                    return entry.result;
                }
            }
        }
        // Computed outside the lock: designs of other speakers go on meanwhile.
        auto result = std::make_shared<const Equalisation>(computeEqualisation(measurement, measurementSampling, p, g));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= capacity) {
            const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                                 [](const Entry &a, const Entry &b) { return a.lastUse < b.lastUse; });
            m_entries.erase(oldest);
        }
        m_entries.push_back(Entry{measurement, measurementSampling.angularStep, g.pointCount, g.angularStep,
                                  p.lowPassOnly, p.smoothingOctFraction, result, ++m_uses});
        return result;
    }

private:
    // More than the outputs of any device, so that a whole preset's
    // speakers stay.
    static constexpr size_t capacity = firDesignKeptEqualisations;

    struct Entry
    {
        std::vector<std::complex<float>> measurement;
        double measurementStep;
        int gridPoints;
        double gridStep;
        bool lowPassOnly;
        double smoothingOctFraction;
        std::shared_ptr<const Equalisation> result;
        std::uint64_t lastUse;

        bool matches(const std::vector<std::complex<float>> &m, const SamplingMetaData &ms,
                     const FirDesignParameters &p, const SamplingMetaData &g) const
        {
            // Bitwise, so that a value that is not a number matches itself.
            return measurementStep == ms.angularStep && gridPoints == g.pointCount && gridStep == g.angularStep
                && lowPassOnly == p.lowPassOnly && smoothingOctFraction == p.smoothingOctFraction
                && measurement.size() == m.size()
                && std::memcmp(measurement.data(), m.data(), m.size() * sizeof(std::complex<float>)) == 0;
        }
    };

    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::uint64_t m_uses = 0;
};

struct DesignedTaps
{
    std::vector<float> taps;
    std::vector<float> window;
};

// The taps and window of a design on the grid of the sample rate fs. Every
// spectrum is freed before the caller transforms the taps for the result, so
// that a design's memory peaks lower.
DesignedTaps designTaps(const std::vector<std::complex<float>> &measurement,
                        const SamplingMetaData &measurementSampling, const FirDesignParameters &p,
                        const CrossoverTarget &target, double fs)
{
    const SamplingMetaData g = firDesignGrid(fs);
    const arma::uword n = static_cast<arma::uword>(g.pointCount);

    arma::cx_vec D = replaceTargetPhaseByDelay(targetOnGrid(target, g), g, p.targetDelay);
    std::shared_ptr<const Equalisation> equalised;
    if (p.equalizeMeasurement && !measurement.empty()) {
        const double pressure = std::pow(10.0, p.targetSpl / 20) * referencePressure;
        equalised = EqualisationCache::instance().equalisation(measurement, measurementSampling, p, g);
        D = D * pressure / equalised->Ms;
    }
    const double centroid = equalised ? equalised->centroid : 0.0;

    const int L = p.taps;
    arma::fvec window(L, arma::fill::ones);
    if (p.irWindowing) {
        // The fade-in covers the part of the taps before the speaker's
        // energy centroid meets the latency, the fade-out the rest.
        const double x = (fs * p.targetDelay - centroid) / L;
        const double a = std::clamp(x, 0.0, 1.0);
        const double r = std::clamp(1.0 - x, 0.0, 1.0);
        window = halfHannWindow(L, static_cast<float>(a / 2), static_cast<float>(r / 2));
    }

    const arma::fvec taps = p.useOptimizer
        ? optimisedFirTaps(D, g, window, equalised ? equalised->Ms : arma::cx_vec(n, arma::fill::ones),
                           p.targetDelay)
        : directFirTaps(D, window);
    if (!taps.is_finite()) {
        throw FilterDesignError(QStringLiteral("The FIR design gave taps that are not numbers: "
                                               "the measurement may be silent or the target undefined."));
    }
    return {arma::conv_to<std::vector<float>>::from(taps), arma::conv_to<std::vector<float>>::from(window)};
}

}

std::unique_ptr<FirFilter> designFirFilter(const std::vector<std::complex<float>> &measurement,
                                           const SamplingMetaData &measurementSampling,
                                           const FirDesignParameters &p, const CrossoverTarget &target,
                                           const SamplingMetaData &outputSampling)
{
    checkArguments(p, outputSampling);
    const DesignedTaps designed = designTaps(measurement, measurementSampling, p, target, outputSampling.sampleRate);
    return firFromTaps(designed.taps, outputSampling, designed.window);
}

std::unique_ptr<FirFilter> identityFir(int n, const SamplingMetaData &sampling)
{
    if (n < 1)
        throw std::out_of_range("identityFir: a FIR filter needs at least one tap");
    std::vector<float> taps(static_cast<size_t>(n), 0.0f);
    taps[0] = 1.0f;
    return firFromTaps(taps, sampling);
}

std::unique_ptr<FirFilter> firFromTaps(const std::vector<float> &taps, const SamplingMetaData &sampling,
                                       const std::vector<float> &window)
{
    return std::make_unique<FirFilter>(sampling, taps, RealFft::ofThisThread(sampling.pointCount), window);
}

}
