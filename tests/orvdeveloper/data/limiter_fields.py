"""Prints, as JSON, every output of stored presets as the Limiter page's copy
check compares them: each argument after the key text is a file holding
either plain preset XML or the preset cipher envelope (deciphered with the
envelope's own reader in tests/sql/data). One list per file, in order, of
one object per output: "tag[n]" (the n-th child with that tag) -> the
child's whole subtree as text, whitespace between elements dropped; null for
a file that does not read."""

import json
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "sql", "data"))
from envelope import decipher  # noqa: E402


def subtree(element):
    for node in element.iter():
        node.tail = None
        if node.text is not None and not node.text.strip():
            node.text = None
    return ET.tostring(element, encoding="unicode")


def outputs(data, key_text):
    plain = data if data.lstrip().startswith(b"<") else decipher(data, key_text)
    if not plain:
        return None
    result = []
    for output in ET.fromstring(plain).find("device").findall("output"):
        seen = {}
        children = {}
        for child in output:
            n = seen.get(child.tag, 0)
            seen[child.tag] = n + 1
            children["%s[%d]" % (child.tag, n)] = subtree(child)
        result.append(children)
    return result


def main():
    key_text = sys.argv[1].encode()
    out = []
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            out.append(outputs(f.read(), key_text))
    print(json.dumps(out))


if __name__ == "__main__":
    main()
