"""Reference FIR designs computed with numpy and scipy, for the FIR design tests.

Reads {"cases": [case, ...]} from standard input and writes
{"results": [result, ...]} to standard output, one result per case.

Cases:
  {"kind": "fir-design", "fs": Hz, "target": band, "measurement": spectrum or
   null, "params": {...}}
      -> {"taps": [...], "window": [...], "start": d, "centroid": c}
     band: {"low": cut or null, "high": cut or null}, the high pass of its low
     cut-off times the low pass of its high cut-off; cut: {"kind": "butter" |
     "linkwitz-riley", "order": N, "f": Hz}.
     spectrum: {"fs": Hz, "points": n, "re": [...], "im": [...]}, a half
     spectrum of n bins from 0 Hz to fs / 2.
     params: smoothingOctFraction, targetDelay (s), targetSpl (dB), taps,
     equalizeMeasurement, lowPassOnly, irWindowing.
  {"kind": "legendre", "x": [...], "degrees": n}
      -> {"p": [[...], ...]}: scipy.special.lpmv(1, l, x) for l = 1 .. n.

The direct design:
  The design grid has 8193 bins from 0 Hz to fs / 2, angular step
  dw = fs pi / 8192. The target T is the band's response on it; its phase is
  replaced by a pure delay tau from the first bin d above which the target's
  own group delay (from the wrapped phase step to the next bin, top 81 bins
  left out) no longer exceeds tau; below d it keeps its own phase, shifted to
  join the delay. With equalisation and a measurement, the measurement is
  taken to the grid by nearest bins, its magnitude (for low-pass-only first
  filled up to max(1-octave smoothed) / 3.1627767 below the first bin above
  that level) smoothed by fractional octaves with cumulative sums and floored
  at 1 % of its peak, given the measured phase back (Ms), and the design
  spectrum is D = T 10^(spl / 20) 2e-5 / Ms; otherwise D = T. The taps are
  the first L samples of irfft(D, 16384) times the window: raised-cosine
  ramps of Hann halves whose lengths follow x = (fs tau - c) / L, c the
  energy centroid of the measurement's impulse response (0 without
  equalisation); a ramp of length 0 is left out.
"""
import json
import sys

import numpy as np
from scipy import signal, special

POINTS = 8193
FFT_SIZE = 2 * (POINTS - 1)
LOW_PASS_ONLY_DIVISOR = float(np.float32(3.1627767))


def lround(v):
    """Nearest integer, halves away from zero (v >= 0 here)."""
    return np.floor(np.asarray(v) + 0.5).astype(np.int64)


