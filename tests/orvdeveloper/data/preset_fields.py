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
