"""The summed level of EQ bands, computed with scipy.

Reads one JSON request from standard input:
  {"cases": [{"fs": Hz, "freqs": [Hz, ...],
              "bands": [{"b": [b0, b1, b2], "a": [1, a1, a2]}, ...]}, ...]}
and writes {"results": [{"db": [...]}, ...]} to standard output: for every
frequency the sum over the bands of 20 log10 |H|, H from scipy.signal.freqz.
"""
import json
import sys

import numpy as np
from scipy import signal


def level_sum(case):
    freqs = np.asarray(case["freqs"], dtype=float)
    total = np.zeros_like(freqs)
    for band in case["bands"]:
        _, h = signal.freqz(band["b"], band["a"], worN=freqs, fs=case["fs"])
        total += 20 * np.log10(np.abs(h))
    return {"db": total.tolist()}


def main():
    request = json.load(sys.stdin)
    json.dump({"results": [level_sum(case) for case in request["cases"]]}, sys.stdout)


if __name__ == "__main__":
    main()