def cut_response(cut, btype, freqs, fs):
    kwargs = dict(btype=btype, fs=fs, output="sos")
    if cut["kind"] == "butter":
        sos = signal.butter(cut["order"], cut["f"], **kwargs)
    elif cut["kind"] == "linkwitz-riley":
        half = signal.butter(cut["order"] // 2, cut["f"], **kwargs)
        sos = np.vstack([half, half])
    else:
        raise ValueError("unknown filter kind " + cut["kind"])
    _, h = signal.sosfreqz(sos, worN=freqs, fs=fs)
    return h


def band_response(band, freqs, fs):
    h = np.ones(len(freqs), dtype=complex)
    if band.get("low") is not None:
        h *= cut_response(band["low"], "high", freqs, fs)
    if band.get("high") is not None:
        h *= cut_response(band["high"], "low", freqs, fs)
    return h


def delay_phase_start(phi, dw, tau, m):
    i = np.arange(0, len(phi) - m - 1)
    u = phi[i] - phi[i + 1]
    u = np.where(u > np.pi / 2, u - 2 * np.pi, np.where(u <= -3 * np.pi / 2, u + 2 * np.pi, u))
    above = np.nonzero(u / dw > tau)[0]
    return int(above[-1]) + 1 if len(above) else 0


def replace_phase(T, dw, tau):
    n = len(T)
    phi = np.angle(T)
    d = delay_phase_start(phi, dw, tau, n // 100)
    i = np.arange(n)
    own = phi - (phi[d] + d * dw * tau)
    delay = -i * dw * tau
    return np.abs(T) * np.exp(1j * np.where(i < d, own, delay)), d


def resample_nearest(spectrum, from_step, to_step, n):
    result = np.zeros(n, dtype=complex)
    d = np.arange(n) * (to_step / from_step)
    inside = d < len(spectrum) - 0.5
    result[inside] = spectrum[lround(d[inside])]
    return result


def energy_centroid(half):
    e = np.fft.irfft(half, n=2 * (len(half) - 1)) ** 2
    return float(np.sum(np.arange(len(e)) * e) / np.sum(e))


def smooth(x, bin_spacing, bands_per_octave):
    n = len(x)
    c = 2.0 ** (1.0 / bands_per_octave)
    i = np.arange(n, dtype=float)
    lo = lround(i * bin_spacing / c / bin_spacing)
    hi = np.minimum(n - 1, lround(i * bin_spacing * c / bin_spacing))
    sums = np.cumsum(x)
    below = np.where(lo == 0, 0.0, sums[np.maximum(lo - 1, 0)])
    return (sums[hi] - below) / (hi - lo + 1)


def half_hann(length, fade_in, fade_out):
    """Float arithmetic as the window is made; cosines in double."""
    f32 = np.float32
    w = np.ones(length, dtype=np.float32)
    m = f32(length - 1)
    c = m * f32(fade_in) / f32(2)
    i = 0
    while i < length and i < c:
        w[i] = f32(0.5) * (f32(1) + f32(np.cos(np.pi * float(f32(i) / c - f32(1)))))
        i += 1
    p = m * f32(fade_out) / f32(2)
    if p > 0:
        start = int(np.ceil(float((f32(1) - f32(fade_out) / f32(2)) * m)))
        for i in range(max(start, 0), length):
            phase = f32(i) / p - f32(2) / f32(fade_out) + f32(1)
            w[i] = f32(0.5) * (f32(1) + f32(np.cos(np.pi * float(phase))))
    return w


def fir_design(case):
    fs = case["fs"]
    p = case["params"]
    dw = fs * np.pi / (POINTS - 1)
    df = dw / (2 * np.pi)
    freqs = np.arange(POINTS) * df
    tau = p["targetDelay"]

    T, start = replace_phase(band_response(case["target"], freqs, fs), dw, tau)
    D = T
    centroid = 0.0
    measurement = case.get("measurement")
    if p["equalizeMeasurement"] and measurement and measurement["points"] > 0:
        spectrum = np.asarray(measurement["re"], dtype=np.float32) + 1j * np.asarray(
            measurement["im"], dtype=np.float32)
        from_step = measurement["fs"] * np.pi / (measurement["points"] - 1)
        O = resample_nearest(spectrum.astype(complex), from_step, dw, POINTS)
        centroid = energy_centroid(O)
        A = np.abs(O)
        if p["lowPassOnly"]:
            level = smooth(A, df, 1.0).max() / LOW_PASS_ONLY_DIVISOR
            above = np.nonzero(A[1:].astype(np.float32).astype(float) > level)[0]
            k = int(above[0]) + 1 if len(above) else POINTS
            A[:k] = level
        A = smooth(A, df, p["smoothingOctFraction"])
        A = np.maximum(A, A.max() / 100)
        magnitude = np.abs(O)
        Ms = np.where(magnitude > 0, O / np.where(magnitude > 0, magnitude, 1.0) * A, A + 0j)
        D = T * (10 ** (p["targetSpl"] / 20) * 2e-5) / Ms

    L = p["taps"]
    if p["irWindowing"]:
        x = (fs * tau - centroid) / L
        a = min(max(x, 0.0), 1.0)
        r = min(max(1.0 - x, 0.0), 1.0)
        window = half_hann(L, a / 2, r / 2)
    else:
        window = np.ones(L, dtype=np.float32)
    h = np.fft.irfft(D, n=FFT_SIZE)
    taps = (window.astype(float) * h[:L]).astype(np.float32)
    return {"taps": taps.astype(float).tolist(), "window": window.astype(float).tolist(),
            "start": start, "centroid": centroid}


def legendre(case):
    x = np.asarray(case["x"], dtype=float)
    return {"p": [special.lpmv(1, l, x).tolist() for l in range(1, case["degrees"] + 1)]}


def run(case):
    if case["kind"] == "fir-design":
        return fir_design(case)
    if case["kind"] == "legendre":
        return legendre(case)
    raise ValueError("unknown case kind " + case["kind"])


def main():
    request = json.load(sys.stdin)
    json.dump({"results": [run(case) for case in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
