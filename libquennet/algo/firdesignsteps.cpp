#include "firdesignsteps.h"

#include "crossovertarget.h"
#include "filterdesignerror.h"
#include "firdesign.h"

#include <armadillo>

#include <cmath>

namespace ZevAlgo {

SamplingMetaData firDesignGrid(double sampleRate)
{
    return SamplingMetaData(sampleRate, firDesignPointCount);
}

arma::cx_vec targetOnGrid(const CrossoverTarget &target, const SamplingMetaData &g)
{
    arma::cx_vec T(g.pointCount);
    for (int i = 0; i < g.pointCount; ++i)
        T[i] = target.response(i * g.angularStep);
    return T;
}

int delayPhaseStartIndex(const arma::vec &phi, const SamplingMetaData &g, double tau, int m)
{
    const int n = static_cast<int>(phi.n_elem);
    int start = 0;
    for (int i = 0; i <= n - m - 2; ++i) {
        // The step to the next bin, wrapped to (-3 pi / 2, pi / 2]: a phase
        // that falls (a delay) by up to 3 pi / 2 per bin counts as falling.
        double u = phi[i] - phi[i + 1];
        if (u > M_PI / 2)
            u -= 2 * M_PI;
        else if (u <= -3 * M_PI / 2)
            u += 2 * M_PI;
        if (u / g.angularStep > tau)
            start = i + 1;
    }
    return start;
}

arma::cx_vec replaceTargetPhaseByDelay(const arma::cx_vec &target, const SamplingMetaData &g, double tau)
{
    const int n = static_cast<int>(target.n_elem);
    const arma::vec phi = arma::arg(target);
    const int d = delayPhaseStartIndex(phi, g, tau, n / 100);
    arma::cx_vec result(n);
    const double joint = d < n ? phi[d] + d * g.angularStep * tau : 0.0;
    for (int i = 0; i < n; ++i) {
        const double phase = i < d ? phi[i] - joint : -i * g.angularStep * tau;
        // Not std::polar, which needs a magnitude that is a number.
        result[i] = std::abs(target[i]) * std::complex<double>(std::cos(phase), std::sin(phase));
    }
    return result;
}

arma::fvec directFirTaps(const arma::cx_vec &fullSpectrum, const arma::fvec &window)
{
    if (window.n_elem > fullSpectrum.n_elem) {
        throw FilterDesignError(QStringLiteral("A FIR design of %1 taps needs at least as many spectrum bins, "
                                               "not %2.")
                                    .arg(window.n_elem)
                                    .arg(fullSpectrum.n_elem));
    }
    const arma::cx_vec h = arma::ifft(fullSpectrum);
    arma::fvec taps(window.n_elem);
    for (arma::uword i = 0; i < window.n_elem; ++i)
        taps[i] = static_cast<float>(window[i] * h[i].real());
    return taps;
}

}
