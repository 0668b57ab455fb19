#!/usr/bin/python3
"""Checks live command messages against what they should carry.

Written from the description of the live command message and its 16-byte
records alone (struct, with numpy and scipy for the crossover filters), so
that tests can hold the controller's messages against an independent codec.

Reads one JSON object from standard input:

  {"description": "<path of the user preset description XML>",
   "messages": [{"hex": "<captured message>", "expect": [item, ...]}, ...]}

where an item is one record in sending order,

  {"address": "/device[0]/output[1]/gain[0]", "value": -3.0, "flag": 0}
      the value in the element's own unit, converted with the element
      description of the address's last tag (value list position, 0/1 for
      booleans, round(value x factor + offset) for numbers);
  {"address": ..., "raw": 3, "flag": 1}
      the 32-bit value itself;

or the EQ slot records that realise one crossover filter of an output:

  {"crossover": {"output": 0, "slots": [3, 4, 5, 6], "filtertype": 0,
                 "characteristic": 2, "order": 4, "frequency": 1000.0,
                 "active": true}}

Writes one JSON object: {"results": [{"seq": n, "records": [...],
"errors": [...]}, ...]}. A message without crossover items must equal the
message encoded here from the items byte for byte; crossover sections are
designed with scipy.signal and compared to within one unit of the last
place of their frequency and quality fields.
"""

import json
import math
import struct
import sys
import xml.etree.ElementTree as ElementTree

import numpy
from scipy import signal

HEADER = struct.Struct("<BBHIHBB")  # type, version, flags, unique id, seq, component, byte 11
RECORD = struct.Struct("<BB5HI")  # reserved, flags, address words 1-5, value
LIVE_COMMAND, VERSION, EXP, COMPONENT = 1, 1, 1 << 1, 254
DELAY_RECOMPUTE = 0x01
SAMPLE_RATE = 48000.0

CODES = {
    "input": 1, "output": 2, "eq": 3, "gain": 4, "eqtype": 5, "frequency": 6,
    "quality": 7, "active": 8, "mute": 9, "delay": 10, "phase-inversion": 11,
    "post-fir-delay": 12, "filter": 13, "characteristic": 14, "order": 15,
}
TAGS = {code: tag for tag, code in CODES.items()}
# Section types of a crossover filter's biquads, as the "eqtype" list has them.
LOW_PASS_6, LOW_PASS_12, HIGH_PASS_6, HIGH_PASS_12 = 0, 1, 2, 3


# --- Element descriptions ---------------------------------------------------

def read_descriptions(path):
    descriptions = {}
    for properties in ElementTree.parse(path).getroot().iter("tree-item-properties"):
        tag = properties.findtext("xml-tag")
        values = properties.find("value-list")
        descriptions[tag] = {
            "type": properties.findtext("type"),
            "factor": float(properties.findtext("transform-factor", "1")),
            "offset": float(properties.findtext("transform-offset", "0")),
            "values": [value.text for value in values] if values is not None else [],
        }
    return descriptions


def binary_value(description, value):
    if description["values"]:
        if isinstance(value, str):
            lowered = [entry.lower() for entry in description["values"]]
            return lowered.index(value.lower())
        return int(value)
    if description["type"] == "bool":
        return 1 if value else 0
    # Rounded half up, as the binary preset image rounds.
    return math.floor(float(value) * description["factor"] + description["offset"] + 0.5)


# --- Addresses ----------------------------------------------------------------

def parse_address(text):
    segments = []
    for part in text.strip("/").split("/"):
        tag, _, rest = part.partition("[")
        segments.append((tag, int(rest.rstrip("]")) if rest else 0))
    return segments


def address_words(text):
    """Words 1-5: the leaf first, below it the segments above; "device" is implied."""
    segments = parse_address(text)
    assert segments[0][0] == "device" and len(segments) <= 6, text
    words = [0] * 5
    n = len(segments)
    for i in range(1, n):
        tag, index = segments[i]
        words[n - i - 1] = (index & 0xFF) << 8 | CODES.get(tag, 0)
    return words


