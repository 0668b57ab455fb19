#!/usr/bin/python3
"""Independent check of a device-definition file's signature.

Reads the file with Python's sqlite3 module, deciphers stored presets with
`openssl enc -d -aes-128-cbc` (key: MD5 of the key text, zero IV) after their
16-byte header (envelope.py), checks the header's CRC-16/T10-DIF, and hashes

    "<model id>/<model name>/<vendor id>/<device type id>"
    the 20 bytes of the signature constant
    for each preset ordered by pos: its plain XML, then "<name>/<pos>"

with `openssl dgst -sha224`. Prints "stored <hex>" and "computed <hex>".

The key text and the constant come from the environment (PRESET_KEY_TEXT,
DDD_SIGNATURE_CONSTANT), never from the command line.

Usage: ddd_signature.py FILE
"""

import os
import sqlite3
import subprocess
import sys

from envelope import decipher

PLAIN_START = b'<?xml version="1.0"'


def as_bytes(value):
    if value is None:
        return b""
    return value if isinstance(value, bytes) else str(value).encode("utf-8")


def main():
    path = sys.argv[1]
    key_text = os.environb[b"PRESET_KEY_TEXT"]
    constant = os.environb[b"DDD_SIGNATURE_CONSTANT"]

    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    db.text_factory = bytes
    columns = [row[1].decode() for row in db.execute("PRAGMA table_info(project_settings)")]
    settings = dict(zip(columns, db.execute("SELECT * FROM project_settings").fetchone()))
    vendor_columns = "vendor_id" in columns
    model_id = int(settings["model_id"]) if vendor_columns else 65535
    model_name = as_bytes(settings.get("model_name"))
    vendor_id = int(settings["vendor_id"]) if vendor_columns else 0
    device_type_id = int(settings["device_type_id"])

    message = b"%d/%s/%d/%d" % (model_id, model_name, vendor_id, device_type_id) + constant
    order = "pos" if "pos" in [r[1].decode() for r in db.execute("PRAGMA table_info(presets)")] else "id"
    for name, xml, pos in db.execute("SELECT name, xml, %s FROM presets ORDER BY %s" % (order, order)):
        stored = as_bytes(xml)
        plain = stored if stored.startswith(PLAIN_START) else decipher(stored, key_text)
        message += plain + b"%s/%d" % (as_bytes(name), int(pos or 0) if order == "pos" else 0)

    digest = subprocess.run(["openssl", "dgst", "-sha224", "-binary"], input=message,
                            capture_output=True, check=True).stdout
    print("stored", as_bytes(settings.get("ddd_signature")).hex())
    print("computed", digest.hex())


if __name__ == "__main__":
    main()
