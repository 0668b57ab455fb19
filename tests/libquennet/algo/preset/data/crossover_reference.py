"""Crossover target responses computed with scipy, for the target tests.

Reads {"cases": [case, ...]} from standard input and writes
{"results": [{"re": [...], "im": [...]}, ...]} to standard output.

A cut-off is {"kind": "butter" | "bessel" | "linkwitz-riley", "order": N,
"f": Hz}; a band is {"low": cut-off or null, "high": cut-off}: the high pass
of its low cut-off (none when null) times the low pass of its high cut-off.
A case is either {"fs": Hz, "freqs": [Hz, ...], "cut": cut-off, "btype":
"low" | "high"}, the response of one filter, or {"fs": Hz, "freqs": [Hz, ...],
"own": band} with optional
"lower": {"band": band, "ratio": r} and "upper": {"band": band, "ratio": r}.

Where an output overlaps a neighbour, the joint band runs from the lower
output's low cut-off to the upper output's high cut-off; the target moves
the output's magnitude (keeping its phase) by
ratio * (|joint| - (|own| + |neighbour|)): first for the lower neighbour,
then for the upper one on that result. A NaN result becomes 0.
"""
import json
import sys

import numpy as np
from scipy import signal


def sos(cut, btype, fs):
    kind, order = cut["kind"], cut["order"]
    kwargs = dict(btype=btype, fs=fs, output="sos")
    if kind == "butter":
        return signal.butter(order, cut["f"], **kwargs)
    if kind == "bessel":
        return signal.bessel(order, cut["f"], norm="mag", **kwargs)
    if kind == "linkwitz-riley":
        half = signal.butter(order // 2, cut["f"], **kwargs)
        return np.vstack([half, half])
    raise ValueError("unknown filter kind " + kind)


def cut_response(cut, btype, freqs, fs):
    _, h = signal.sosfreqz(sos(cut, btype, fs), worN=freqs, fs=fs)
    return h


def band_response(low, high, freqs, fs):
    h = np.ones(len(freqs), dtype=complex)
    if low is not None:
        h *= cut_response(low, "high", freqs, fs)
    return h * cut_response(high, "low", freqs, fs)


def corrected(h, joint, neighbour, ratio):
    e = ratio * (np.abs(joint) - (np.abs(h) + np.abs(neighbour)))
    return h + e * np.exp(1j * np.angle(h))


def run(case):
    fs = case["fs"]
    freqs = np.asarray(case["freqs"], dtype=float)
    if "cut" in case:
        h = cut_response(case["cut"], case["btype"], freqs, fs)
        return {"re": h.real.tolist(), "im": h.imag.tolist()}
    own = case["own"]
    h = band_response(own["low"], own["high"], freqs, fs)
    if "lower" in case:
        lower = case["lower"]["band"]
        joint = band_response(lower["low"], own["high"], freqs, fs)
        neighbour = band_response(lower["low"], lower["high"], freqs, fs)
        h = corrected(h, joint, neighbour, case["lower"]["ratio"])
    if "upper" in case:
        upper = case["upper"]["band"]
        joint = band_response(own["low"], upper["high"], freqs, fs)
        neighbour = band_response(upper["low"], upper["high"], freqs, fs)
        h = corrected(h, joint, neighbour, case["upper"]["ratio"])
    h = np.where(np.isnan(h.real), 0, h)
    return {"re": h.real.tolist(), "im": h.imag.tolist()}


def main():
    request = json.load(sys.stdin)
    json.dump({"results": [run(case) for case in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
