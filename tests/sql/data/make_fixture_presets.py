#!/usr/bin/python3
"""Writes fixture-presets.sql: the stored presets of the project fixtures.

Preset 3 ("Main") is stored as plain preset XML, preset 7 ("Sub") inside the
preset cipher envelope with the default key text, made with openssl
(envelope.py). Run from this folder: ./make_fixture_presets.py
"""

from envelope import envelope

DEFAULT_KEY_TEXT = b"Hq2Wn8Rt5Zk1Mv7P"


def preset_xml(name, gain):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<configuration preset-type-id="6500">\n'
            '    <device>\n'
            '        <name>\n            %s\n        </name>\n'
            '        <input>\n            <gain>\n                %s\n            </gain>\n        </input>\n'
            '    </device>\n'
            '</configuration>\n' % (name, gain)).encode("utf-8")


def main():
    main_xml = preset_xml("Main", "-3.5").decode("utf-8")
    sub = envelope(preset_xml("Sub", "2"), DEFAULT_KEY_TEXT)
    with open("fixture-presets.sql", "w") as out:
        out.write("-- The stored presets of the project fixtures, written by make_fixture_presets.py:\n"
                  "-- \"Main\" as plain preset XML, \"Sub\" in the preset cipher envelope.\n")
        out.write("UPDATE presets SET xml = '%s' WHERE id = 3;\n" % main_xml.replace("'", "''"))
        out.write("UPDATE presets SET xml = X'%s' WHERE id = 7;\n" % sub.hex().upper())


if __name__ == "__main__":
    main()
