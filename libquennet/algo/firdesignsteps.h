#ifndef FIRDESIGNSTEPS_H
#define FIRDESIGNSTEPS_H

#include "armadillofwd.h"
#include "samplingmetadata.h"

namespace ZevAlgo {

class CrossoverTarget;
struct FirDesignContext;
struct SimplexResult;

// The steps of designFirFilter, for its tests and for callers that need one
// of them. Include <armadillo> to call them. g is always a design grid: bin i
// at i g.angularStep rad/s.

// The design grid of an output: its sample rate, firDesignPointCount bins,
// no time offset.
SamplingMetaData firDesignGrid(double sampleRate);

// The target's response at every bin of g.
arma::cx_vec targetOnGrid(const CrossoverTarget &target, const SamplingMetaData &g);

// The target with the phase of a pure delay tau (s) from the bin
// delayPhaseStartIndex on; below it the target keeps its own phase, shifted
// to join the delay without a step. Magnitudes stay.
arma::cx_vec replaceTargetPhaseByDelay(const arma::cx_vec &target, const SamplingMetaData &g, double tau);

// One past the highest bin (the top m bins left out) whose group delay,
// taken from the wrapped phase step to the next bin, exceeds tau (s); 0 when
// none does. phi: phases in (-pi, pi].
int delayPhaseStartIndex(const arma::vec &phi, const SamplingMetaData &g, double tau, int m);

// window.n_elem taps: the real inverse FFT of the half spectrum (scaled by 1
// / the 2n - 2 samples it stands for), times the window. Throws
// FilterDesignError for more taps than the spectrum has samples.
arma::fvec directFirTaps(const arma::cx_vec &halfSpectrum, const arma::fvec &window);

// The direct taps of the half spectrum D bent by the nine Legendre terms that
// minimise firDesignError against |D|, the speaker Ms and the latency tau
// (s). The first and last taps stay the direct design's. search, when given,
// receives the simplex search's result.
arma::fvec optimisedFirTaps(const arma::cx_vec &D, const SamplingMetaData &g, const arma::fvec &window,
                            const arma::cx_vec &Ms, double tau, SimplexResult *search = nullptr);

// Number of Legendre terms (degrees 1 to 9, order 1) the optimiser moves.
constexpr int legendreTermCount = 9;

// length x legendreTermCount: column l - 1 holds the associated Legendre
// function P(l, 1, x) (Boost's sign convention) at length points evenly
// spaced from -1 to 1, as float. Every column is 0 at both ends.
arma::fmat legendreBasis(int length);

// directTaps plus sum over l of theta[l - 1] basis(:, l - 1), accumulated
// in float in degree order.
arma::fvec legendreTaps(const arma::vec &theta, const arma::fvec &directTaps, const arma::fmat &basis);

// firDesignError of the FIR of legendreTaps(theta) on the context's grid.
double firDesignObjective(const arma::vec &theta, const arma::fvec &directTaps, const arma::fmat &basis,
                          FirDesignContext &context, const arma::vec &targetMagnitude,
                          const arma::cx_vec &Ms, double tau);

// sqrt(e1 + 1000 e2): e1 the squared dB distance of |R| from |D|, e2 the
// squared distance of the phase slope of R M from tau (bins from 1 on), both
// weighted by max(|R|, |D|) |M| / f (f clamped to 20 Hz to 20 kHz). Note the
// sign: a response delayed by t has the slope -t, so the latency itself
// scores (2 tau)^2; optimised designs have always been rated so.
double firDesignError(const arma::vec &absD, const arma::cx_vec &R, const arma::cx_vec &M,
                      const SamplingMetaData &g, double tau);

// The phase step into each bin from the one below, wrapped to (-pi, pi],
// over the angular step (s; rising phase gives a positive slope); bin 0
// holds its own phase over the step.
arma::vec phaseSlope(const arma::cx_vec &P, const SamplingMetaData &g);

// 20 log10(max(v, 0.0001)) per element.
arma::vec magnitudeDb(const arma::vec &v);

}

#endif // FIRDESIGNSTEPS_H
