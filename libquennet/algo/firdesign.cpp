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
    const double binSpacingHz = g.angularStep / (2 * M_PI);

    arma::cx_vec D = replaceTargetPhaseByDelay(targetOnGrid(target, g), g, p.targetDelay);
    arma::cx_vec Ms(n, arma::fill::ones);
    double centroid = 0.0;
    if (p.equalizeMeasurement && !measurement.empty()) {
        const double pressure = std::pow(10.0, p.targetSpl / 20) * referencePressure;
        // A measured value that is not a number (the 0 / 0 of a filter at the
        // Nyquist bin, a damaged file) counts as silence. Kept, it would
        // spoil the energy centroid and, through the running sums of the
        // octave smoothing, every band that reaches it, which the floor below
        // then lifts to a 40 dB boost.
        arma::cx_vec O = resampleNearest(measurement, measurementSampling, g);
        O.elem(arma::find_nonfinite(O)).zeros();
        centroid = energyCentroidIndex(O);
        const arma::vec A = equalisedMagnitude(arma::abs(O), p, binSpacingHz);
        for (arma::uword i = 0; i < n; ++i) {
            // The smoothed magnitude with the measured phase.
            const double magnitude = std::abs(O[i]);
            Ms[i] = magnitude > 0 ? O[i] / magnitude * A[i] : std::complex<double>(A[i], 0.0);
        }
        D = D * pressure / Ms;
    }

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

    const arma::fvec taps = p.useOptimizer ? optimisedFirTaps(D, g, window, Ms, p.targetDelay)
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
    RealFft fft(sampling.pointCount);
    return std::make_unique<FirFilter>(sampling, taps, fft, window);
}

}
