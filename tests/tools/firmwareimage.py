#!/usr/bin/python3
"""Firmware files for tests, written with struct from the file layout alone.
The bytes go to standard output.

  image SIZE         a plain firmware image of SIZE bytes (at least 36): eight
                     little-endian 32-bit header words that add up to 0
                     modulo 2^32, then the bytes DE AD BE EF at offset 32,
                     then filler
  badsum SIZE        the same with a header sum of 1
  short              the first 31 bytes of an image
  sfwu TAG SIZE      a secure update: ")" TAG ")FWU" (8 bytes) in front of an
                     image of SIZE bytes, e.g. TAG "WUX"
"""

import struct
import sys


def image(size, header_sum=0):
    words = [0x20001000, 0x000000C1, 0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, 0x11111111, 0xCAFEBABE]
    last = (header_sum - sum(words)) & 0xFFFFFFFF
    data = struct.pack("<8I", *words, last) + bytes.fromhex("DEADBEEF")
    return data + bytes((i * 7 + 3) & 0xFF for i in range(size - len(data)))


def main(argv):
    kind = argv[1]
    if kind == "image":
        out = image(int(argv[2]))
    elif kind == "badsum":
        out = image(int(argv[2]), header_sum=1)
    elif kind == "short":
        out = image(36)[:31]
    elif kind == "sfwu":
        out = b")" + argv[2].encode("ascii") + b")FWU" + image(int(argv[3]))
    else:
        sys.exit("unknown kind " + kind)
    sys.stdout.buffer.write(out)


if __name__ == "__main__":
    main(sys.argv)
