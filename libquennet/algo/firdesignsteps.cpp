/*
 * Turns a crossover target into FIR taps in steps that can be called one by one. The target is
 * sampled on the design grid, its upper phase is replaced by a delay, and an inverse FFT times a
 * window gives the direct taps. optimisedFirTaps then lets a simplex search bend these taps: each
 * trial goes through legendreTaps, the context's transform and designError, which returns one
 * score. ErrorTerms holds what stays fixed during a search, while the context's response buffer is
 * overwritten by each trial. All spectra passed in together must have the bin count of the grid.
 */
#include "firdesignsteps.h"

#include "crossovertarget.h"
#include "filterdesignerror.h"
#include "firdesign.h"
#include "firdesigncontext.h"
#include "realfft.h"
#include "simplexsearch.h"
#include "spectrumhelpers.h"

#include <armadillo>
#include <boost/math/special_functions/legendre.hpp>

#include <algorithm>
#include <cmath>

namespace ZevAlgo {

SamplingMetaData firDesignGrid(double sampleRate)
{
    return SamplingMetaData(sampleRate, firDesignPointCount);
}

arma::cx_vec targetOnGrid(const CrossoverTarget &target, const SamplingMetaData &g)
{
    arma::cx_vec T(g.pointCount, arma::fill::none);
    // Each frequency is computed from its index, not by adding up steps, so rounding errors do not
    // accumulate towards the top bins.
    for (int i = 0; i < g.pointCount; ++i)
        T[i] = target.response(i * g.angularStep);
    return T;
}

int delayPhaseStartIndex(const arma::vec &phi, const SamplingMetaData &g, double tau, int m)
{
    const int n = static_cast<int>(phi.n_elem);
    int start = 0;
    // There is no early exit, so the last bin that passes the test wins. With n = 1000 and m = 10
    // the last i is 988, which reads phi[989]; bins 990 to 999 are never looked at. A spectrum of
    // m + 1 bins or fewer skips the loop and gives 0.
    for (int i = 0; i <= n - m - 2; ++i) {
        // The step to the next bin, wrapped to (-3 pi / 2, pi / 2]: a phase
        // that falls (a delay) by up to 3 pi / 2 per bin counts as falling.
        double u = phi[i] - phi[i + 1];
        if (u > M_PI / 2)
            u -= 2 * M_PI;
        else if (u <= -3 * M_PI / 2)
            u += 2 * M_PI;
        // A phase that is not a number fails this comparison and leaves start as it was.
        if (u / g.angularStep > tau)
            start = i + 1;
    }
    return start;
}

arma::cx_vec replaceTargetPhaseByDelay(const arma::cx_vec &target, const SamplingMetaData &g, double tau)
{
    const int n = static_cast<int>(target.n_elem);
    const arma::vec phi = arma::arg(target);
    // The top hundredth of the bins is left out of the search; below 100 bins the integer division
    // gives 0 and none is.
    const int d = delayPhaseStartIndex(phi, g, tau, n / 100);
    arma::cx_vec result(n, arma::fill::none);
    // The offset that makes both branches agree at bin d. With phi[d] = 0.5 and d * angularStep *
    // tau = 2, joint is 2.5 and the target's own phase there becomes -2, just what the delay
    // gives. The test on d matters for an empty target, where phi[0] does not exist.
    const double joint = d < n ? phi[d] + d * g.angularStep * tau : 0.0;
    for (int i = 0; i < n; ++i) {
        const double phase = i < d ? phi[i] - joint : -i * g.angularStep * tau;
        // Not std::polar, which needs a magnitude that is a number.
        result[i] = std::abs(target[i]) * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return result;
}

arma::fvec directFirTaps(const arma::cx_vec &halfSpectrum, const arma::fvec &window)
{
    // The size below 2 has to be tested first: the counts are unsigned, so 2 * 0 - 2 would wrap to
    // a huge number and let any window through. Five bins stand for 8 samples and so allow up to 8
    // taps.
    if (halfSpectrum.n_elem < 2 || window.n_elem > 2 * halfSpectrum.n_elem - 2) {
        throw FilterDesignError(QStringLiteral("A FIR design of %1 taps needs at least as many spectrum bins, "
                                               "not %2.")
                                    .arg(window.n_elem)
                                    .arg(halfSpectrum.n_elem < 2 ? 0 : 2 * halfSpectrum.n_elem - 2));
    }
    const arma::vec h = inverseRealFft(halfSpectrum);
    arma::fvec taps(window.n_elem);
    // The window is laid on from sample 0, so the impulse is centred in it only if the spectrum's
    // phase already carries the wanted delay.
    for (arma::uword i = 0; i < window.n_elem; ++i)
        taps[i] = static_cast<float>(window[i] * h[i]);
    return taps;
}

namespace {

// The level of one magnitude: 20 log10(max(v, 0.0001)).
double levelDb(double v)
{
    // The floor keeps a zero magnitude at -80 dB instead of minus infinity, which would spoil the
    // whole error sum.
    return 20 * std::log10(std::max(v, 0.0001));
}

// A phase step wrapped to (-pi, pi].
double wrappedStep(double u)
{
    // One correction is enough, because the difference of two phases from std::arg stays within -2
    // pi to 2 pi. A step from 3.0 to -3.0 is -6.0 and becomes about 0.283.
    if (u > M_PI)
        return u - 2 * M_PI;
    if (u <= -M_PI)
        return u + 2 * M_PI;
    return u;
}

// The angular step as the stored designs divide phase steps by it: the bin
// spacing in Hz times 2 pi, which can differ from the step in the last bit.
double slopeStep(const SamplingMetaData &g)
{
    // Reducing this to angularStep could change the last bit of the scores, and with it the path
    // of a search.
    return (g.angularStep / (2 * M_PI)) * (2 * M_PI);
}

// What firDesignError takes of the design spectrum and the speaker, fixed
// for a whole search.
struct ErrorTerms
{
    ErrorTerms(const arma::vec &absD, const arma::cx_vec &M, const SamplingMetaData &g)
        : absD(absD)
        , levelD(magnitudeDb(absD))
        , absM(arma::abs(M))
        , M(M)
        , frequency(M.n_elem)
        , step(slopeStep(g))
    {
        const double binSpacingHz = g.angularStep / (2 * M_PI);
        // The lower clamp also keeps bin 0, at 0 Hz, from dividing by zero in the weight.
        for (arma::uword i = 0; i < frequency.n_elem; ++i)
            frequency[i] = std::clamp(i * binSpacingHz, 20.0, 20000.0);
    }

    // absD and M are references, so the caller's vectors must outlive this object;
    // optimisedFirTaps keeps absD in a local variable for that reason.
    const arma::vec &absD;
    const arma::vec levelD;
    const arma::vec absM;
    const arma::cx_vec &M;
    arma::vec frequency;  // Hz, clamped to 20 Hz .. 20 kHz
    double step;  // what phase steps are divided by
};

// The two overloads let designError take the context's float response as well as a double one and
// do its sums in double either way.
std::complex<double> widened(const std::complex<float> &v)
{
    return {v.real(), v.imag()};
}

const std::complex<double> &widened(const std::complex<double> &v)
{
    return v;
}

// firDesignError in one pass over the bins, without temporaries: the search
// calls it about 1800 times.
template<typename Response>
double designError(const ErrorTerms &terms, const Response &R, double tau)
{
    double e1 = 0.0;
    double e2 = 0.0;
    double previousPhase = 0.0;
    for (arma::uword i = 0; i < terms.M.n_elem; ++i) {
        const std::complex<double> r = widened(R[i]);
        const double absR = std::abs(r);
        // Taking the larger magnitude keeps a bin in the score when just one of the two responses
        // is strong there. With |R| = 0.5, |D| = 1 and |M| = 1 at 1000 Hz the weight is 0.001; the
        // level error of 6.02 dB then adds about 0.036 to e1.
        const double weight = std::max(absR, terms.absD[i]) * terms.absM[i] / terms.frequency[i];
        const double levelError = terms.levelD[i] - levelDb(absR);
        e1 += weight * (levelError * levelError);
        const double phase = std::arg(r * terms.M[i]);
        // Bin 0 has no bin below it, so its phase only seeds previousPhase.
        if (i >= 1) {
            const double slopeError = wrappedStep(phase - previousPhase) / terms.step - tau;
            e2 += weight * (slopeError * slopeError);
        }
        previousPhase = phase;
    }
    // Slope errors are in seconds and thus tiny numbers: with the factor, 1 ms weighs as much as a
    // level error of about 0.03 dB.
    return std::sqrt(e1 + 1000 * e2);
}

double objectiveOf(const arma::vec &theta, const arma::fvec &directTaps, const arma::fmat &basis,
                   FirDesignContext &context, const ErrorTerms &terms, double tau)
{
    // The response is a reference into the context's buffer and is fully used here before the next
    // trial overwrites it.
    return designError(terms, context.sampledResponse(legendreTaps(theta, directTaps, basis)), tau);
}

}

arma::fvec optimisedFirTaps(const arma::cx_vec &D, const SamplingMetaData &g, const arma::fvec &window,
                            const arma::cx_vec &Ms, double tau, SimplexResult *search)
{
    // This also checks the window length before the search starts. On the early return below,
    // search is left untouched.
    const arma::fvec directTaps = directFirTaps(D, window);
    // Taps that are not numbers cannot be improved; the caller refuses them.
    if (!directTaps.is_finite())
        return directTaps;
    const arma::fmat basis = legendreBasis(static_cast<int>(window.n_elem));
    FirDesignContext context(g);
    const arma::vec absD = arma::abs(D);
    const ErrorTerms terms(absD, Ms, g);
    auto objective = [&](arma::vec theta) { return objectiveOf(theta, directTaps, basis, context, terms, tau); };
    // The search starts at all zeros, which is the direct design itself, since legendreTaps then
    // adds nothing.
    const SimplexResult result = simplexSearch(objective, arma::vec(legendreTermCount, arma::fill::zeros),
                                               0.0001, 0.0001);
    if (search)
        *search = result;
    return legendreTaps(result.vertex, directTaps, basis);
}

arma::fmat legendreBasis(int length)
{
    const arma::fvec x = arma::linspace<arma::fvec>(-1.0f, 1.0f, length);
    arma::fmat basis(length, legendreTermCount);
    for (int l = 1; l <= legendreTermCount; ++l) {
        for (int j = 0; j < length; ++j)
            basis(j, l - 1) = static_cast<float>(boost::math::legendre_p(l, 1, x[j]));
    }
    return basis;
}

arma::fvec legendreTaps(const arma::vec &theta, const arma::fvec &directTaps, const arma::fmat &basis)
{
    arma::fvec sum(directTaps.n_elem, arma::fill::zeros);
    for (int l = 0; l < legendreTermCount; ++l) {
        // The search moves theta in double, but the taps see it rounded to float. For l = 0, a
        // theta of 0.01 lowers the middle taps by about 0.01, as P(1, 1, 0) is -1.
        const float weight = static_cast<float>(theta[l]);
        for (arma::uword j = 0; j < sum.n_elem; ++j)
            sum[j] = weight * basis(j, l) + sum[j];
    }
    return directTaps + sum;
}

double firDesignObjective(const arma::vec &theta, const arma::fvec &directTaps, const arma::fmat &basis,
                          FirDesignContext &context, const arma::vec &targetMagnitude,
                          const arma::cx_vec &Ms, double tau)
{
    // Rebuilds the error terms on each call, which optimisedFirTaps avoids by making them once.
    // The temporary lives until designError returns.
    return objectiveOf(theta, directTaps, basis, context, ErrorTerms(targetMagnitude, Ms, context.sampling), tau);
}

double firDesignError(const arma::vec &absD, const arma::cx_vec &R, const arma::cx_vec &M,
                      const SamplingMetaData &g, double tau)
{
    return designError(ErrorTerms(absD, M, g), R, tau);
}

arma::vec phaseSlope(const arma::cx_vec &P, const SamplingMetaData &g)
{
    const double step = slopeStep(g);
    arma::vec slope(P.n_elem);
    double previous = 0.0;
    for (arma::uword i = 0; i < P.n_elem; ++i) {
        const double phase = std::arg(P[i]);
        // Uses the same wrapping and divisor as designError, so from bin 1 on these are the slopes
        // it compares with tau.
        slope[i] = (i == 0 ? phase : wrappedStep(phase - previous)) / step;
        previous = phase;
    }
    return slope;
}

arma::vec magnitudeDb(const arma::vec &v)
{
    // Sized beforehand, because std::transform writes into existing elements.
    arma::vec level(v.n_elem);
    std::transform(v.begin(), v.end(), level.begin(), levelDb);
    return level;
}

}
