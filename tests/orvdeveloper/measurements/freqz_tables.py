"""Text tables of frequency responses computed by scipy.signal.freqz, in the
layouts the text-file curve import reads.

  freqz_tables.py write FOLDER
      Writes the tables into FOLDER and prints a JSON list, one object per
      table: {"file", "layout" (0 real/imag in Pa, 1 magnitude in Pa and
      phase in degrees, 2 level in dB SPL re 20 uPa and phase), "separator"
      (0 comma, 1 semicolon, 2 blanks), "decimal" (0 dot, 1 comma), "rate",
      "points", "values" (FILE.values: the response in Pa as complex128)}.

The response is a fourth-order Butterworth band pass (80 Hz to 6 kHz) times
1 Pa and a delay of 40 samples, sampled at points bins from 0 Hz to half the
rate (freqz with whole=False and include_nyquist=True).
"""
import json
import os
import sys

import numpy as np
from scipy import signal


def response(rate, points):
    b, a = signal.butter(4, [80, 6000], btype="bandpass", fs=rate)
    b = np.concatenate([np.zeros(40), b])
    frequencies, h = signal.freqz(b, a, worN=points, fs=rate, include_nyquist=True)
    return frequencies, h


def columns(layout, h):
    if layout == 0:
        return h.real, h.imag
    phase = np.degrees(np.angle(h))
    if layout == 1:
        return np.abs(h), phase
    # A band pass is silent at 0 Hz: on some machines freqz gives exactly 0
    # there, whose level would be written "-inf", which is no measured value.
    # A level far below anything single precision holds stands for it.
    return 20 * np.log10(np.maximum(np.abs(h), 1e-300) / 2e-5), phase


def write(folder):
    tables = []
    cases = [
        # layout, separator, decimal, rate, points, frequencies in kHz
        (0, 0, 0, 48000.0, 1025, False),
        (0, 2, 0, 48000.0, 1025, True),
        (1, 1, 0, 44100.0, 2049, False),
        (1, 2, 0, 96000.0, 513, True),
        (2, 0, 0, 48000.0, 8193, True),
        (2, 1, 1, 44100.0, 1025, False),
        (0, 1, 1, 32000.0, 257, True),
    ]
    for index, (layout, separator, decimal, rate, points, khz) in enumerate(cases):
        frequencies, h = response(rate, points)
        if khz:
            frequencies = frequencies / 1000.0
        second, third = columns(layout, h)
        joiner = [",", ";", "\t  "][separator]
        lines = []
        for f, x, y in zip(frequencies, second, third):
            fields = ["%.10g" % f, "%.10g" % x, "%.10g" % y]
            if decimal == 1:
                fields = [field.replace(".", ",") for field in fields]
            lines.append(joiner.join(fields))
        name = "freqz_%d_layout%d.txt" % (index, layout)
        with open(os.path.join(folder, name), "w", encoding="latin-1") as out:
            out.write("\n".join(lines) + "\n")
        h.astype("<c16").tofile(os.path.join(folder, name + ".values"))
        tables.append({"file": name, "layout": layout, "separator": separator, "decimal": decimal, "rate": rate,
                       "points": points, "values": name + ".values"})
    return tables


def main():
    if sys.argv[1] == "write":
        json.dump(write(sys.argv[2]), sys.stdout)
    else:
        raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
