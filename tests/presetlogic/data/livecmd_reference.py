#!/usr/bin/python3
"""Independent encoder of the 16-byte live command record.

Reads {"cases": [{"segments": [[tag, index], ...], "value": int,
"delayRecompute": bool}, ...]} on stdin and writes {"results": [hex, ...]}:
the record of each case as lower-case hex, or null when the address has more
segments than the record can carry.

Layout (little-endian):
  byte 0      reserved (0)
  byte 1      flags, bit 0 = delayRecompute
  bytes 2-11  address words 1 to 5; word k = (index & 0xff) << 8 | tag code
  bytes 12-15 value, unsigned 32-bit
The first segment (the device root) is not encoded; of the n segments,
segment i (1 .. n-1) goes to word n - i. Unknown tags get code 0.
"""

import json
import struct
import sys

CODES = {
    "input": 1,
    "output": 2,
    "eq": 3,
    "gain": 4,
    "eqtype": 5,
    "frequency": 6,
    "quality": 7,
    "active": 8,
    "mute": 9,
    "delay": 10,
    "phase-inversion": 11,
    "post-fir-delay": 12,
    "filter": 13,
    "characteristic": 14,
    "order": 15,
}

WORDS = 5


def encode(segments, value, delay_recompute):
    n = len(segments)
    if n > WORDS + 1:
        return None
    words = [0] * WORDS
    for i in range(1, n):
        tag, index = segments[i]
        words[n - i - 1] = ((index & 0xFF) << 8) | CODES.get(tag, 0)
    flags = 0x01 if delay_recompute else 0x00
    return struct.pack("<BB5HI", 0, flags, *words, value & 0xFFFFFFFF)


def main():
    request = json.load(sys.stdin)
    results = []
    for case in request["cases"]:
        record = encode(case["segments"], case["value"], case["delayRecompute"])
        if record is not None:
            assert len(record) == 16
        results.append(None if record is None else record.hex())
    json.dump({"results": results}, sys.stdout)


if __name__ == "__main__":
    main()
