#ifndef FIRDESIGNSTEPS_H
#define FIRDESIGNSTEPS_H

#include "armadillofwd.h"
#include "samplingmetadata.h"

namespace ZevAlgo {

class CrossoverTarget;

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

// window.n_elem taps: the real inverse FFT of the full spectrum (scaled by 1
// / its length), times the window. Throws FilterDesignError for more taps
// than the spectrum has samples.
arma::fvec directFirTaps(const arma::cx_vec &fullSpectrum, const arma::fvec &window);

}

#endif // FIRDESIGNSTEPS_H
