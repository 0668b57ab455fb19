#ifndef SPECTRUMHELPERS_H
#define SPECTRUMHELPERS_H

#include "armadillofwd.h"
#include "samplingmetadata.h"

#include <complex>
#include <vector>

// Tools on half spectra (n bins from 0 Hz to half the sample rate, impulse
// response of 2n - 2 samples) and on impulse responses. Vectors are Armadillo's.
namespace ZevAlgo {

// The full conjugate-symmetric spectrum of 2n - 2 bins: bins 0 to n - 2 from
// half, then the conjugates of half[n - 1] down to half[1]. Empty for n < 2.
arma::cx_fvec hermitianExtend(const arma::cx_fvec &half);
arma::cx_vec hermitianExtend(const arma::cx_vec &half);

// Index of the first sample of the impulse response whose energy exceeds a
// thousandth of the peak energy; the length when none does. Throws Armadillo's
// std::logic_error for an empty spectrum.
double onsetIndex(const arma::cx_fvec &half);
// Energy centroid (in samples) of the impulse response; NaN when it is zero.
double energyCentroidIndex(const arma::cx_fvec &half);
double energyCentroidIndex(const arma::cx_vec &half);

// sum(i x[i]) / sum(x[i]) over i = 0 .. len - 1; NaN for an all-zero x.
double centroid(const arma::fvec &x);
double centroid(const arma::vec &x);

// onsetIndex and energyCentroidIndex of a stored curve, in ms.
double onsetTimeMs(const SampledResult &curve);
double energyCentroidTimeMs(const SampledResult &curve);

// Mean of x over the bins from f / c to f c around each bin f, c = 2^(1 /
// bandsPerOctave); binSpacingHz is the distance of two bins. Linear in the
// length. A band never reaches outside x; a negative bandsPerOctave acts as
// its magnitude.
arma::vec smoothFractionalOctave(const arma::vec &x, double binSpacingHz, double bandsPerOctave);

// length ones with raised-cosine ramps: the first fadeIn (length - 1) / 2
// samples rise from 0, the last fadeOut (length - 1) / 2 fall to 0. A ramp of
// zero length leaves the ones alone.
arma::fvec halfHannWindow(int length, float fadeIn, float fadeOut);

// The spectrum on the grid of to, each bin taken from the nearest source bin;
// target bins above the source's last bin stay 0.
arma::cx_vec resampleNearest(const std::vector<std::complex<float>> &spectrum,
                             const SamplingMetaData &from, const SamplingMetaData &to);

// The value at the fractional bin position x, interpolating log-magnitude and
// unwrapped phase between the two neighbouring bins. Throws std::out_of_range
// for x < 0, NaN or x beyond the last bin.
std::complex<float> interpolateSpectrum(const std::vector<std::complex<float>> &spectrum, double x);

}

#endif // SPECTRUMHELPERS_H
