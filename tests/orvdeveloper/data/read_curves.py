#!/usr/bin/python3
"""Reads every .spk file of a folder with numpy alone, for the curve export
test.

  read_curves.py FOLDER BIN...

Prints JSON: {"files": {name: {"size": bytes, "count": points, "rate": Hz,
"channels": n, "re": [[...] per channel], "im": [[...] per channel]}}} with
the values of every channel at the given bins.

.spk: a 256-byte header (uint32 point count at 0, float64 sample rate at 4,
channel count in byte 14, little-endian), then per channel the point
count's float32 real parts followed by as many float32 imaginary parts.
"""
import json
import os
import sys

import numpy as np


def read(path, bins):
    raw = open(path, "rb").read()
    header = raw[:256]
    count = int(np.frombuffer(header, "<u4", 1, 0)[0])
    rate = float(np.frombuffer(header, "<f8", 1, 4)[0])
    channels = header[14]
    body = np.frombuffer(raw, "<f4", offset=256)
    if body.size != channels * 2 * count:
        raise SystemExit("%s: %d floats for %d channels of %d points" % (path, body.size, channels, count))
    parts = body.reshape(channels, 2, count)
    return {
        "size": len(raw),
        "count": count,
        "rate": rate,
        "channels": channels,
        "re": [[float(parts[c, 0, b]) for b in bins] for c in range(channels)],
        "im": [[float(parts[c, 1, b]) for b in bins] for c in range(channels)],
    }


def main():
    folder = sys.argv[1]
    bins = [int(b) for b in sys.argv[2:]]
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".spk") and os.path.isfile(path):
            files[name] = read(path, bins)
    json.dump({"files": files}, sys.stdout)


if __name__ == "__main__":
    main()
