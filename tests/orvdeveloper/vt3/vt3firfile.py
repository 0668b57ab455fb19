#!/usr/bin/python3
"""The VT3 FIR file, written and read independently of the program (numpy).

    vt3firfile.py write < preset.json > file.xml
    vt3firfile.py check file.xml < preset.json     (prints "ok" or the faults)

preset.json describes what the file is made from:

    {"name": "Two Way", "samplerate": 48000, "map": [-1, 0, -1, 1],
     "outputs": [{"fir": [0.5, -2, 1], "delay": {"int": 4},
                  "extgain": {"double": 26.5}, "maxw": {"double": 1000},
                  "rms-power": {"double": 500}, "rms-time": {"int": 15},
                  "peak-power": {"double": 2000}, "impedance": {"double": 8}}, ...]}

A value given as null is absent from the preset and gives an empty text.

The file: an XML document in UTF-8, indented by one blank per level, root
"vt3-firdata" (version 1.0) holding "name", "samplingrate" and, for each VT3
channel n (0 to 3) whose map entry k is 0 or more, a "channel-data" (number n)
made from output k: "passband-gain" (unit dB) 20 log10 of the largest
coefficient magnitude m, "downsampling" 1, "pre-delay", "limiter" (reference
amp-output) with amp-gain (dB), amp-rms-power (W), speaker-rms-power (W),
speaker-rms-time (s), speaker-peak-power (W) and impedance, and "coeffs": the
coefficients times 1/m, last tap first, each followed by a line feed. The
scaling runs in single precision, the level as log10 in double rounded to
single, times 20 in double rounded to single; level and coefficients are
written as printf's %g with 6 significant digits, the preset's own values as
integers or as the shortest decimal that reads back to the same double.
"""

import json
import math
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np


def shortest(value):
    # Python's repr is the shortest text that reads back to the same double;
    # an integral value drops its ".0".
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def value_text(entry):
    if entry is None:
        return ""
    if "int" in entry:
        return str(int(entry["int"]))
    return shortest(entry["double"])


def general(value):
    return "%.6g" % float(value)


def escape(text):
    # Character data: & and < always, > where it would close a CDATA end.
    return text.replace("&", "&amp;").replace("<", "&lt;").replace("]]>", "]]&gt;").replace("\r", "&#xd;")


def normalised(fir):
    taps = np.asarray(fir, dtype=np.float32)
    largest = np.max(np.abs(taps))
    scale = np.float32(1.0) / largest
    level = np.float32(20.0 * float(np.float32(math.log10(float(largest)))))
    return level, (taps * scale)[::-1]


def write(preset):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<vt3-firdata version="1.0">']

    def leaf(depth, tag, text, unit=None):
        attribute = ' unit="%s"' % unit if unit else ""
        lines.append("%s<%s%s>%s</%s>" % (" " * depth, tag, attribute, escape(text), tag))

    leaf(1, "name", preset["name"])
    leaf(1, "samplingrate", str(preset["samplerate"]))
    for number, output in enumerate(preset["map"]):
        if output < 0:
            continue
        source = preset["outputs"][output]
        level, coefficients = normalised(source["fir"])
        lines.append(' <channel-data number="%d">' % number)
        leaf(2, "passband-gain", general(level), "dB")
        leaf(2, "downsampling", "1")
        leaf(2, "pre-delay", value_text(source["delay"]))
        lines.append('  <limiter reference="amp-output">')
        leaf(3, "amp-gain", value_text(source["extgain"]), "dB")
        leaf(3, "amp-rms-power", value_text(source["maxw"]), "W")
        leaf(3, "speaker-rms-power", value_text(source["rms-power"]), "W")
        leaf(3, "speaker-rms-time", value_text(source["rms-time"]), "s")
        leaf(3, "speaker-peak-power", value_text(source["peak-power"]), "W")
        leaf(3, "impedance", value_text(source["impedance"]))
        lines.append("  </limiter>")
        leaf(2, "coeffs", "".join(general(c) + "\n" for c in coefficients))
        lines.append(" </channel-data>")
    lines.append("</vt3-firdata>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def check(preset, path):
    """What a device would take from the file, against the preset."""
    faults = []
    root = ElementTree.parse(path).getroot()
    if root.tag != "vt3-firdata" or root.get("version") != "1.0":
        faults.append("root %s version %s" % (root.tag, root.get("version")))
    if root.findtext("name") != preset["name"]:
        faults.append("name %r" % root.findtext("name"))
    if root.findtext("samplingrate") != str(preset["samplerate"]):
        faults.append("samplingrate %r" % root.findtext("samplingrate"))
    expected = [n for n, output in enumerate(preset["map"]) if output >= 0]
    channels = root.findall("channel-data")
    numbers = [int(channel.get("number")) for channel in channels]
    if numbers != expected:
        faults.append("channels %s, expected %s" % (numbers, expected))
    for channel in channels:
        number = int(channel.get("number"))
        if number >= len(preset["map"]) or preset["map"][number] < 0:
            continue
        fir = np.asarray(preset["outputs"][preset["map"][number]]["fir"], dtype=np.float64)
        gain_element = channel.find("passband-gain")
        gain = float(gain_element.text)
        want = 20 * math.log10(np.max(np.abs(fir)))
        # Six significant digits of the level, and its single precision.
        gain_step = 0.5 * 10 ** (math.floor(math.log10(abs(gain))) - 5) if gain != 0 else 0.0
        gain_tolerance = gain_step + 1e-6 * max(1.0, abs(want))
        if gain_element.get("unit") != "dB" or abs(gain - want) > gain_tolerance:
            faults.append("channel %d: passband-gain %r, expected %.6f dB" % (number, gain_element.text, want))
        text = channel.findtext("coeffs")
        if not text.endswith("\n"):
            faults.append("channel %d: coeffs do not end with a line feed" % number)
        read = np.array([float(line) for line in text.split("\n")[:-1]])
        if read.shape != fir.shape:
            faults.append("channel %d: %d coefficients, expected %d" % (number, read.size, fir.size))
            continue
        if np.max(np.abs(read)) != 1.0:
            faults.append("channel %d: largest coefficient %r, not 1" % (number, np.max(np.abs(read))))
        # Scaled back by the level written, last tap first.
        restored = read[::-1] * 10 ** (gain / 20)
        error = np.max(np.abs(restored - fir)) / np.max(np.abs(fir))
        if error > math.log(10) / 20 * gain_tolerance + 1e-5:
            faults.append("channel %d: coefficients differ by %.3g of the largest" % (number, error))
        if channel.findtext("downsampling") != "1":
            faults.append("channel %d: downsampling %r" % (number, channel.findtext("downsampling")))
    return faults


def main():
    preset = json.load(sys.stdin)
    if sys.argv[1:2] == ["write"]:
        sys.stdout.buffer.write(write(preset))
        return 0
    if sys.argv[1:2] == ["check"] and len(sys.argv) == 3:
        faults = check(preset, sys.argv[2])
        print("\n".join(faults) if faults else "ok")
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
