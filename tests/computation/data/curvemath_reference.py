"""Reference values for the curve-math tests, computed with numpy and scipy.

Reads {"cases": [case, ...]} from standard input and writes
{"results": [result, ...]} to standard output, one result per case.

Cases:
  {"kind": "levels", "re": [...], "im": [...]}
      -> {"spl": [...], "gain": [...], "phase": [...]}: levels in dB SPL
         re 20 uPa (with the smallest normal double added to the magnitude),
         in dB gain, and phases in degrees.
  {"kind": "biquad", "b": [b0, b1, b2], "a": [1, a1, a2], "fs": Hz, "freqs": [Hz, ...],
   "mid": [Hz, ...]}
      -> {"re": [...], "im": [...], "delay_ms": [...]}: the response at freqs
         and scipy's group delay at mid, in ms.
"""
import json
import sys
import warnings

import numpy as np

DBL_MIN = np.finfo(np.float64).tiny


def levels(case):
    h = np.asarray(case["re"], dtype=np.float64) + 1j * np.asarray(case["im"], dtype=np.float64)
    magnitude = np.abs(h)
    with np.errstate(divide="ignore"):
        gain = 20 * np.log10(magnitude)
    return {
        "spl": (20 * np.log10((magnitude + DBL_MIN) / 2e-5)).tolist(),
        # JSON has no infinity: a zero magnitude is sent as null.
        "gain": [None if np.isinf(g) else g for g in gain.tolist()],
        "phase": np.degrees(np.angle(h)).tolist(),
    }


def biquad(case):
    from scipy import signal

    b, a, fs = case["b"], case["a"], case["fs"]
    _, h = signal.freqz(b, a, worN=np.asarray(case["freqs"], dtype=float), fs=fs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        _, samples = signal.group_delay((b, a), w=np.asarray(case["mid"], dtype=float), fs=fs)
    return {"re": h.real.tolist(), "im": h.imag.tolist(), "delay_ms": (samples / fs * 1000).tolist()}


def main():
    request = json.load(sys.stdin)
    handlers = {"levels": levels, "biquad": biquad}
    json.dump({"results": [handlers[case["kind"]](case) for case in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
