#!/usr/bin/python3
"""Writes fixture-presets.sql: the stored presets of the project fixtures.

Preset 3 ("Main") is stored as plain preset XML, preset 7 ("Sub") inside the
preset cipher envelope, made here with openssl from the envelope's layout:
the plain length (uint32 LE), the CRC-16/T10-DIF of the plain text (LE), ten
zero bytes, then AES-128-CBC with PKCS#7 padding, key MD5 of the default key
text, zero IV. Run from this folder: ./make_fixture_presets.py
"""

import hashlib
import subprocess

DEFAULT_KEY_TEXT = b"Hq2Wn8Rt5Zk1Mv7P"


def preset_xml(name, gain):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<configuration preset-type-id="6500">\n'
            '    <device>\n'
            '        <name>\n            %s\n        </name>\n'
            '        <input>\n            <gain>\n                %s\n            </gain>\n        </input>\n'
            '    </device>\n'
            '</configuration>\n' % (name, gain)).encode("utf-8")


def crc16_t10dif(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8BB7) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def envelope(plain, key_text=DEFAULT_KEY_TEXT):
    key = hashlib.md5(key_text).hexdigest()
    cipher = subprocess.run(["openssl", "enc", "-aes-128-cbc", "-K", key, "-iv", "0" * 32],
                            input=plain, capture_output=True, check=True).stdout
    header = len(plain).to_bytes(4, "little") + crc16_t10dif(plain).to_bytes(2, "little") + bytes(10)
    return header + cipher


def main():
    main_xml = preset_xml("Main", "-3.5").decode("utf-8")
    sub = envelope(preset_xml("Sub", "2"))
    with open("fixture-presets.sql", "w") as out:
        out.write("-- The stored presets of the project fixtures, written by make_fixture_presets.py:\n"
                  "-- \"Main\" as plain preset XML, \"Sub\" in the preset cipher envelope.\n")
        out.write("UPDATE presets SET xml = '%s' WHERE id = 3;\n" % main_xml.replace("'", "''"))
        out.write("UPDATE presets SET xml = X'%s' WHERE id = 7;\n" % sub.hex().upper())


if __name__ == "__main__":
    main()
