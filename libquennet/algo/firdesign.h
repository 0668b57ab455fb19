#ifndef FIRDESIGN_H
#define FIRDESIGN_H

#include "samplingmetadata.h"

#include <complex>
#include <memory>
#include <vector>

namespace ZevAlgo {

class CrossoverTarget;
class FirFilter;

// The settings of one output's FIR design, as a "crossover-fir" item holds
// them. The defaults stand for children that the item lacks; the device
// descriptions give their own defaults to the items themselves.
struct FirDesignParameters
{
    double smoothingOctFraction = 3.0;  // bands per octave of the magnitude smoothing
    double targetDelay = -1.0;          // s, the latency the design aims at
    double targetSpl = 0.0;             // dB SPL re 20 uPa of the equalised output
    int taps = 1024;                    // 1 to maxFirDesignTaps
    bool equalizeMeasurement = true;    // divide the target by the measured speaker
    bool lowPassOnly = false;           // do not boost the speaker's low roll-off
    bool irWindowing = true;            // fade the taps in and out
    bool useOptimizer = false;          // refine the direct taps by the simplex search
};

// Bins of the design grid, 0 Hz to half the output's sample rate.
constexpr int firDesignPointCount = 8193;
// The design's impulse response has 2 (firDesignPointCount - 1) samples: no
// design has more taps.
constexpr int maxFirDesignTaps = 2 * (firDesignPointCount - 1);

// The speakers whose equalisation the design keeps for later designs.
constexpr int firDesignKeptEqualisations = 16;

// Designs the FIR filter that makes FIR times speaker approach the target at
// the latency p.targetDelay and the level p.targetSpl: the target on the
// design grid, with its phase replaced by the pure latency above the bins
// where its own group delay exceeds it; divided by the smoothed speaker
// magnitude (with the measured phase) when equalising; turned into taps by a
// windowed inverse FFT and, with p.useOptimizer, refined by the simplex
// search. The result lives on outputSampling and carries the window.
//
// measurement: the speaker's half spectrum on measurementSampling (empty:
// no equalisation). Reads only its arguments, so designs run concurrently;
// the equalisation of the last speakers designed for is kept and reused,
// bit for bit, by designs for the same speaker.
// Throws FilterDesignError for a tap count outside 1 to maxFirDesignTaps, a
// sample rate that is not positive, an output sampling of fewer than 2 points,
// and taps that come out not finite (a measurement that is zero everywhere);
// no other failure is expected.
std::unique_ptr<FirFilter> designFirFilter(const std::vector<std::complex<float>> &measurement,
                                           const SamplingMetaData &measurementSampling,
                                           const FirDesignParameters &p, const CrossoverTarget &target,
                                           const SamplingMetaData &outputSampling);

// n taps, the first 1 and the rest 0: the filter that changes nothing.
// Throws std::out_of_range for n < 1.
std::unique_ptr<FirFilter> identityFir(int n, const SamplingMetaData &sampling);

// A FIR filter of the taps on the sampling (at least 2 points), transformed by
// a RealFft of its own; window: kept for display.
std::unique_ptr<FirFilter> firFromTaps(const std::vector<float> &taps, const SamplingMetaData &sampling,
                                       const std::vector<float> &window = std::vector<float>());

}

#endif // FIRDESIGN_H
