#!/usr/bin/env python3
"""Rotates phase curves by time offsets with NumPy, independently of the
plot: fmod(0.36 f t + phase + 180, 360) - 180 on whole arrays.

Reads {"f": [Hz...], "p": [degrees...], "t": [ms...]} as JSON on standard
input and writes one array of rotated phases per offset as JSON.
"""
import json
import sys

import numpy as np


def main():
    data = json.load(sys.stdin)
    f = np.array(data["f"], dtype=np.float64)
    p = np.array(data["p"], dtype=np.float64)
    rotations = [(np.fmod(0.36 * f * t + p + 180.0, 360.0) - 180.0).tolist() for t in data["t"]]
    json.dump(rotations, sys.stdout)


if __name__ == "__main__":
    main()
