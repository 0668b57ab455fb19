"""Prints, as JSON, every value of the device of stored presets: each
argument after the key text is a file holding either plain preset XML or the
preset cipher envelope (deciphered with the envelope's own reader in
tests/sql/data). One object per file, in order, mapping the path of each leaf
element below <device> ("output[1]/gain", "input[0]/eq[2]/is-special") to its
text; null for a file that does not read."""

import json
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "sql", "data"))
from envelope import decipher  # noqa: E402


def leaves(element, prefix, out):
    counts = {}
    for child in element:
        index = counts.get(child.tag, 0)
        counts[child.tag] = index + 1
        path = f"{prefix}{child.tag}[{index}]"
        if len(child):
            leaves(child, path + "/", out)
        else:
            out[path] = "" if child.text is None else child.text.strip()


def read(data, key_text):
    plain = data if data.lstrip().startswith(b"<") else decipher(data, key_text)
    if not plain:
        return None
    device = ET.fromstring(plain).find("device")
    if device is None:
        return None
    out = {}
    leaves(device, "", out)
    return out


def main():
    key_text = sys.argv[1].encode()
    out = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            out.append(read(f.read(), key_text))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
