"""Prints, as JSON, the fields the configuration pages copy and keep, of
stored presets: each argument after the key text is a file holding either
plain preset XML or the preset cipher envelope (deciphered with the
envelope's own reader in tests/sql/data). One object per file, in order;
null for a file that does not read."""

import json
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "sql", "data"))
from envelope import decipher  # noqa: E402

DEVICE_FIELDS = ["name", "analog-gain", "aes-gain", "ultimo-gain", "fallback-to-aes", "fallback-to-analog"]
OUTPUT_FIELDS = ["inputtype", "gain", "is-special", "iirs-configurable"]
# The crossover page's fields: device-wide, per output, per crossover lock.
CROSSOVER_DEVICE_FIELDS = ["xover-type", "spl-locked", "delay-locked"]
CROSSOVER_OUTPUT_FIELDS = ["phase-inversion", "measurement-id"]
CROSSOVER_FIR_FIELDS = ["active", "low-pass-only", "characteristic", "order", "frequency", "target-delay", "taps",
                        "smoothing-oct-fraction", "equalize-measurement", "target-spl", "ir-windowing",
                        "use-optimizer"]
LOCK_FIELDS = ["frequency-locked", "order-locked", "characteristic-locked", "overlap-active"]


def text(element, tag):
    child = element.find(tag)
    return None if child is None or child.text is None else child.text.strip()


def fields(data, key_text):
    plain = data if data.lstrip().startswith(b"<") else decipher(data, key_text)
    if not plain:
        return None
    device = ET.fromstring(plain).find("device")
    result = {tag: text(device, tag) for tag in DEVICE_FIELDS}
    result["outputs"] = [{tag: text(output, tag) for tag in OUTPUT_FIELDS} for output in device.findall("output")]
    result.update({tag: text(device, tag) for tag in CROSSOVER_DEVICE_FIELDS})
    result["crossover"] = [crossover(output) for output in device.findall("output")]
    result["locks"] = [{tag: text(lock, tag) for tag in LOCK_FIELDS} for lock in device.findall("xover-lock")]
    return result


def crossover(output):
    """An output's crossover fields; repeated tags as lists, the IIR filters
    as lists of their child texts."""
    result = {tag: text(output, tag) for tag in CROSSOVER_OUTPUT_FIELDS}
    fir = output.find("crossover-fir")
    if fir is not None:
        for tag in CROSSOVER_FIR_FIELDS:
            values = [None if e.text is None else e.text.strip() for e in fir.findall(tag)]
            result[tag] = values[0] if len(values) == 1 else values
    result["filters"] = [{child.tag: (child.text or "").strip() for child in f} for f in output.findall("filter")]
    return result


def main():
    key_text = sys.argv[1].encode()
    out = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            out.append(fields(f.read(), key_text))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
