#!/usr/bin/python3
"""Independent decoder and checker of ORV binary preset images.

Usage:
  orvimage.py decode IMAGE [--filters F] [--peak-limiters P] [--rms-limiters R]
                           [--any-offset-base]
  orvimage.py selftest

`decode` walks the image by its stored offsets, checks every structural rule
of the format and prints one JSON document on stdout (exit 0).  On any
violation nothing is printed on stdout; every violation found goes to stderr
as "<field> at offset <n>: expected <e>, actual <a>" and the exit status is 1.
The filter/limiter counts per output are not in the header; they are inferred
from output 0's offsets, or checked against the options when given.

Checked rules (little-endian throughout; a stored offset o is image byte
o - offsetBase, and offsetBase must be 0 unless --any-offset-base):
- header: size >= 60; dataSize = size - 60; formatCode 3 (presetTypeId 6401,
  6500 or 6503) or 0 (user preset, presetTypeId 6501); basePresetIndex 0 unless
  user preset; spareOffset, spareCount1, spareCount2 and reserved bytes 12-15,
  32-46 zero; completionFlags exactly 0x8000; outputEqCount 32; layoutMarker 1;
- every stored offset (header, device block, input/output records, limiter
  EQ offsets) resolves to an array lying wholly inside the image (an empty
  array may start at the image end) and equals the position the layout gives
  from the header counts, the per-output tap counts and F, P, R; the image
  size is the layout's size; device totalTapCount = sum of the tap counts;
  device nameOffset = header nameOffset; deviceOffset is 60;
- limiterCount = P + R (R is also inferred from nameOffset);
- reserved bytes and unnamed flag/status bits of every record are 0;
- EQ records: bits 1-7, 13 zero; bit 14 only with bit 15; unused records
  (neither bit) all zero; bit 15 alone (filter section) only among output
  EQs, with gain 0 and, if inactive, quality/frequency/eqtype 0; records in
  use come first; order in device presets: inputs special EQs then user EQs,
  outputs special EQs, special filter sections, user EQs, user filter
  sections; in user presets output EQs before filter sections, which have
  bit 0 clear;
- filter records: unused ones (bit 1 clear) all zero and after the used ones;
- name block: a zero byte within the 24 bytes, only zero bytes after it;
- spare block: 8 zero bytes;
- device preset output on input "Off" (inputtype 16): status 0x0002, value
  fields 0, its EQ, filter, crossover-FIR, limiter (but their EQ offsets) and
  limiter-EQ records and its tap words all zero;
- user preset: every tap count 0; limiterCount 0 or 2 (then P = R = 1);
  limiter EQ records zero.

All integers are plain JSON numbers (unsigned, as stored).  Value fields hold
the stored binary value, not converted to units.  "offset" of a record is its
byte position in the image; fields named like xxxOffset are the stored offset
values (equal to positions when offsetBase is 0).

{
 "size": image size in bytes,
 "header": {"offsetBase", "dataSize", "formatCode", "nameOffset",
            "spareOffset", "deviceOffset", "presetTypeId", "basePresetIndex",
            "spareCount1", "completionFlags", "inputEqCount", "outputEqCount",
            "spareCount2", "limiterCount", "inputCount", "outputCount",
            "layoutMarker", "hardwareOutputCount"},
 "layout": {"filtersPerOutput", "peakLimitersPerOutput", "rmsLimitersPerOutput"
            (null when there are no outputs and no option gave them),
            "totalTaps", "imageSize", "deviceOffset", "inputsOffset",
            "outputsOffset", "spareBlockOffset", "hardwareOutputsOffset",
            "inputEqBase", "outputEqBase", "filterBase", "crossoverFirBase",
            "peakBase", "rmsBase", "peakEqBase", "rmsEqBase", "nameOffset",
            "firBlockOffset"}            -- positions the layout rules give
 "device": {"offset", "nameOffset", "inputsOffset", "outputsOffset",
            "spareBlockOffset", "firBlockOffset", "hardwareOutputsOffset",
            "gain", "analog-gain", "aes-gain", "ultimo-gain", "totalTapCount",
            "status", "auto-pre-delay", "xover-type", "fallback-to-analog",
            "fallback-to-aes", "samplerate", "stereoLinks" (byte 49),
            "stereo-link": [8 booleans, bit n = entry n]},
 "inputs": [{"index", "offset", "inputEqOffset", "gain", "delay", "status",
             "mute", "phase-inversion", "inputtype", "eqs": [EQ x inputEqCount]}],
 "outputs": [{"index", "offset", "firTapsOffset", "outputEqOffset",
              "outputFilterOffset", "crossoverFirOffset", "peakLimiterOffset",
              "rmsLimiterOffset", "post-fir-delay", "measurement-id", "gain",
              "delay", "impedance", "maxv", "maxw", "extgain", "tapCount",
              "status", "mute", "phase-inversion", "ignoredbypowerlimiter",
              "limiter-type", "is-special", "limiter-configurable",
              "inputtype",
              "eqs": [EQ x 32], "filters": [FILTER x F],
              "crossoverFir": {"offset", "frequency": [e0, e1],
                               "characteristic": [e0, e1], "order": [e0, e1],
                               "target-delay", "target-spl",
                               "smoothing-oct-fraction", "algorithm-id",
                               "flags", "active", "equalize-measurement",
                               "use-optimizer", "low-pass-only",
                               "ir-windowing"},
              "bandPeaklimiters": [{"index", "offset", "eqOffset",
                                    "attack-rate", "release-rate",
                                    "powerthreshold", "flags", "active",
                                    "lookahead", "eq": EQ} x P],
              "bandRmslimiters": [{"index", "offset", "eqOffset",
                                   "timeconstant", "release-rate",
                                   "powerthreshold", "flags", "active",
                                   "eq": EQ} x R],
              "firTaps": [tapCount raw 32-bit words, still scrambled]}],
 "hardwareOutputs": [{"index", "offset", "output-map" (raw byte),
                      "outputMap" (-1 for 255, else the byte), "flags",
                      "phase-inversion"}],
 "spareBlock": {"offset"},
 "name": {"offset", "text" (Latin-1 text before the first zero byte)}
}
EQ     = {"offset", "quality", "flags", "gain", "frequency", "is-special"
          (bit 0), "eqtype" (bits 8-11), "active" (bit 12), "fromEq" (bit 14),
          "inUse" (bit 15), "kind": "eq" (bits 14+15) | "section" (bit 15
          alone: a filter section) | "unused"}
FILTER = {"offset", "frequency", "max-order", "filtertype", "characteristic",
          "order", "flags", "active" (bit 0), "inUse" (bit 1),
          "is-special" (bit 2)}
"""

import argparse
import json
import struct
import sys

HEADER_SIZE = 60
DEVICE_SIZE = 52
INPUT_SIZE = 28
OUTPUT_SIZE = 60
SPARE_SIZE = 8
HW_OUTPUT_SIZE = 4
EQ_SIZE = 12
FILTER_SIZE = 8
CROSSOVER_FIR_SIZE = 16
LIMITER_SIZE = 12
NAME_SIZE = 24
TAP_SIZE = 4
OUTPUT_EQ_COUNT = 32
OUTPUT_EQ_STRIDE = OUTPUT_EQ_COUNT * EQ_SIZE

