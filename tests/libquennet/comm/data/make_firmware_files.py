#!/usr/bin/python3
"""Firmware files as the firmware folder holds them, crafted byte by byte
from the file formats alone, for the uploader's identification.

Usage: make_firmware_files.py FOLDER
Writes one file per case into FOLDER and prints "NAME KIND FAMILY" per file,
with the kind and family the formats give it:
  kinds: 0 secure firmware update, 1 plain image, 2 unidentified
  families: 0 KIB, 1 YOZ, 2 ORV, 3 WUX, 4 TEZ, 5 unknown
A secure firmware update is ")" + three letters + ")FWU", then the image; a
plain image holds the word DEADBEEF little-endian at byte 32, and its family
is KIB when the words at 128 and 132 are equal, else YOZ.
"""

import os
import random
import struct
import sys


def secure(tag, image):
    return tag + b")FWU" + image


def plain(size, equal_words, seed):
    generator = random.Random(seed)
    data = bytearray(generator.getrandbits(8) for _ in range(size))
    data[32:36] = struct.pack("<I", 0xDEADBEEF)
    if size >= 136:
        data[128:132] = b"WORD"
        data[132:136] = b"WORD" if equal_words else b"WORE"
    return bytes(data)


def image(size, seed):
    generator = random.Random(seed)
    return bytes(generator.getrandbits(8) for _ in range(size))


CASES = [
    ("orv.sfwu", secure(b")ORV", image(3000, 1)), 0, 2),
    ("kib.sfwu", secure(b")KIB", image(600, 2)), 0, 0),
    ("yoz.sfwu", secure(b")YOZ", image(600, 3)), 0, 1),
    ("wux.sfwu", secure(b")WUX", image(600, 4)), 0, 3),
    ("tez.sfwu", secure(b")TEZ", image(600, 5)), 0, 4),
    ("other-tag.sfwu", secure(b")CMD", image(600, 6)), 0, 5),
    ("header-only.sfwu", secure(b")ORV", b""), 0, 2),
    ("one-byte-image.sfwu", secure(b")ORV", b"\x42"), 0, 2),
    # Bytes 4-7 alone make no header: byte 0 must be ")".
    ("no-parenthesis.sfwu", b"xORV)FWU" + image(600, 7), 2, 5),
    ("plain-equal-words.bin", plain(4096, True, 8), 1, 0),
    ("plain-other-words.bin", plain(4096, False, 9), 1, 1),
    ("plain-36-bytes.bin", plain(36, True, 10), 1, 0),
    ("plain-35-bytes.bin", plain(36, True, 11)[:35], 2, 5),
    ("empty.bin", b"", 2, 5),
    ("random.bin", image(5000, 12), 2, 5),
]


def main():
    folder = sys.argv[1]
    for name, data, kind, family in CASES:
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
        print("%s %d %d" % (name, kind, family))


if __name__ == "__main__":
    main()
