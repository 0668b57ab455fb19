"""Reads the measurements of a project file as an outsider: the sqlite3 tool
lists the rows and writes each stored curve to a file, numpy reads the curve
(as a one-channel .spk file) and computes its impulse times.

  measurement_peer.py rows DATABASE TABLE FOLDER
      Prints a JSON list, one object per row in id order:
        {"id", "name", "offsetMs", "voltage", "blob": FOLDER/<id>.spk,
         "count", "rate", "channels", "headerErrors": [...],
         "onsetMs", "centroidMs"}
      with the curve's values written to <blob>.raw (complex64). onsetMs and
      centroidMs are null for a blob without a channel of two points or more;
      "channels" is null for bytes that are no .spk document.

The impulse response of a half spectrum of N bins is its inverse real
transform over 2N - 2 samples (the spectrum mirrored); the onset is the first
sample whose energy exceeds a thousandth of the peak energy, the centroid the
energy-weighted mean sample index, both in ms.
"""
import json
import os
import struct
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "libquennet", "algo",
                                "data"))
import measurement_fixtures  # noqa: E402


def impulse_times(values, rate):
    n = len(values)
    if n < 2:
        return None, None
    h = np.fft.irfft(values.astype(np.complex128), 2 * n - 2)
    energy = h * h
    above = np.nonzero(energy > energy.max() / 1000)[0]
    onset = above[0] if len(above) else len(energy)
    total = energy.sum()
    centroid = (np.arange(len(energy)) * energy).sum() / total if total > 0 else float("nan")
    return float(onset * 1000.0 / rate), float(centroid * 1000.0 / rate)


def rows(database, table, folder):
    query = ("SELECT id, name, offset_ms AS offsetMs, measurement_voltage AS voltage, "
             "writefile('%s/' || id || '.spk', spk) AS written FROM \"%s\" ORDER BY id;" % (folder, table))
    out = subprocess.run(["sqlite3", "-readonly", "-json", database, query], check=True, capture_output=True,
                         text=True).stdout
    result = []
    for row in (json.loads(out) if out.strip() else []):
        blob = os.path.join(folder, "%d.spk" % row["id"])
        row.pop("written")
        try:
            info = measurement_fixtures.read_spk(blob)
        except (struct.error, ValueError):
            # Bytes that are no .spk document (the old fixtures' placeholders).
            row.update({"blob": blob, "channels": None})
            result.append(row)
            continue
        values = np.fromfile(blob + ".raw", dtype="<c8")
        onset, centroid = impulse_times(values[:info["count"]], info["rate"]) if info["channels"] else (None, None)
        row.update(info)
        row.update({"blob": blob, "onsetMs": onset, "centroidMs": centroid})
        result.append(row)
    return result


def main():
    if sys.argv[1] == "rows":
        json.dump(rows(sys.argv[2], sys.argv[3], sys.argv[4]), sys.stdout)
    else:
        raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