def address_text(words):
    depth = 0
    while depth < 5 and words[depth] != 0:
        depth += 1
    if any(words[depth:]):
        raise ValueError("address words after an empty one: %s" % words)
    text = "/device[0]"
    for word in reversed(words[:depth]):
        code, index = word & 0xFF, word >> 8
        if code not in TAGS:
            raise ValueError("unknown tag code %d" % code)
        text += "/%s[%d]" % (TAGS[code], index)
    return text


def record_bytes(words, value, flag):
    return RECORD.pack(0, DELAY_RECOMPUTE if flag else 0, *words, value & 0xFFFFFFFF)


# --- Crossover filters --------------------------------------------------------

def prototype_poles(characteristic, order):
    """Poles of the normalised low pass (-3 dB at 1 rad/s)."""
    if characteristic == 0:  # Critical: coincident real poles
        x = math.sqrt(2.0 ** (1.0 / order) - 1.0)
        return numpy.full(order, -1.0 / x, dtype=complex)
    if characteristic == 1:  # Bessel, magnitude normalised
        return signal.besselap(order, norm="mag")[1]
    if characteristic == 2:  # Butterworth
        return signal.buttap(order)[1]
    if characteristic == 3:  # Linkwitz-Riley: the Butterworth of half the order, squared
        if order % 2:
            raise ValueError("no Linkwitz-Riley filter of odd order %d" % order)
        poles = signal.buttap(order // 2)[1]
        return numpy.concatenate([poles, poles])
    raise ValueError("unknown characteristic %d" % characteristic)


def prototype_sections(poles):
    """(w0, Q, second order) per section: conjugate pairs, then pairs of real
    poles (Q 0.5 when equal); a real pole left over is a first-order section
    (Q 0)."""
    complex_poles = sorted((p for p in poles if p.imag > 1e-9), key=lambda p: p.imag)
    real_poles = sorted(p.real for p in poles if abs(p.imag) <= 1e-9)
    sections = [(abs(p), abs(p) / (2.0 * abs(p.real)), True) for p in complex_poles]
    while len(real_poles) >= 2:
        a, b = -real_poles.pop(), -real_poles.pop()
        w0 = math.sqrt(a * b)
        sections.append((w0, w0 / (a + b), True))
    if real_poles:
        sections.append((-real_poles[0], 0.0, False))
    return sections


def expected_sections(crossover, descriptions):
    """Per section: (eqtype, frequency field, quality field), unordered."""
    low_pass = crossover["filtertype"] == 0
    f = float(crossover["frequency"])
    warped = math.tan(math.pi * f / SAMPLE_RATE)
    result = []
    for w0, q, second_order in prototype_sections(prototype_poles(crossover["characteristic"], crossover["order"])):
        # A high pass takes each section at the reciprocal frequency; the
        # bilinear transform is prewarped so that the cut-off stays at f.
        k = w0 if low_pass else 1.0 / w0
        frequency = math.atan(k * warped) * SAMPLE_RATE / math.pi
        eqtype = (LOW_PASS_12 if second_order else LOW_PASS_6) if low_pass else (
            HIGH_PASS_12 if second_order else HIGH_PASS_6)
        result.append((eqtype,
                       frequency * descriptions["frequency"]["factor"] + descriptions["frequency"]["offset"],
                       q * descriptions["quality"]["factor"] + descriptions["quality"]["offset"]))
    return result


def check_crossover(records, crossover, descriptions, errors):
    """Consumes the slot records of the crossover from `records`."""
    output, slots = crossover["output"], crossover["slots"]
    sections = expected_sections(crossover, descriptions) if crossover["active"] else []
    if len(sections) > len(slots):
        errors.append("the test expects %d sections in %d slots" % (len(sections), len(slots)))
        return
    found = []
    for position, slot in enumerate(slots):
        eq = "/device[0]/output[%d]/eq[%d]" % (output, slot)
        wanted = []
        if position < len(sections):
            wanted = [("eqtype", 1), ("frequency", 1), ("quality", 1)]
        wanted.append(("active", 0))
        values = {}
        for tag, flag in wanted:
            if not records:
                errors.append("missing record %s/%s[0]" % (eq, tag))
                return
            address, value, record_flag = records.pop(0)
            if address != "%s/%s[0]" % (eq, tag) or record_flag != flag:
                errors.append("expected %s/%s[0] flag %d, got %s flag %d" % (eq, tag, flag, address, record_flag))
            values[tag] = value
        if values["active"] != (1 if position < len(sections) else 0):
            errors.append("%s active %d" % (eq, values["active"]))
        if position < len(sections):
            found.append((values["eqtype"], values["frequency"], values["quality"]))
    # The order of the sections among the slots is the designer's; compare
    # them as sets, each matched in the same sorted order.
    key = lambda section: (section[0], section[2], section[1])
    for got, want in zip(sorted(found, key=key), sorted(sections, key=key)):
        if got[0] != want[0] or abs(got[1] - want[1]) > 1.0 or abs(got[2] - want[2]) > 1.0:
            errors.append("section (type %d, frequency %d, quality %d) where scipy gives (%d, %.2f, %.2f)"
                          % (got + want))


# --- Messages -----------------------------------------------------------------

def check_message(message, descriptions):
    data = bytes.fromhex(message["hex"])
    errors = []
    if len(data) < HEADER.size + RECORD.size or (len(data) - HEADER.size) % RECORD.size:
        return {"seq": -1, "records": [], "errors": ["message of %d bytes" % len(data)]}
    msg_type, version, flags, unique_id, seq, component, byte11 = HEADER.unpack_from(data)
    for name, got, want in (("type", msg_type, LIVE_COMMAND), ("version", version, VERSION),
                            ("flags", flags, EXP), ("unique id", unique_id, 0),
                            ("component", component, COMPONENT), ("byte 11", byte11, 0)):
        if got != want:
            errors.append("%s %d, expected %d" % (name, got, want))

    decoded, texts = [], []
    for offset in range(HEADER.size, len(data), RECORD.size):
        reserved, record_flags, *rest = RECORD.unpack_from(data, offset)
        words, value = rest[:5], rest[5]
        if reserved != 0 or record_flags & ~DELAY_RECOMPUTE:
            errors.append("record at %d: byte 0 %d, flags %d" % (offset, reserved, record_flags))
        try:
            address = address_text(words)
        except ValueError as failure:
            errors.append("record at %d: %s" % (offset, failure))
            address = "?"
        flag = record_flags & DELAY_RECOMPUTE
        decoded.append((address, value, flag))
        texts.append("%s=%d%s" % (address, value, "+" if flag else ""))

    items = message["expect"]
    if not any("crossover" in item for item in items):
        # Byte for byte: the message encoded here from the expectation.
        encoded = HEADER.pack(LIVE_COMMAND, VERSION, EXP, 0, seq, COMPONENT, 0)
        for item in items:
            raw = item["raw"] if "raw" in item else binary_value(
                descriptions[parse_address(item["address"])[-1][0]], item["value"])
            encoded += record_bytes(address_words(item["address"]), raw, item.get("flag", 0))
        if encoded != data:
            errors.append("bytes differ: got %s, encoded %s" % (data.hex(), encoded.hex()))
    else:
        records = list(decoded)
        for item in items:
            if "crossover" in item:
                check_crossover(records, item["crossover"], descriptions, errors)
                continue
            raw = item["raw"] if "raw" in item else binary_value(
                descriptions[parse_address(item["address"])[-1][0]], item["value"])
            want = (item["address"], raw & 0xFFFFFFFF, item.get("flag", 0))
            got = records.pop(0) if records else None
            if got != want:
                errors.append("record %s, expected %s" % (got, want))
        if records:
            errors.append("%d records more than expected" % len(records))
    return {"seq": seq, "records": texts, "errors": errors}


def main():
    request = json.load(sys.stdin)
    descriptions = read_descriptions(request["description"])
    results = [check_message(message, descriptions) for message in request["messages"]]
    json.dump({"results": results}, sys.stdout)


if __name__ == "__main__":
    main()