FORMAT_ORV = 3
FORMAT_USER = 0
ORV_TYPE_IDS = (6401, 6500, 6503)
USER_TYPE_ID = 6501
INPUT_TYPE_OFF = 16


class ImageError(Exception):
    """A violation after which the walk cannot go on."""


def _fmt(value):
    if isinstance(value, (bytes, bytearray)):
        return value.hex(" ")
    return str(value)


class Decoder:
    def __init__(self, data, filters=None, peak=None, rms=None,
                 any_offset_base=False):
        self.data = bytes(data)
        self.opt_filters = filters
        self.opt_peak = peak
        self.opt_rms = rms
        self.any_offset_base = any_offset_base
        self.base = 0
        self.errors = []

    # ---- primitives -----------------------------------------------------
    def report(self, field, pos, expected, actual):
        self.errors.append("%s at offset %d: expected %s, actual %s"
                           % (field, pos, _fmt(expected), _fmt(actual)))

    def fatal(self, field, pos, expected, actual):
        self.report(field, pos, expected, actual)
        raise ImageError(self.errors[-1])

    def u8(self, pos):
        return self.data[pos]

    def u16(self, pos):
        return struct.unpack_from("<H", self.data, pos)[0]

    def u32(self, pos):
        return struct.unpack_from("<I", self.data, pos)[0]

    def check(self, field, pos, expected, actual):
        if expected != actual:
            self.report(field, pos, expected, actual)

    def check_zero(self, field, pos, length):
        chunk = self.data[pos:pos + length]
        if any(chunk):
            self.report(field, pos, "%d zero bytes" % length, chunk)

    def check_mask(self, field, pos, value, mask, width):
        if value & mask:
            self.report(field, pos,
                        "bits 0x%0*X clear" % (width * 2, mask),
                        "0x%0*X" % (width * 2, value))

    def resolve(self, field, field_pos, stored, length):
        """Image position of `length` bytes at a stored offset; they must lie
        wholly inside the image (an empty array may start at the image end)."""
        pos = stored - self.base
        if pos < 0 or pos + length > len(self.data):
            self.fatal(field, field_pos,
                       "%d bytes inside the image of %d bytes" % (length, len(self.data)),
                       "stored offset %d (image byte %d)" % (stored, pos))
        return pos

    def check_offset(self, field, field_pos, stored, expected_pos):
        if stored - self.base != expected_pos:
            self.report(field, field_pos, expected_pos + self.base, stored)

    # ---- records --------------------------------------------------------
    def eq_record(self, field, pos, sections_allowed):
        quality = self.u32(pos)
        flags = self.u16(pos + 4)
        gain = self.u16(pos + 6)
        frequency = self.u16(pos + 8)
        self.check_zero(field + ".reserved", pos + 10, 2)
        self.check_mask(field + ".flags", pos + 4, flags, 0x20FE, 2)
        from_eq = bool(flags & 0x4000)
        in_use = bool(flags & 0x8000)
        active = bool(flags & 0x1000)
        eqtype = (flags >> 8) & 0xF
        if from_eq and in_use:
            kind = "eq"
        elif in_use:
            kind = "section"
            if not sections_allowed:
                self.report(field + ".flags", pos + 4,
                            "bit 14 set with bit 15 (no filter sections here)",
                            "0x%04X" % flags)
            self.check(field + ".gain", pos + 6, 0, gain)
            if not active:
                self.check(field + ".quality", pos, 0, quality)
                self.check(field + ".frequency", pos + 8, 0, frequency)
                self.check(field + ".eqtype", pos + 4, 0, eqtype)
        elif from_eq:
            kind = "invalid"
            self.report(field + ".flags", pos + 4, "bit 15 set when bit 14 is set",
                        "0x%04X" % flags)
        else:
            kind = "unused"
            self.check_zero(field + " (unused record)", pos, EQ_SIZE)
        return {
            "offset": pos, "quality": quality, "flags": flags, "gain": gain,
            "frequency": frequency, "is-special": bool(flags & 0x0001),
            "eqtype": eqtype, "active": active, "fromEq": from_eq,
            "inUse": in_use, "kind": kind,
        }

    def eq_array(self, field, pos, count, sections_allowed, rank=None,
                 rank_names=None):
        records = []
        seen_unused = False
        last = None
        for k in range(count):
            name = "%s.eqs[%d]" % (field, k)
            rec = self.eq_record(name, pos + EQ_SIZE * k, sections_allowed)
            records.append(rec)
            if rec["kind"] == "unused":
                seen_unused = True
                continue
            if seen_unused:
                self.report(name + ".flags", rec["offset"] + 4,
                            "unused (records in use come first)",
                            "0x%04X" % rec["flags"])
            if rank is not None and rec["kind"] in ("eq", "section"):
                r = rank(rec)
                if last is not None and r < last:
                    self.report(name + ".flags", rec["offset"] + 4,
                                "a record after the %s ones (order: %s)"
                                % (rank_names[last], ", ".join(rank_names)),
                                "a %s record (0x%04X)" % (rank_names[r], rec["flags"]))
                last = r if last is None else max(last, r)
        return records

    def filter_record(self, field, pos):
        flags = self.u8(pos + 7)
        self.check_zero(field + ".reserved", pos + 3, 1)
        self.check_mask(field + ".flags", pos + 7, flags, 0xF8, 1)
        in_use = bool(flags & 0x02)
        if not in_use:
            self.check_zero(field + " (unused record)", pos, FILTER_SIZE)
        return {
            "offset": pos, "frequency": self.u16(pos), "max-order": self.u8(pos + 2),
            "filtertype": self.u8(pos + 4), "characteristic": self.u8(pos + 5),
            "order": self.u8(pos + 6), "flags": flags,
            "active": bool(flags & 0x01), "inUse": in_use,
            "is-special": bool(flags & 0x04),
        }

    def crossover_fir(self, field, pos):
        flags = self.u8(pos + 13)
        self.check_mask(field + ".flags", pos + 13, flags, 0xE0, 1)
        self.check_zero(field + ".reserved", pos + 14, 2)
        return {
            "offset": pos,
            "frequency": [self.u16(pos), self.u16(pos + 2)],
            "characteristic": [self.u8(pos + 4), self.u8(pos + 5)],
            "order": [self.u8(pos + 6), self.u8(pos + 7)],
            "target-delay": self.u16(pos + 8),
            "target-spl": self.u8(pos + 10),
            "smoothing-oct-fraction": self.u8(pos + 11),
            "algorithm-id": self.u8(pos + 12),
            "flags": flags,
            "active": bool(flags & 0x01),
            "equalize-measurement": bool(flags & 0x02),
            "use-optimizer": bool(flags & 0x04),
            "low-pass-only": bool(flags & 0x08),
            "ir-windowing": bool(flags & 0x10),
        }

    def limiter(self, field, pos, index, peak, expected_eq_pos):
        stored = self.u32(pos)
        self.check_offset(field + ".eqOffset", pos, stored, expected_eq_pos)
        eq_pos = self.resolve(field + ".eqOffset", pos, stored, EQ_SIZE)
        flags = self.u8(pos + 10)
        self.check_mask(field + ".flags", pos + 10, flags, 0xFC if peak else 0xFE, 1)
        self.check_zero(field + ".reserved", pos + 11, 1)
        rec = {"index": index, "offset": pos, "eqOffset": stored}
        if peak:
            rec["attack-rate"] = self.u16(pos + 4)
        else:
            rec["timeconstant"] = self.u16(pos + 4)
        rec["release-rate"] = self.u16(pos + 6)
        rec["powerthreshold"] = self.u16(pos + 8)
        rec["flags"] = flags
        rec["active"] = bool(flags & 0x01)
        if peak:
            rec["lookahead"] = bool(flags & 0x02)
        rec["eq"] = self.eq_record(field + ".eq", eq_pos, False)
        return rec

    # ---- the walk -------------------------------------------------------
    def decode(self):
        d = self.data
        size = len(d)
        if size < HEADER_SIZE:
            self.fatal("header", 0, "at least %d bytes" % HEADER_SIZE,
                       "%d bytes" % size)
        h = {
            "offsetBase": self.u32(0), "dataSize": self.u32(4),
            "formatCode": self.u32(8), "nameOffset": self.u32(16),
            "spareOffset": self.u32(20), "deviceOffset": self.u32(24),
            "presetTypeId": self.u32(28), "basePresetIndex": self.u8(47),
            "spareCount1": self.u16(48), "completionFlags": self.u16(50),
            "inputEqCount": self.u8(52), "outputEqCount": self.u8(53),
            "spareCount2": self.u8(54), "limiterCount": self.u8(55),
            "inputCount": self.u8(56), "outputCount": self.u8(57),
            "layoutMarker": self.u8(58), "hardwareOutputCount": self.u8(59),
        }
        self.base = h["offsetBase"]
        if not self.any_offset_base:
            self.check("header.offsetBase", 0, 0, h["offsetBase"])
        self.check("header.dataSize", 4, size - HEADER_SIZE, h["dataSize"])
        fmt_code = h["formatCode"]
        if fmt_code not in (FORMAT_ORV, FORMAT_USER):
            self.report("header.formatCode", 8, "%d (device preset) or %d (user preset)"
                        % (FORMAT_ORV, FORMAT_USER), fmt_code)
        elif fmt_code == FORMAT_ORV and h["presetTypeId"] not in ORV_TYPE_IDS:
            self.report("header.presetTypeId", 28, "one of %s with formatCode %d"
                        % (ORV_TYPE_IDS, FORMAT_ORV), h["presetTypeId"])
        elif fmt_code == FORMAT_USER and h["presetTypeId"] != USER_TYPE_ID:
            self.report("header.presetTypeId", 28, "%d with formatCode %d"
                        % (USER_TYPE_ID, FORMAT_USER), h["presetTypeId"])
        user = fmt_code == FORMAT_USER
        self.check_zero("header.reserved", 12, 4)
        self.check("header.spareOffset", 20, 0, h["spareOffset"])
        self.check_zero("header.reserved", 32, 15)
        if not user:
            self.check("header.basePresetIndex", 47, 0, h["basePresetIndex"])
        self.check("header.spareCount1", 48, 0, h["spareCount1"])
        self.check("header.completionFlags", 50, "0x8000",
                   "0x%04X" % h["completionFlags"])
        self.check("header.outputEqCount", 53, OUTPUT_EQ_COUNT, h["outputEqCount"])
        self.check("header.spareCount2", 54, 0, h["spareCount2"])
        self.check("header.layoutMarker", 58, 1, h["layoutMarker"])

        I = h["inputCount"]
        O = h["outputCount"]
        H = h["hardwareOutputCount"]
        E_in = h["inputEqCount"]

        # Device block.
        dev = self.resolve("header.deviceOffset", 24, h["deviceOffset"], DEVICE_SIZE)
        self.check_offset("header.deviceOffset", 24, h["deviceOffset"], HEADER_SIZE)
        status = self.u16(dev + 46)
        links = self.u8(dev + 49)
        device = {
            "offset": dev,
            "nameOffset": self.u32(dev), "inputsOffset": self.u32(dev + 4),
            "outputsOffset": self.u32(dev + 8), "spareBlockOffset": self.u32(dev + 12),
            "firBlockOffset": self.u32(dev + 16),
            "hardwareOutputsOffset": self.u32(dev + 20),
            "gain": self.u16(dev + 36), "analog-gain": self.u16(dev + 38),
            "aes-gain": self.u16(dev + 40), "ultimo-gain": self.u16(dev + 42),
            "totalTapCount": self.u16(dev + 44), "status": status,
            "auto-pre-delay": bool(status & 0x01),
            "xover-type": (status >> 1) & 0xF,
            "fallback-to-analog": bool(status & 0x20),
            "fallback-to-aes": bool(status & 0x40),
            "samplerate": self.u8(dev + 48), "stereoLinks": links,
            "stereo-link": [bool(links & (1 << n)) for n in range(8)],
        }
        self.check_zero("device.reserved", dev + 24, 12)
        self.check_mask("device.status", dev + 46, status, 0xFF80, 2)
        self.check_zero("device.reserved", dev + 50, 2)
        self.check("device.nameOffset", dev, h["nameOffset"], device["nameOffset"])

        inputs_pos = self.resolve("device.inputsOffset", dev + 4,
                                  device["inputsOffset"], INPUT_SIZE * I)
        self.check_offset("device.inputsOffset", dev + 4, device["inputsOffset"],
                          HEADER_SIZE + DEVICE_SIZE)
        outputs_pos = self.resolve("device.outputsOffset", dev + 8,
                                   device["outputsOffset"], OUTPUT_SIZE * O)
        self.check_offset("device.outputsOffset", dev + 8, device["outputsOffset"],
                          HEADER_SIZE + DEVICE_SIZE + INPUT_SIZE * I)

        # Counts the header does not carry: taps per output, and F, P, R.
        taps = [self.u16(outputs_pos + OUTPUT_SIZE * n + 54) for n in range(O)]
        F, P, R = self.per_output_counts(h, outputs_pos, O)
        lay = layout(I, O, H, E_in, F or 0, P or 0, R or 0, taps)
        lay_doc = {"filtersPerOutput": F, "peakLimitersPerOutput": P,
                   "rmsLimitersPerOutput": R}
        lay_doc.update({k: v for k, v in lay.items() if not callable(v)})

        self.check("image size (imageSize from the header counts)", 0,
                   lay["imageSize"], size)
        self.check("device.totalTapCount", dev + 44, lay["totalTaps"],
                   device["totalTapCount"])
        self.check_offset("header.nameOffset", 16, h["nameOffset"], lay["nameOffset"])
        for key, at in (("spareBlockOffset", 12), ("firBlockOffset", 16),
                        ("hardwareOutputsOffset", 20)):
            self.check_offset("device." + key, dev + at, device[key], lay[key])
        if user:
            if h["limiterCount"] not in (0, 2):
                self.report("header.limiterCount", 55, "0 or 2 in a user-preset image",
                            h["limiterCount"])
            elif h["limiterCount"] == 2 and O > 0 and (P, R) != (1, 1):
                self.report("header.limiterCount", 55,
                            "one peak and one RMS limiter per output in a user-preset image",
                            "%s peak, %s RMS" % (P, R))

        # Inputs.
        inputs = []
        for n in range(I):
            pos = inputs_pos + INPUT_SIZE * n
            f = "input[%d]" % n
            stored = self.u32(pos)
            self.check_offset(f + ".inputEqOffset", pos, stored, lay["inputEqOffset"](n))
            eq_pos = self.resolve(f + ".inputEqOffset", pos, stored, EQ_SIZE * E_in)
            st = self.u16(pos + 24)
            self.check_zero(f + ".reserved", pos + 4, 16)
            self.check_mask(f + ".status", pos + 24, st, 0xFFFC, 2)
            self.check_zero(f + ".reserved", pos + 27, 1)
            if user:
                rank, names = None, None
            else:
                rank = lambda r: 0 if r["is-special"] else 1
                names = ["special EQ", "user EQ"]
            inputs.append({
                "index": n, "offset": pos, "inputEqOffset": stored,
                "gain": self.u16(pos + 20), "delay": self.u16(pos + 22),
                "status": st, "mute": bool(st & 0x01),
                "phase-inversion": bool(st & 0x02), "inputtype": self.u8(pos + 26),
                "eqs": self.eq_array(f, eq_pos, E_in, False, rank, names),
            })

        # Outputs.
        outputs = []
        for n in range(O):
            outputs.append(self.output(n, outputs_pos + OUTPUT_SIZE * n, lay,
                                       F or 0, P or 0, R or 0, user))

        # Spare block, hardware outputs, name.
        spare = self.resolve("device.spareBlockOffset", dev + 12,
                             device["spareBlockOffset"], SPARE_SIZE)
        self.check_zero("spareBlock", spare, SPARE_SIZE)
        hw_pos = self.resolve("device.hardwareOutputsOffset", dev + 20,
                              device["hardwareOutputsOffset"], HW_OUTPUT_SIZE * H)
        hardware = []
        for n in range(H):
            pos = hw_pos + HW_OUTPUT_SIZE * n
            f = "hardwareOutput[%d]" % n
            flags = self.u8(pos + 1)
            self.check_mask(f + ".flags", pos + 1, flags, 0xFE, 1)
            self.check_zero(f + ".reserved", pos + 2, 2)
            raw = self.u8(pos)
            hardware.append({"index": n, "offset": pos, "output-map": raw,
                             "outputMap": -1 if raw == 255 else raw,
                             "flags": flags, "phase-inversion": bool(flags & 0x01)})

        name_pos = self.resolve("header.nameOffset", 16, h["nameOffset"], NAME_SIZE)
        block = d[name_pos:name_pos + NAME_SIZE]
        end = block.find(b"\0")
        if end < 0:
            self.report("name", name_pos, "a zero byte within the 24-byte block",
                        block)
            end = NAME_SIZE
        else:
            self.check_zero("name (bytes after the terminating zero)",
                            name_pos + end, NAME_SIZE - end)
        # Tap arrays must also fill the FIR region exactly.
        self.resolve("device.firBlockOffset", dev + 16, device["firBlockOffset"],
                     TAP_SIZE * lay["totalTaps"])

        return {
            "size": size, "header": h, "layout": lay_doc, "device": device,
            "inputs": inputs, "outputs": outputs, "hardwareOutputs": hardware,
            "spareBlock": {"offset": spare},
            "name": {"offset": name_pos, "text": block[:end].decode("latin-1")},
        }

    def per_output_counts(self, h, outputs_pos, O):
        F, P, R = self.opt_filters, self.opt_peak, self.opt_rms
        if O == 0:
            if P is not None and R is None:
                R = h["limiterCount"] - P
            if R is not None and P is None:
                P = h["limiterCount"] - R
            if P is not None and R is not None:
                self.check("header.limiterCount", 55, P + R, h["limiterCount"])
            return F, P, R
        pos = outputs_pos
        inferred = []
        for what, a, b, stride, opt in (
                ("filter records per output", 8, 12, FILTER_SIZE, F),
                ("peak limiter records per output", 16, 20, LIMITER_SIZE, P)):
            diff = self.u32(pos + b) - self.u32(pos + a)
            if diff < 0 or diff % (stride * O) or diff // (stride * O) > 255:
                self.fatal("output[0] offsets at %d and %d" % (pos + a, pos + b), pos + a,
                           "a whole number of %s x %d outputs between them" % (what, O),
                           "%d bytes" % diff)
            count = diff // (stride * O)
            if opt is not None:
                self.check("%s (from output[0] offsets)" % what, pos + a, opt, count)
                count = opt
            inferred.append(count)
        F, P = inferred
        if self.opt_rms is not None:
            R = self.opt_rms
            self.check("header.limiterCount", 55, P + R, h["limiterCount"])
        else:
            R = h["limiterCount"] - P
            if R < 0:
                self.fatal("header.limiterCount", 55,
                           "at least the %d peak limiters per output" % P,
                           h["limiterCount"])
            # nameOffset = rmsBase + 12 P O + 24 R O gives R independently.
            rest = h["nameOffset"] - self.u32(pos + 20) - LIMITER_SIZE * P * O
            if rest >= 0 and rest % (2 * LIMITER_SIZE * O) == 0 \
                    and rest // (2 * LIMITER_SIZE * O) != R:
                self.report("header.limiterCount", 55,
                            "%d (peak + RMS limiters per output from output[0] "
                            "offsets and nameOffset)" % (P + rest // (2 * LIMITER_SIZE * O)),
                            h["limiterCount"])
        return F, P, R

    def output(self, n, pos, lay, F, P, R, user):
        f = "output[%d]" % n
        st = self.u16(pos + 56)
        rec = {
            "index": n, "offset": pos,
            "firTapsOffset": self.u32(pos), "outputEqOffset": self.u32(pos + 4),
            "outputFilterOffset": self.u32(pos + 8),
            "crossoverFirOffset": self.u32(pos + 12),
            "peakLimiterOffset": self.u32(pos + 16),
            "rmsLimiterOffset": self.u32(pos + 20),
            "post-fir-delay": self.u16(pos + 38), "measurement-id": self.u16(pos + 40),
            "gain": self.u16(pos + 42), "delay": self.u16(pos + 44),
            "impedance": self.u16(pos + 46), "maxv": self.u16(pos + 48),
            "maxw": self.u16(pos + 50), "extgain": self.u16(pos + 52),
            "tapCount": self.u16(pos + 54), "status": st,
            "mute": bool(st & 0x0002), "phase-inversion": bool(st & 0x0004),
            "ignoredbypowerlimiter": bool(st & 0x0008),
            "limiter-type": (st >> 4) & 0xF, "is-special": bool(st & 0x0100),
            "limiter-configurable": bool(st & 0x0200),
            "inputtype": self.u8(pos + 58),
        }
        self.check_zero(f + ".reserved", pos + 24, 14)
        self.check_mask(f + ".status", pos + 56, st, 0xFC01, 2)
        self.check_zero(f + ".reserved", pos + 59, 1)
        if user:
            self.check(f + ".tapCount (user preset)", pos + 54, 0, rec["tapCount"])

        expected = (("firTapsOffset", 0, lay["firTapsOffset"](n)),
                    ("outputEqOffset", 4, lay["outputEqOffset"](n)),
                    ("outputFilterOffset", 8, lay["outputFilterOffset"](n)),
                    ("crossoverFirOffset", 12, lay["crossoverFirOffset"](n)),
                    ("peakLimiterOffset", 16, lay["peakLimiterOffset"](n)),
                    ("rmsLimiterOffset", 20, lay["rmsLimiterOffset"](n)))
        for key, at, exp in expected:
            self.check_offset(f + "." + key, pos + at, rec[key], exp)

        eq_pos = self.resolve(f + ".outputEqOffset", pos + 4, rec["outputEqOffset"],
                              OUTPUT_EQ_STRIDE)
        if user:
            rank = lambda r: 0 if r["kind"] == "eq" else 1
            names = ["EQ", "filter section"]
        else:
            rank = lambda r: (0 if r["is-special"] else 2) + (1 if r["kind"] == "section" else 0)
            names = ["special EQ", "special filter section", "user EQ",
                     "user filter section"]
        rec["eqs"] = self.eq_array(f, eq_pos, OUTPUT_EQ_COUNT, True, rank, names)
        if user:
            for k, e in enumerate(rec["eqs"]):
                if e["kind"] == "section" and e["is-special"]:
                    self.report("%s.eqs[%d].flags" % (f, k), e["offset"] + 4,
                                "bit 0 clear in a user-preset filter section",
                                "0x%04X" % e["flags"])

        filt_pos = self.resolve(f + ".outputFilterOffset", pos + 8,
                                rec["outputFilterOffset"], FILTER_SIZE * F)
        filters = []
        seen_unused = False
        for j in range(F):
            fr = self.filter_record("%s.filters[%d]" % (f, j), filt_pos + FILTER_SIZE * j)
            if not fr["inUse"]:
                seen_unused = True
            elif seen_unused:
                self.report("%s.filters[%d].flags" % (f, j), fr["offset"] + 7,
                            "unused (records in use come first)", "0x%02X" % fr["flags"])
            filters.append(fr)
        rec["filters"] = filters

        x_pos = self.resolve(f + ".crossoverFirOffset", pos + 12,
                             rec["crossoverFirOffset"], CROSSOVER_FIR_SIZE)
        rec["crossoverFir"] = self.crossover_fir(f + ".crossoverFir", x_pos)

        pk_pos = self.resolve(f + ".peakLimiterOffset", pos + 16,
                              rec["peakLimiterOffset"], LIMITER_SIZE * P)
        rec["bandPeaklimiters"] = [
            self.limiter("%s.bandPeaklimiters[%d]" % (f, b), pk_pos + LIMITER_SIZE * b,
                         b, True, lay["peakLimiterEqOffset"](P * n + b))
            for b in range(P)]
        rm_pos = self.resolve(f + ".rmsLimiterOffset", pos + 20,
                              rec["rmsLimiterOffset"], LIMITER_SIZE * R)
        rec["bandRmslimiters"] = [
            self.limiter("%s.bandRmslimiters[%d]" % (f, c), rm_pos + LIMITER_SIZE * c,
                         c, False, lay["rmsLimiterEqOffset"](R * n + c))
            for c in range(R)]

        taps_pos = self.resolve(f + ".firTapsOffset", pos, rec["firTapsOffset"],
                                TAP_SIZE * rec["tapCount"])
        rec["firTaps"] = list(struct.unpack_from("<%dI" % rec["tapCount"],
                                                 self.data, taps_pos))

        if user:
            for lim in rec["bandPeaklimiters"] + rec["bandRmslimiters"]:
                if lim["eq"]["kind"] != "unused":
                    self.report(f + " limiter EQ record", lim["eq"]["offset"],
                                "12 zero bytes in a user-preset image",
                                self.data[lim["eq"]["offset"]:lim["eq"]["offset"] + EQ_SIZE])
        elif rec["inputtype"] == INPUT_TYPE_OFF:
            self.check_off_output(f, pos, rec)
        return rec

    def check_off_output(self, f, pos, rec):
        # An output on input "Off" carries its mute bit and input type only.
        self.check(f + ".status (input type Off)", pos + 56, "0x0002",
                   "0x%04X" % rec["status"])
        for key, at in (("post-fir-delay", 38), ("measurement-id", 40), ("gain", 42),
                        ("delay", 44), ("impedance", 46), ("maxv", 48), ("maxw", 50),
                        ("extgain", 52)):
            self.check("%s.%s (input type Off)" % (f, key), pos + at, 0, rec[key])
        d = self.data
        regions = [(e["offset"], EQ_SIZE, "eqs") for e in rec["eqs"]]
        regions += [(r["offset"], FILTER_SIZE, "filters") for r in rec["filters"]]
        regions.append((rec["crossoverFir"]["offset"], CROSSOVER_FIR_SIZE, "crossoverFir"))
        for lim in rec["bandPeaklimiters"] + rec["bandRmslimiters"]:
            regions.append((lim["offset"] + 4, LIMITER_SIZE - 4, "limiter"))
            regions.append((lim["eq"]["offset"], EQ_SIZE, "limiter eq"))
        for at, length, what in regions:
            self.check_zero("%s.%s (input type Off)" % (f, what), at, length)
        if any(rec["firTaps"]):
            self.report(f + ".firTaps (input type Off)",
                        rec["firTapsOffset"] - self.base, "all words 0",
                        "non-zero words")


def layout(I, O, H, E_in, F, P, R, taps):
    """Positions of every region and per-element array from the counts."""
    L = {}
    L["deviceOffset"] = HEADER_SIZE
    L["inputsOffset"] = L["deviceOffset"] + DEVICE_SIZE
    L["outputsOffset"] = L["inputsOffset"] + INPUT_SIZE * I
    L["spareBlockOffset"] = L["outputsOffset"] + OUTPUT_SIZE * O
    L["hardwareOutputsOffset"] = L["spareBlockOffset"] + SPARE_SIZE
    L["inputEqBase"] = L["hardwareOutputsOffset"] + HW_OUTPUT_SIZE * H
    L["outputEqBase"] = L["inputEqBase"] + EQ_SIZE * E_in * I
    L["filterBase"] = L["outputEqBase"] + OUTPUT_EQ_STRIDE * O
    L["crossoverFirBase"] = L["filterBase"] + FILTER_SIZE * F * O
    L["peakBase"] = L["crossoverFirBase"] + CROSSOVER_FIR_SIZE * O
    L["rmsBase"] = L["peakBase"] + LIMITER_SIZE * P * O
    L["peakEqBase"] = L["rmsBase"] + LIMITER_SIZE * R * O
    L["rmsEqBase"] = L["peakEqBase"] + EQ_SIZE * P * O
    L["nameOffset"] = L["rmsEqBase"] + EQ_SIZE * R * O
    L["firBlockOffset"] = L["nameOffset"] + NAME_SIZE
    L["totalTaps"] = sum(taps)
    L["imageSize"] = L["firBlockOffset"] + TAP_SIZE * L["totalTaps"]
    L["inputEqOffset"] = lambda n: L["inputEqBase"] + n * EQ_SIZE * E_in
    L["outputEqOffset"] = lambda n: L["outputEqBase"] + n * OUTPUT_EQ_STRIDE
    L["outputFilterOffset"] = lambda n: L["filterBase"] + n * FILTER_SIZE * F
    L["crossoverFirOffset"] = lambda n: L["crossoverFirBase"] + CROSSOVER_FIR_SIZE * n
    L["peakLimiterOffset"] = lambda n: L["peakBase"] + n * LIMITER_SIZE * P
    L["rmsLimiterOffset"] = lambda n: L["rmsBase"] + n * LIMITER_SIZE * R
    L["peakLimiterEqOffset"] = lambda i: L["peakEqBase"] + EQ_SIZE * i
    L["rmsLimiterEqOffset"] = lambda i: L["rmsEqBase"] + EQ_SIZE * i
    L["firTapsOffset"] = lambda n: L["firBlockOffset"] + TAP_SIZE * sum(taps[:n])
    return L


def decode_bytes(data, **options):
    """Returns (document or None, list of violations)."""
    dec = Decoder(data, **options)
    try:
        doc = dec.decode()
    except ImageError:
        return None, dec.errors
    return (None if dec.errors else doc), dec.errors


# ---- self test ----------------------------------------------------------

def build_image(I, O, H, E_in, F, P, R, taps, format_code=FORMAT_ORV,
                type_id=6500, base_index=0, name=b"", offset_base=0):
    """A zeroed, filled image with every offset stored, laid out by running
    through the region sizes (kept apart from `layout` on purpose)."""
    sizes = [("header", HEADER_SIZE), ("device", DEVICE_SIZE), ("inputs", 28 * I),
             ("outputs", 60 * O), ("spare", 8), ("hw", 4 * H), ("inEq", 12 * E_in * I),
             ("outEq", 384 * O), ("filters", 8 * F * O), ("xfir", 16 * O),
             ("peak", 12 * P * O), ("rms", 12 * R * O), ("peakEq", 12 * P * O),
             ("rmsEq", 12 * R * O), ("name", 24), ("fir", 4 * sum(taps))]
    at = {}
    pos = 0
    for key, length in sizes:
        at[key] = pos
        pos += length
    img = bytearray(pos)
    stored = {key: value + offset_base for key, value in at.items()}
    struct.pack_into("<IIII", img, 0, offset_base, pos - 60, format_code, 0)
    struct.pack_into("<IIII", img, 16, stored["name"], 0, stored["device"], type_id)
    struct.pack_into("<BHH", img, 47, base_index, 0, 0x8000)
    struct.pack_into("<8B", img, 52, E_in, 32, 0, P + R, I, O, 1, H)
    dev = at["device"]
    struct.pack_into("<6I", img, dev, stored["name"], stored["inputs"], stored["outputs"],
                     stored["spare"], stored["fir"], stored["hw"])
    struct.pack_into("<H", img, dev + 44, sum(taps))
    for n in range(I):
        struct.pack_into("<I", img, at["inputs"] + 28 * n, stored["inEq"] + 12 * E_in * n)
    for n in range(O):
        o = at["outputs"] + 60 * n
        struct.pack_into("<6I", img, o, stored["fir"] + 4 * sum(taps[:n]),
                         stored["outEq"] + 384 * n, stored["filters"] + 8 * F * n,
                         stored["xfir"] + 16 * n, stored["peak"] + 12 * P * n,
                         stored["rms"] + 12 * R * n)
        struct.pack_into("<H", img, o + 54, taps[n])
        for b in range(P):
            struct.pack_into("<I", img, at["peak"] + 12 * (P * n + b),
                             stored["peakEq"] + 12 * (P * n + b))
        for c in range(R):
            struct.pack_into("<I", img, at["rms"] + 12 * (R * n + c),
                             stored["rmsEq"] + 12 * (R * n + c))
    img[at["name"]:at["name"] + len(name)] = name
    return img, at


def put_eq(img, pos, quality, flags, gain, frequency):
    struct.pack_into("<IHHHH", img, pos, quality, flags, gain, frequency, 0)


def reference_image():
    """I = 4, O = 4, H = 4, E_in = 20, F = 3, P = R = 2, taps 512, 512, 256, 0;
    output 3 is on input "Off"."""
    taps = [512, 512, 256, 0]
    img, at = build_image(4, 4, 4, 20, 3, 2, 2, taps, name=b"Reference image")
    dev = at["device"]
    struct.pack_into("<HHHH", img, dev + 36, 0, 820, 830, 840)
    struct.pack_into("<HBB", img, dev + 46, 0x01 | (4 << 1) | 0x40, 1, 0b101)
    for n in range(4):
        i = at["inputs"] + 28 * n
        struct.pack_into("<HHHB", img, i + 20, 800 + n, 10 * n, n & 3, 3 + n)
    e = at["inEq"]
    put_eq(img, e, 700, 0xD000 | 0x0001 | (2 << 8), 790, 4000)
    img[e + 12:e + 24] = bytes.fromhex("18 01 00 00 00 D4 02 03 D0 07 00 00")
    put_eq(img, e + 24, 500, 0xC000 | (1 << 8), 800, 600)
    for n in range(4):
        o = at["outputs"] + 60 * n
        if n == 3:
            struct.pack_into("<H", img, o + 56, 0x0002)
            img[o + 58] = INPUT_TYPE_OFF
            continue
        struct.pack_into("<8H", img, o + 38, 5, 100 + n, 810, 40, 80, 1200, 600, 3)
        struct.pack_into("<H", img, o + 56, 0x0004 | 0x0008 | (1 << 4) | 0x0200)
        img[o + 58] = n
        q = at["outEq"] + 384 * n
        put_eq(img, q, 300, 0xD001 | (3 << 8), 805, 1000)
        put_eq(img, q + 12, 707, 0x9001 | (1 << 8), 0, 2400)
        put_eq(img, q + 24, 0, 0x8001, 0, 0)
        put_eq(img, q + 36, 280, 0xD400, 770, 2000)
        put_eq(img, q + 48, 0, 0x8000, 0, 0)
        fl = at["filters"] + 24 * n
        img[fl:fl + 8] = bytes.fromhex("C8 00 01 00 00 03 03 03")
        img[fl + 8:fl + 16] = bytes.fromhex("40 1F 02 00 01 01 01 07")
        x = at["xfir"] + 16 * n
        struct.pack_into("<HHBBBBHBBBB", img, x, 200, 4000, 1, 2, 3, 4, 55, 232, 6, 2, 0x1F)
        for b in range(2):
            lim = at["peak"] + 24 * n + 12 * b
            struct.pack_into("<HHHB", img, lim + 4, 10, 20, 1000 + b, 0x03)
            put_eq(img, at["peakEq"] + 12 * (2 * n + b), 100, 0xD000 | (5 << 8), 800, 3000)
            lim = at["rms"] + 24 * n + 12 * b
            struct.pack_into("<HHHB", img, lim + 4, 15, 25, 900 + b, 0x01)
            put_eq(img, at["rmsEq"] + 12 * (2 * n + b), 100, 0xC000 | (6 << 8), 800, 150)
        base = at["fir"] + 4 * sum(taps[:n])
        for k in range(taps[n]):
            struct.pack_into("<I", img, base + 4 * k, (k * 2654435761 + n) & 0xFFFFFFFF)
    for n, (m, ph) in enumerate(((0, 1), (1, 0), (2, 1), (255, 0))):
        struct.pack_into("<BB", img, at["hw"] + 4 * n, m, ph)
    return img


def user_image():
    """A user-preset image: I = 2, O = 2, H = 0, P = R = 1, no taps."""
    img, at = build_image(2, 2, 0, 20, 3, 1, 1, [0, 0], format_code=FORMAT_USER,
                          type_id=USER_TYPE_ID, base_index=7, name=b"User 1")
    put_eq(img, at["inEq"], 300, 0xD000, 805, 1000)
    q = at["outEq"]
    put_eq(img, q, 300, 0xD001, 805, 1000)          # is-special EQs keep their bit
    put_eq(img, q + 12, 0, 0x8000, 0, 0)            # inactive filter group
    put_eq(img, q + 24, 0, 0x8000, 0, 0)
    put_eq(img, q + 36, 707, 0x9000 | (1 << 8), 0, 2400)
    img[at["filters"]:at["filters"] + 8] = bytes.fromhex("C8 00 01 00 00 03 03 07")
    struct.pack_into("<HHHB", img, at["peak"] + 4, 0, 0, 1000, 1)
    struct.pack_into("<HHHB", img, at["rms"] + 4, 15, 25, 900, 1)
    return img


def selftest():
    failures = []

    def expect(cond, what):
        if not cond:
            failures.append(what)

    def clean(name, img, **options):
        doc, errors = decode_bytes(img, **options)
        expect(doc is not None and not errors,
               "%s should decode cleanly: %s" % (name, errors))
        return doc

    # The reference image, and the two record byte examples inside it.
    reference = reference_image()
    doc = clean("reference image", reference)
    if doc:
        lay = doc["layout"]
        want = {"outputsOffset": 224, "spareBlockOffset": 464,
                "hardwareOutputsOffset": 472, "inputEqBase": 488,
                "outputEqBase": 1448, "filterBase": 2984, "crossoverFirBase": 3080,
                "peakBase": 3144, "rmsBase": 3240, "peakEqBase": 3336,
                "rmsEqBase": 3432, "nameOffset": 3528, "firBlockOffset": 3552,
                "imageSize": 8672, "totalTaps": 1280, "filtersPerOutput": 3,
                "peakLimitersPerOutput": 2, "rmsLimitersPerOutput": 2}
        for key, value in want.items():
            expect(lay[key] == value, "reference image layout %s: %s != %s"
                   % (key, lay[key], value))
        expect(doc["size"] == 8672, "reference image size")
        eq = doc["inputs"][0]["eqs"][1]
        expect((eq["quality"], eq["flags"], eq["gain"], eq["frequency"], eq["eqtype"],
                eq["active"], eq["is-special"], eq["kind"])
               == (280, 0xD400, 770, 2000, 4, True, False, "eq"), "EQ bytes: %s" % eq)
        fl = doc["outputs"][0]["filters"][0]
        expect((fl["frequency"], fl["max-order"], fl["filtertype"], fl["characteristic"],
                fl["order"], fl["active"], fl["inUse"], fl["is-special"])
               == (200, 1, 0, 3, 3, True, True, False), "filter bytes: %s" % fl)
        expect(doc["outputs"][3]["bandPeaklimiters"][1]["eqOffset"] == 3336 + 84,
               "last peak limiter EQ of output 3")
        expect(doc["outputs"][3]["tapCount"] == 0 and doc["outputs"][3]["firTaps"] == []
               and doc["outputs"][3]["firTapsOffset"] == 8672, "empty tap array at the end")
        expect(doc["outputs"][2]["firTapsOffset"] == 3552 + 4 * 1024, "taps of output 2")
        expect(len(doc["outputs"][1]["firTaps"]) == 512, "taps of output 1")
        expect([h["outputMap"] for h in doc["hardwareOutputs"]] == [0, 1, 2, -1],
               "hardware outputs")
        expect(doc["name"]["text"] == "Reference image", "name")
        expect(doc["device"]["xover-type"] == 4 and doc["device"]["stereo-link"][:3]
               == [True, False, True], "device status and links")
        expect([e["kind"] for e in doc["outputs"][0]["eqs"][:6]]
               == ["eq", "section", "section", "eq", "section", "unused"],
               "output EQ kinds")
        expect(json.loads(json.dumps(doc)) == doc, "JSON round trip")
        _, errors = decode_bytes(reference, filters=3, peak=2, rms=2)
        expect(not errors, "matching count options: %s" % errors)
        _, errors = decode_bytes(reference, filters=2)
        expect(any("filter records per output" in e for e in errors),
               "wrong --filters must be reported: %s" % errors)

    doc = clean("user image", user_image())
    if doc:
        expect(doc["layout"]["imageSize"] == 1744 and doc["layout"]["nameOffset"] == 1720
               and doc["device"]["firBlockOffset"] == 1744, "user layout %s" % doc["layout"])
        expect(doc["header"]["basePresetIndex"] == 7 and doc["header"]["limiterCount"] == 2,
               "user header")
        expect((doc["layout"]["filtersPerOutput"], doc["layout"]["peakLimitersPerOutput"],
                doc["layout"]["rmsLimitersPerOutput"]) == (3, 1, 1), "user counts")

    empty, _ = build_image(0, 0, 0, 20, 3, 2, 2, [], name=b"A" * 23)
    doc = clean("image without inputs and outputs", empty)
    if doc:
        expect(doc["size"] == 144 and doc["layout"]["nameOffset"] == 120
               and doc["name"]["text"] == "A" * 23
               and doc["layout"]["filtersPerOutput"] is None, "empty layout")

    # Offsets stored relative to a non-zero offsetBase.
    shifted, _ = build_image(2, 1, 1, 20, 3, 2, 2, [16], name=b"Shifted",
                             offset_base=4096)
    doc = clean("image with offsetBase 4096", shifted, any_offset_base=True)
    if doc:
        expect(doc["header"]["deviceOffset"] == 4156 and doc["device"]["offset"] == 60
               and doc["name"]["text"] == "Shifted", "shifted offsets resolve")
    _, errors = decode_bytes(shifted)
    expect(any("header.offsetBase" in e for e in errors),
           "offsetBase 4096 accepted without the option: %s" % errors)
    struct.pack_into("<I", shifted, 24, 60)
    doc, errors = decode_bytes(shifted, any_offset_base=True)
    expect(doc is None and any("header.deviceOffset" in e and "image byte -4036" in e
                               for e in errors),
           "offset before the image start: %s" % errors)

    # Corrupted copies: each must be rejected, naming the field.
    def poke(fmt, pos, *values):
        def mutate(img):
            struct.pack_into(fmt, img, pos, *values)
            return img
        return mutate

    out = lambda n, at: 224 + 60 * n + at
    inp = lambda n, at: 112 + 28 * n + at
    corruptions = [
        ("dataSize", poke("<I", 4, 8613), "header.dataSize"),
        ("truncated", lambda img: img[:-4], "header.dataSize"),
        ("short header", lambda img: img[:59], "header at offset 0"),
        ("offsetBase", poke("<I", 0, 4), "header.offsetBase"),
        ("formatCode", poke("<I", 8, 1), "header.formatCode"),
        ("type id", poke("<I", 28, 6501), "header.presetTypeId"),
        ("header reserved", poke("<B", 40, 1), "header.reserved"),
        ("basePresetIndex", poke("<B", 47, 2), "header.basePresetIndex"),
        ("completion", poke("<H", 50, 0), "header.completionFlags"),
        ("completion bits", poke("<H", 50, 0x8001), "header.completionFlags"),
        ("outputEqCount", poke("<B", 53, 31), "header.outputEqCount"),
        ("layoutMarker", poke("<B", 58, 0), "header.layoutMarker"),
        ("deviceOffset", poke("<I", 24, 8640), "header.deviceOffset"),
        ("device name offset", poke("<I", 60, 3500), "device.nameOffset"),
        ("inputs offset", poke("<I", 64, 140), "device.inputsOffset"),
        ("total taps", poke("<H", 60 + 44, 1279), "device.totalTapCount"),
        ("device status", poke("<H", 60 + 46, 0x0089), "device.status"),
        ("device reserved", poke("<B", 60 + 30, 9), "device.reserved"),
        ("input EQ offset", poke("<I", inp(1, 0), 0x10000000), "input[1].inputEqOffset"),
        ("input EQ stride", poke("<I", inp(2, 0), 488 + 480 + 12), "input[2].inputEqOffset"),
        ("input reserved", poke("<B", inp(0, 10), 1), "input[0].reserved"),
        ("input status", poke("<H", inp(0, 24), 0x0004), "input[0].status"),
        ("bit 14 alone", poke("<H", 488 + 24 + 4, 0x4000), "input[0].eqs[2].flags"),
        ("EQ bit 13", poke("<H", 488 + 4, 0xF001), "input[0].eqs[0].flags"),
        ("EQ reserved", poke("<H", 488 + 12 + 10, 1), "input[0].eqs[1].reserved"),
        ("input EQ gap", poke("<IHHHH", 488 + 60, 1, 0xC000, 1, 1, 0), "input[0].eqs[5].flags"),
        ("input EQ order", lambda img: img[:488] + img[500:512] + img[488:500] + img[512:],
         "input[0].eqs[1].flags"),
        ("section in input", poke("<H", 488 + 24 + 4, 0x8000), "input[0].eqs[2].flags"),
        ("output EQ offset", poke("<I", out(2, 4), 1448 + 768 + 12), "output[2].outputEqOffset"),
        ("filter offset", poke("<I", out(1, 8), 2984), "output[1].outputFilterOffset"),
        ("fir offset", poke("<I", out(2, 0), 3552 + 4096 + 4), "output[2].firTapsOffset"),
        ("tap count", poke("<H", out(1, 54), 511), "output[2].firTapsOffset"),
        ("output status", poke("<H", out(1, 56), 0x020D), "output[1].status"),
        ("output reserved", poke("<B", out(0, 59), 1), "output[0].reserved"),
        ("output EQ order", poke("<H", 1448 + 12 + 4, 0x9000), "output[0].eqs[2].flags"),
        ("unused EQ not zero", poke("<H", 1448 + 60 + 8, 5), "output[0].eqs[5] (unused record)"),
        ("inactive section data", poke("<H", 1448 + 48 + 8, 5), "output[0].eqs[4].frequency"),
        ("filter flags", poke("<B", 2984 + 16 + 7, 0x0A), "output[0].filters[2]"),
        ("filter reserved", poke("<B", 2984 + 3, 1), "output[0].filters[0].reserved"),
        ("crossover flags", poke("<B", 3080 + 13, 0x3F), "output[0].crossoverFir.flags"),
        ("limiter EQ offset", poke("<I", 3144 + 24 * 3 + 12, 3408),
         "output[3].bandPeaklimiters[1].eqOffset"),
        ("rms flags", poke("<B", 3240 + 10, 0x03), "output[0].bandRmslimiters[0].flags"),
        ("limiter count", poke("<B", 55, 5), "header.limiterCount"),
        ("off output gain", poke("<H", out(3, 42), 800), "output[3].gain"),
        ("off output EQ", poke("<IHHHH", 1448 + 3 * 384, 1, 0xC000, 1, 1, 0), "output[3].eqs"),
        ("hardware reserved", poke("<B", 472 + 4 + 3, 1), "hardwareOutput[1].reserved"),
        ("spare block", poke("<B", 464 + 2, 1), "spareBlock"),
        ("name unterminated", lambda img: img[:3528] + b"B" * 24 + img[3552:], "name"),
        ("name junk", poke("<B", 3528 + 20, 65), "name (bytes after"),
    ]
    for what, mutate, needle in corruptions:
        img = mutate(bytearray(reference))
        doc, errors = decode_bytes(img)
        expect(doc is None and errors, "%s: not rejected" % what)
        if errors:
            expect(any(needle in e for e in errors),
                   "%s: no message names %r: %s" % (what, needle, errors))

    user = user_image()
    user_bad = [
        ("user taps", poke("<H", 112 + 56 + 54, 1), "tapCount"),
        ("user limiter EQ", poke("<H", 1672 + 4, 0xC000), "limiter EQ record"),
        ("user section bit 0", poke("<H", 776 + 12 + 4, 0x8001), "output[0].eqs[1].flags"),
        ("user limiter count", poke("<B", 55, 4), "header.limiterCount"),
    ]
    for what, mutate, needle in user_bad:
        doc, errors = decode_bytes(mutate(bytearray(user)))
        expect(doc is None and any(needle in e for e in errors),
               "%s: not rejected with %r: %s" % (what, needle, errors))

    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    print("selftest: %d failure(s)" % len(failures), file=sys.stderr)
    return 1 if failures else 0


def main(argv):
    parser = argparse.ArgumentParser(description="Decode and check an ORV binary preset image.")
    sub = parser.add_subparsers(dest="command", required=True)
    dec = sub.add_parser("decode", help="print the image as JSON, exit 1 on any violation")
    dec.add_argument("image")
    dec.add_argument("--filters", type=int, help="expected filter records per output")
    dec.add_argument("--peak-limiters", type=int, help="expected band peak limiters per output")
    dec.add_argument("--rms-limiters", type=int, help="expected band RMS limiters per output")
    dec.add_argument("--any-offset-base", action="store_true",
                     help="accept a non-zero offsetBase and resolve offsets by it")
    sub.add_parser("selftest", help="check the decoder on built images")
    args = parser.parse_args(argv)
    if args.command == "selftest":
        return selftest()
    try:
        with open(args.image, "rb") as f:
            data = f.read()
    except OSError as e:
        print("cannot read %s: %s" % (args.image, e), file=sys.stderr)
        return 1
    doc, errors = decode_bytes(data, filters=args.filters, peak=args.peak_limiters,
                               rms=args.rms_limiters, any_offset_base=args.any_offset_base)
    if errors:
        for e in errors:
            print(e, file=sys.stderr)
        return 1
    json.dump(doc, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
