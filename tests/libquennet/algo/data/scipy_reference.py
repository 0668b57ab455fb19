"""Reference values for the DSP tests, computed with numpy and scipy.

Reads one JSON request from standard input:
  {"cases": [case, ...]}
and writes {"results": [result, ...]} to standard output, one result per case.

Cases:
  {"kind": "butter" | "bessel" | "linkwitz-riley", "order": N,
   "btype": "low" | "high", "cutoff": Hz, "fs": Hz, "freqs": [Hz, ...]}
      -> {"re": [...], "im": [...]}: the digital filter's response at freqs.
         Linkwitz-Riley is the Butterworth filter of order N/2 applied twice.
  {"kind": "rfft", "x": [...]}            -> {"re": [...], "im": [...]}
  {"kind": "irfft", "re": [...], "im": [...], "n": samples} -> {"x": [...]}
"""
import json
import sys

import numpy as np


def response(case):
    from scipy import signal  # slow to import; only filter cases need it

    order = case["order"]
    kwargs = dict(btype=case["btype"], fs=case["fs"], output="sos")
    if case["kind"] == "butter":
        sos = signal.butter(order, case["cutoff"], **kwargs)
    elif case["kind"] == "bessel":
        sos = signal.bessel(order, case["cutoff"], norm="mag", **kwargs)
    elif case["kind"] == "linkwitz-riley":
        half = signal.butter(order // 2, case["cutoff"], **kwargs)
        sos = np.vstack([half, half])
    else:
        raise ValueError("unknown filter kind " + case["kind"])
    _, h = signal.sosfreqz(sos, worN=np.asarray(case["freqs"], dtype=float), fs=case["fs"])
    return {"re": h.real.tolist(), "im": h.imag.tolist()}


def run(case):
    kind = case["kind"]
    if kind == "rfft":
        spectrum = np.fft.rfft(np.asarray(case["x"], dtype=np.float64))
        return {"re": spectrum.real.tolist(), "im": spectrum.imag.tolist()}
    if kind == "irfft":
        half = np.asarray(case["re"], dtype=np.float64) + 1j * np.asarray(case["im"], dtype=np.float64)
        return {"x": np.fft.irfft(half, n=case["n"]).tolist()}
    return response(case)


def main():
    request = json.load(sys.stdin)
    json.dump({"results": [run(case) for case in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
