/*
 * Analyses and reshapes spectra and impulse responses. The onset and centroid functions first
 * rebuild the impulse response from the half spectrum, by mirroring it for a complex inverse
 * transform or through the real one in double precision, and then work on its squared samples. The
 * smoothing, window, resampling and interpolation functions stand alone. The functions share no
 * state, so the order of calls does not matter.
 */
#include "spectrumhelpers.h"

#include "realfft.h"

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ZevAlgo {

namespace {

template<typename T>
arma::Col<std::complex<T>> hermitianExtendImpl(const arma::Col<std::complex<T>> &half)
{
    const arma::uword n = half.n_elem;
    // Without this, n = 0 would wrap the unsigned 2 n - 2 round to a huge length.
    if (n < 2)
        return {};
    arma::Col<std::complex<T>> full(2 * n - 2);
    for (arma::uword k = 0; k + 1 < n; ++k)
        full[k] = half[k];
    // The last half bin appears once and bin 0 is not mirrored: n = 3 gives half[0], half[1],
    // conj(half[2]), conj(half[1]).
    for (arma::uword j = n - 1; j < 2 * n - 2; ++j)
        full[j] = std::conj(half[2 * n - 2 - j]);
    return full;
}

// Energy (squared samples) of the impulse response behind a half spectrum.
arma::fvec impulseEnergy(const arma::cx_fvec &half)
{
    const arma::fvec h = arma::real(arma::ifft(hermitianExtendImpl(half)));
    return arma::square(h);
}

// In double precision, as the FIR design asks it, through FFTW.
arma::vec impulseEnergy(const arma::cx_vec &half)
{
    if (half.n_elem < 2)
        return {};
    return arma::square(inverseRealFft(half));
}

template<typename T>
T centroidImpl(const arma::Col<T> &x)
{
    const arma::Col<T> positions =
        arma::linspace<arma::Col<T>>(0, x.n_elem ? x.n_elem - 1.0 : 0.0, x.n_elem);
    return arma::accu(positions % x) / arma::accu(x);
}

arma::cx_fvec toArma(const QVector<std::complex<float>> &values)
{
    arma::cx_fvec v(values.size());
    std::copy(values.cbegin(), values.cend(), v.begin());
    return v;
}

}

arma::cx_fvec hermitianExtend(const arma::cx_fvec &half)
{
    return hermitianExtendImpl(half);
}

arma::cx_vec hermitianExtend(const arma::cx_vec &half)
{
    return hermitianExtendImpl(half);
}

double onsetIndex(const arma::cx_fvec &half)
{
    const arma::fvec e = impulseEnergy(half);
    // Relative to the peak, so the curve's level does not matter; a thousandth of the energy is 30
    // dB down. For an all-zero response the threshold is 0, which no sample exceeds.
    const float threshold = e.max() / 1000;
    for (arma::uword i = 0; i < e.n_elem; ++i) {
        if (e[i] > threshold)
            return static_cast<double>(i);
    }
    return static_cast<double>(e.n_elem);
}

double energyCentroidIndex(const arma::cx_fvec &half)
{
    return centroidImpl(arma::fvec(impulseEnergy(half)));
}

double energyCentroidIndex(const arma::cx_vec &half)
{
    return centroidImpl(arma::vec(impulseEnergy(half)));
}

double centroid(const arma::fvec &x)
{
    return centroidImpl(x);
}

double centroid(const arma::vec &x)
{
    return centroidImpl(x);
}

double onsetTimeMs(const SampledResult &curve)
{
    // Index 48 at 48000 Hz gives 1 ms. The sampling's own timeOffset is not added.
    return onsetIndex(toArma(curve.first)) * (1.0 / curve.second.sampleRate) * 1000.0;
}

double energyCentroidTimeMs(const SampledResult &curve)
{
    return energyCentroidIndex(toArma(curve.first)) * (1.0 / curve.second.sampleRate) * 1000.0;
}

arma::vec smoothFractionalOctave(const arma::vec &x, double binSpacingHz, double bandsPerOctave)
{
    const arma::uword n = x.n_elem;
    arma::vec y(n);
    if (n == 0)
        return y;
    const double c = std::pow(2.0, 1.0 / bandsPerOctave);
    const double d = binSpacingHz;
    const double last = static_cast<double>(n - 1);
    // Nearest bin of a band edge, kept inside x; an undefined edge (0 * inf
    // for bin 0 of an infinitely wide band) stays at the bin itself.
    auto edge = [last](double position, arma::uword bin) {
        if (std::isnan(position))
            return bin;
        return static_cast<arma::uword>(std::lround(std::clamp(position, 0.0, last)));
    };
    // With running sums each band mean takes one subtraction, however wide the band. For one band
    // per octave c is 2, so bin 4 averages bins 2 to 8: (sums[8] - sums[1]) / 7.
    const arma::vec sums = arma::cumsum(x);
    for (arma::uword i = 0; i < n; ++i) {
        arma::uword lo = edge(i * d / c / d, i);
        arma::uword hi = edge(i * d * c / d, i);
        // A negative bandsPerOctave makes c less than 1 and reverses the edges; the unsigned hi -
        // lo + 1 needs them in order.
        if (hi < lo)
            std::swap(lo, hi);
        const double below = lo == 0 ? 0.0 : sums[lo - 1];
        y[i] = (sums[hi] - below) / static_cast<double>(hi - lo + 1);
    }
    return y;
}

arma::fvec halfHannWindow(int length, float fadeIn, float fadeOut)
{
    if (length <= 0)
        return arma::fvec();
    arma::fvec w(length, arma::fill::ones);
    const float M = static_cast<float>(length - 1);

    // Length 9 with fadeIn 1 gives c = 4: sample 0 becomes 0, sample 2 becomes 0.5 and sample 4
    // stays 1. With c = 0 the loop does not run, so i / c never divides by zero.
    const float c = M * fadeIn / 2;
    for (int i = 0; i < length && i < c; ++i)
        w[i] = 0.5f * (1.0f + static_cast<float>(std::cos(M_PI * (i / c - 1.0f))));

    const float p = M * fadeOut / 2;
    if (p > 0) {
        // Length 9 with fadeOut 1 starts at sample 4 with 1, passes 0.5 at sample 6 and ends at
        // sample 8 with 0. The ramp is assigned, not multiplied, so it replaces the fade-in where
        // the two overlap.
        const float start = std::ceil((1.0f - fadeOut / 2) * M);
        const int i0 = start > 0 ? static_cast<int>(start) : 0;
        for (int i = i0; i < length; ++i)
            w[i] = 0.5f * (1.0f + static_cast<float>(std::cos(M_PI * (i / p - 2 / fadeOut + 1.0f))));
    }
    return w;
}

arma::cx_vec resampleNearest(const std::vector<std::complex<float>> &spectrum,
                             const SamplingMetaData &from, const SamplingMetaData &to)
{
    arma::cx_vec result(std::max(to.pointCount, 0), arma::fill::zeros);
    const double ratio = to.angularStep / from.angularStep;
    // std::lround rounds halves up here, so with 3 source bins a position of 2.5 would already
    // read bin 3. An empty spectrum gives -0.5 and stops at the first bin.
    const double end = spectrum.size() - 0.5;
    for (int i = 0; i < to.pointCount; ++i) {
        const double d = i * ratio;
        // A grid that runs backwards or is undefined has no source bin.
        if (!(d >= 0.0) || d >= end)
            break;
        const std::complex<float> &value = spectrum[static_cast<size_t>(std::lround(d))];
        result[i] = std::complex<double>(value.real(), value.imag());
    }
    return result;
}

std::complex<float> interpolateSpectrum(const std::vector<std::complex<float>> &spectrum, double x)
{
    // Written as a negated >= so that NaN is rejected too; an empty spectrum rejects every x.
    if (!(x >= 0.0) || x >= static_cast<double>(spectrum.size()))
        throw std::out_of_range("interpolateSpectrum: position outside the spectrum");
    const size_t a = static_cast<size_t>(x);
    // From the last bin up to, but not including, size() the last bin is its own neighbour and its
    // value is held.
    const size_t b = a + 1 < spectrum.size() ? a + 1 : a;

    // Mixing logarithms gives the geometric mean: halfway between magnitudes 1 and 4 lies 2, not
    // 2.5.
    const float m0 = std::log(std::abs(spectrum[a]));
    const float p0 = std::arg(spectrum[a]);
    const float m1 = std::log(std::abs(spectrum[b]));
    float p1 = std::arg(spectrum[b]);
    const float twoPi = 6.2831855f;
    // Takes the shorter way round the circle: from 3.0 to -3.0 the target becomes 3.283, so the
    // midpoint is about 3.14 and not 0.
    if (p1 - p0 > static_cast<float>(M_PI))
        p1 -= twoPi;
    else if (p1 - p0 < -static_cast<float>(M_PI))
        p1 += twoPi;

    const float t = static_cast<float>(x - a);
    // A neighbour with no weight must not bring its log(0) = -inf in as NaN.
    const float m = t == 0.0f ? m0 : (1 - t) * m0 + t * m1;
    const float p = t == 0.0f ? p0 : t * p1 + (1 - t) * p0;
    const float magnitude = std::exp(m);
    return {magnitude * std::cos(p), magnitude * std::sin(p)};
}

}
