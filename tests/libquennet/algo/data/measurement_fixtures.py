"""Measurement files for the reader tests, written from the formats' layouts.

  measurement_fixtures.py write DIR
      Writes every fixture into DIR and DIR/manifest.json, which says for each
      file what reading it must give:
        {"format": "spk" | "frq" | "mls" | "crp",
         "expect": "ok", "sampleRate", "pointCount", "angularStep",
         "channels", "values": "<file>" (complex128, all channels in order),
         "exact": true when the values are the file's float32 values}
      or
        {"format": ..., "expect": "error", "stage": "header" | "data",
         "class": error class, "message": the error's text}
  measurement_fixtures.py read-spk FILE
      Reads an .spk file with numpy alone, checks every fixed header field,
      writes the channels as complex64 to FILE.raw and prints
      {"count", "rate", "channels", "headerErrors": [...]} as JSON.
  measurement_fixtures.py drivers DIR
      Writes the three drivers of a 3-way speaker as one-channel .spk files
      (woofer.spk, mid.spk, tweeter.spk; 8193 bins up to 24 kHz, pressure in
      Pa, heard 1 m away), for a design made from measurements.
  measurement_fixtures.py seeds DIR
      Writes one small valid file per format as seeds of the fuzz target
      "measurementfiles", each behind the byte that chooses its format.

Only struct and numpy; everything is little-endian.
"""
import json
import math
import os
import struct
import sys

import numpy as np

MAX_POINTS = 10000000

# ----------------------------------------------------------------------------
# .spk: 256-byte header, then per channel N float32 real parts and N float32
# imaginary parts.

SPK_FIXED = [
    (12, b"\0\0"), (15, b"\0"), (16, b"\1"), (17, b"\0" * 10), (27, b"\1"), (28, b"\1"),
    (29, b"\0\0"), (31, struct.pack("<d", 1.0)), (39, b"\0" * 96),
    (135, struct.pack("<d", 100.0)), (143, struct.pack("<d", 100.0)), (151, struct.pack("<d", 1.0)),
    (159, b"\0" * 97),
]


def spk_header(count, rate, channels):
    header = bytearray(256)
    struct.pack_into("<Id", header, 0, count, rate)
    header[14] = channels & 0xFF
    for offset, data in SPK_FIXED:
        header[offset:offset + len(data)] = data
    return bytes(header)


def spk_bytes(rate, channels):
    """channels: list of complex arrays of one length."""
    count = len(channels[0])
    body = b"".join(
        np.asarray(c.real, dtype="<f4").tobytes() + np.asarray(c.imag, dtype="<f4").tobytes() for c in channels)
    return spk_header(count, rate, len(channels)) + body


def read_spk(path):
    data = open(path, "rb").read()
    count, rate = struct.unpack_from("<Id", data, 0)
    channels = data[14]
    errors = ["offset %d" % offset for offset, fixed in SPK_FIXED if data[offset:offset + len(fixed)] != fixed]
    values = []
    position = 256
    for _ in range(channels):
        re = np.frombuffer(data, dtype="<f4", count=count, offset=position)
        im = np.frombuffer(data, dtype="<f4", count=count, offset=position + 4 * count)
        position += 8 * count
        values.append((re + 1j * im).astype(np.complex64))
    if position != len(data):
        errors.append("length %d, expected %d" % (len(data), position))
    raw = np.concatenate(values) if values else np.zeros(0, dtype=np.complex64)
    raw.astype("<c8").tofile(path + ".raw")
    return {"count": count, "rate": rate, "channels": channels, "headerErrors": errors}

# ----------------------------------------------------------------------------
# MLSSA .frq: int32 tag -17186, float32 step (kHz), int32 count, then count
# float32 pairs in thousandths.


def frq_bytes(step, values, tag=-17186, count=None):
    count = len(values) if count is None else count
    pairs = np.empty(2 * len(values), dtype="<f4")
    pairs[0::2] = np.asarray(values).real * 1000
    pairs[1::2] = np.asarray(values).imag * 1000
    return struct.pack("<ifi", tag, step, count) + pairs.tobytes()


def frq_expected(data, count):
    """What the reader gives: each stored float32 times float32 0.001."""
    pairs = np.frombuffer(data, dtype="<f4", count=2 * count, offset=12)
    scaled = pairs * np.float32(0.001)
    return scaled[0::2].astype(np.complex128) + 1j * scaled[1::2].astype(np.float64)


def frq_rate(step, count):
    return float(np.float32(2000 * count - 2000) * np.float32(step))

# ----------------------------------------------------------------------------
# CLIO .mls: header 797..815 (size at 808, rate at 812), data from 956:
# 16 (N - 1) skipped, N real, 4 N - 8 skipped, N imaginary, 4 N - 8 skipped.


def junk(length, seed):
    return np.random.default_rng(seed).integers(0, 256, length, dtype=np.uint8).tobytes()


def mls_bytes(size, rate, values=None, truncate=None):
    head = bytearray(junk(956, size))
    struct.pack_into("<IH", head, 808, size, rate)
    if values is None:
        body = b""
    else:
        n = size // 2 + 1
        gap = junk(4 * n - 8, 1)
        body = (junk(16 * (n - 1), 2) + np.asarray(values.real, dtype="<f4").tobytes() + gap
                + np.asarray(values.imag, dtype="<f4").tobytes() + gap)
    data = bytes(head) + body
    return data if truncate is None else data[:truncate]

# ----------------------------------------------------------------------------
# CLIO Pocket .crp: header 824..846 (size at 828, rate at 832, window start at
# 837, end at 841, mode at 846), S float32 samples from 1110.


def crp_bytes(samples, rate, start, end, mode, size=None, truncate=None):
    size = len(samples) if size is None else size
    head = bytearray(junk(1110, 7))
    struct.pack_into("<II", head, 828, size, rate)
    struct.pack_into("<I", head, 837, start)
    struct.pack_into("<I", head, 841, end)
    head[846] = mode
    data = bytes(head) + np.asarray(samples, dtype="<f4").tobytes()
    return data if truncate is None else data[:truncate]


def crp_window(x, start, end, mode):
    """The window as the format defines it, in float32."""
    w = np.ones(len(x), dtype=np.float32)
    w[:start] = 0
    w[end:] = 0
    if mode == 1:
        p = int(np.argmax(x))
        f = 2 * p - end
        g = 2 * end - 2 * p - 1
        for k in range(p + 1, end):
            s = np.sin(np.float32(math.pi * (k - f) / g))
            w[k] = s * s
    return w


def crp_expected(x, start, end, mode):
    x = np.asarray(x, dtype=np.float32)
    return np.fft.rfft(x.astype(np.float64) * crp_window(x, start, end, mode).astype(np.float64))

# ----------------------------------------------------------------------------
# A two-way speaker: a vented woofer below a tweeter, fourth-order
# Linkwitz-Riley crossover at 2 kHz, 94 dB SPL (1 Pa) sensitivity.


def two_way(f, delay=0.0):
    s = 2j * np.pi * np.asarray(f, dtype=np.float64)

    def second_order(w0, q, high):
        w0 = 2 * np.pi * w0
        num = s * s if high else w0 * w0
        return num / (s * s + s * w0 / q + w0 * w0)

    woofer = second_order(45, 0.9, True) * second_order(2000, 0.5, False) ** 2
    tweeter = second_order(900, 0.7, True) * second_order(2000, 0.5, True) ** 2 * 0.8
    return (woofer + tweeter) * np.exp(-s * delay)


def bins(rate, n):
    return np.arange(n) * (rate / 2 / (n - 1))


def driver(f, high, low, gain, delay):
    """A driver's response: second-order high and low roll-offs (corner Hz, Q),
    a gain in Pa and the sound's travel time in s."""
    s = 2j * np.pi * np.asarray(f, dtype=np.float64)

    def section(corner, q, is_high):
        w0 = 2 * np.pi * corner
        return (s * s if is_high else w0 * w0) / (s * s + s * w0 / q + w0 * w0)

    return gain * section(*high, True) * section(*low, False) * np.exp(-s * delay)


def write_drivers(folder):
    os.makedirs(folder, exist_ok=True)
    f = bins(48000.0, 8193)
    # Woofer, mid and tweeter a little apart in level and time, each reaching
    # well past its band.
    drivers = {
        "woofer": driver(f, (45, 0.8), (1500, 0.7), 1.0, 0.0030),
        "mid": driver(f, (200, 0.7), (7000, 0.7), 0.8, 0.0029),
        "tweeter": driver(f, (1500, 0.8), (30000, 0.7), 0.7, 0.0028),
    }
    for name, values in drivers.items():
        with open(os.path.join(folder, name + ".spk"), "wb") as out:
            out.write(spk_bytes(48000.0, [values.astype(np.complex64)]))

# ----------------------------------------------------------------------------


class Fixtures:
    def __init__(self, folder):
        self.folder = folder
        self.manifest = {}

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as out:
            out.write(data)

    def ok(self, name, fmt, data, rate, count, step, values, exact=True, channels=1):
        self.write(name, data)
        np.asarray(values, dtype="<c16").tofile(os.path.join(self.folder, name + ".values"))
        self.manifest[name] = {"format": fmt, "expect": "ok", "sampleRate": rate, "pointCount": count,
                               "angularStep": step, "channels": channels, "values": name + ".values",
                               "exact": exact}

    def error(self, name, fmt, data, stage, cls, message):
        if data is not None:
            self.write(name, data)
        self.manifest[name] = {"format": fmt, "expect": "error", "stage": stage, "class": cls,
                               "message": message}


def write_spk(fx):
    rng = np.random.default_rng(11)
    one = (rng.normal(size=8193) + 1j * rng.normal(size=8193)).astype(np.complex64)
    fx.ok("spk_one_channel.spk", "spk", spk_bytes(48000.0, [one]), 48000.0, 8193, 48000 * math.pi / 8192, one)

    # Awkward float32 values travel unchanged: signed zero, subnormal, extremes.
    two = [(rng.normal(size=1025) * 1e3 + 1j * rng.normal(size=1025)).astype(np.complex64) for _ in range(2)]
    two[0][:4] = np.array([-0.0, 1e-45, 3.4e38, -3.4e38], dtype=np.float32) + 1j * np.float32(-0.0)
    fx.ok("spk_two_channels.spk", "spk", spk_bytes(44100.0, two), 44100.0, 1025, 44100 * math.pi / 1024,
          np.concatenate(two), channels=2)

    fx.ok("spk_zero_points.spk", "spk", spk_header(0, 48000.0, 1), 48000.0, 0, 48000 * math.pi / 4294967295.0,
          np.zeros(0, dtype=np.complex64))
    header_error = ("header", "SpkReadError", "Could not read spk header.")
    channel_error = ("data", "SpkReadError", "Could not read channel.")
    fx.error("spk_count_10000001.spk", "spk", spk_header(MAX_POINTS + 1, 48000.0, 1), *header_error)
    # The largest count passes the header; its missing data are refused unread.
    fx.error("spk_count_10000000.spk", "spk", spk_header(MAX_POINTS, 48000.0, 1), *channel_error)
    fx.error("spk_empty.spk", "spk", b"", *header_error)
    fx.error("spk_short_header.spk", "spk", spk_header(16, 48000.0, 1)[:14], *header_error)
    fx.error("spk_truncated_channel.spk", "spk", spk_bytes(48000.0, [one[:100]])[:256 + 799], *channel_error)


def write_frq(fx):
    step = 0.01171875  # kHz: 2049 bins up to 24 kHz
    response = two_way(np.arange(2049) * step * 1000, delay=0.0005).astype(np.complex64)
    data = frq_bytes(step, response)
    fx.ok("frq_two_way.frq", "frq", data, 48000.0, 2049, 48000 * math.pi / 2048, frq_expected(data, 2049))

    small = np.arange(1, 9) * (1 - 0.5j)
    data = frq_bytes(0.5, small)
    fx.ok("frq_small.frq", "frq", data, frq_rate(0.5, 8), 8, frq_rate(0.5, 8) * math.pi / 7, frq_expected(data, 8))

    # 2000 N overflows 32 bits: the rate still comes out right.
    big = 1100000
    data = frq_bytes(0.001, small, count=big)
    fx.error("frq_count_overflows_int.frq", "frq", data, "data", "ZevAlgo::MlssaReadError",
             "Failed to read MLSSA FRQ data.")
    fx.manifest["frq_count_overflows_int.frq"].update(
        {"sampleRate": frq_rate(0.001, big), "pointCount": big})

    header = "Failed to read MLSSA FRQ header."
    fx.error("frq_tag_zero.frq", "frq", frq_bytes(step, small, tag=0), "header", "ZevAlgo::MlssaReadError",
             "Wrong IdentificationTag.")
    fx.error("frq_empty.frq", "frq", b"", "header", "ZevAlgo::MlssaReadError", "Wrong IdentificationTag.")
    fx.error("frq_step_zero.frq", "frq", frq_bytes(0.0, small), "header", "ZevAlgo::MlssaReadError", header)
    fx.error("frq_step_negative.frq", "frq", frq_bytes(-1.0, small), "header", "ZevAlgo::MlssaReadError", header)
    fx.error("frq_step_nan.frq", "frq", frq_bytes(float("nan"), small), "header", "ZevAlgo::MlssaReadError",
             header)
    fx.error("frq_count_zero.frq", "frq", frq_bytes(step, small, count=0), "header", "ZevAlgo::MlssaReadError",
             header)
    fx.error("frq_count_negative.frq", "frq", frq_bytes(step, small, count=-5), "header",
             "ZevAlgo::MlssaReadError", header)
    fx.error("frq_tag_only.frq", "frq", struct.pack("<i", -17186), "header", "ZevAlgo::MlssaReadError", header)
    fx.error("frq_truncated.frq", "frq", frq_bytes(step, small)[:12 + 8 * 7 + 4], "data",
             "ZevAlgo::MlssaReadError", "Failed to read MLSSA FRQ data.")
    fx.error("frq_count_2147483647.frq", "frq", frq_bytes(step, small, count=2 ** 31 - 1), "data",
             "ZevAlgo::MlssaReadError", "Failed to read MLSSA FRQ data.")


def write_mls(fx):
    cls = "ZevAlgo::ClioMlsReadError"
    prefix = "Failed to read CLIO MLS header: "
    size = 16384
    n = size // 2 + 1
    response = two_way(bins(48000, n), delay=0.003).astype(np.complex64)
    fx.ok("mls_16384.mls", "mls", mls_bytes(size, 48000, response), 48000.0, n, 48000 * math.pi / (size / 2),
          response)
    small = (np.arange(9) - 4j).astype(np.complex64)
    fx.ok("mls_16.mls", "mls", mls_bytes(16, 32000, small), 32000.0, 9, 32000 * math.pi / 8, small)

    fx.error("mls_rate_22050.mls", "mls", mls_bytes(16, 22050, small), "header", cls,
             prefix + "22050 is not a valid sampling rate")
    fx.error("mls_size_15.mls", "mls", mls_bytes(15, 48000), "header", cls, prefix + "15 is not a valid size")
    fx.error("mls_size_14.mls", "mls", mls_bytes(14, 48000), "header", cls, prefix + "14 is not a valid size")
    fx.error("mls_size_odd.mls", "mls", mls_bytes(17, 48000), "header", cls, prefix + "17 is not a valid size")
    fx.error("mls_rate_checked_first.mls", "mls", mls_bytes(15, 22050), "header", cls,
             prefix + "22050 is not a valid sampling rate")
    # Cut inside the header: rate and size are there, the stream fails
    # (eofbit | failbit).
    fx.error("mls_cut_in_header.mls", "mls", mls_bytes(16, 48000, small, truncate=815), "header", cls,
             prefix + "file readstate = 6")
    fx.error("mls_short_file.mls", "mls", b"\0" * 100, "header", cls, prefix + "0 is not a valid sampling rate")
    data_error = ("data", cls, "Failed to read CLIO MLS data.")
    fx.error("mls_header_only.mls", "mls", mls_bytes(16, 48000), *data_error)
    fx.error("mls_truncated.mls", "mls", mls_bytes(16, 48000, small, truncate=956 + 16 * 8 + 30), *data_error)
    # The last skipped block belongs to the file as well.
    full = mls_bytes(16, 48000, small)
    fx.error("mls_missing_tail.mls", "mls", full[:-1], *data_error)
    fx.error("mls_size_4294967294.mls", "mls", mls_bytes(4294967294, 48000), *data_error)


def impulse(length, rate, delay_samples):
    """The two-way speaker's impulse, delayed, in float32."""
    n = 8193
    h = np.fft.irfft(two_way(bins(rate, n), delay=delay_samples / rate), 2 * n - 2)[:length]
    h += np.random.default_rng(3).normal(scale=1e-4, size=length)
    return h.astype(np.float32)


def write_crp(fx):
    cls = "ZevAlgo::ClioCrpReadError"
    x = impulse(4096, 48000, 100)
    assert 20 <= int(np.argmax(x)) <= 3000
    fx.ok("crp_4096_half_hann.crp", "crp", crp_bytes(x, 48000, 20, 3000, 1), 48000.0, 2049,
          48000 * math.pi / 2048, crp_expected(x, 20, 3000, 1), exact=False)

    small = np.random.default_rng(5).normal(size=64).astype(np.float32)
    small[10] = 5.0
    fx.ok("crp_unwindowed.crp", "crp", crp_bytes(small, 96000, 0, 64, 0), 96000.0, 33, 96000 * math.pi / 32,
          crp_expected(small, 0, 64, 0), exact=False)
    fx.ok("crp_rectangle.crp", "crp", crp_bytes(small, 48000, 5, 40, 0), 48000.0, 33, 48000 * math.pi / 32,
          crp_expected(small, 5, 40, 0), exact=False)
    fx.ok("crp_peak_at_end.crp", "crp", crp_bytes(small, 48000, 0, 10, 1), 48000.0, 33, 48000 * math.pi / 32,
          crp_expected(small, 0, 10, 1), exact=False)
    fx.ok("crp_empty_window.crp", "crp", crp_bytes(small, 48000, 30, 30, 0), 48000.0, 33, 48000 * math.pi / 32,
          np.zeros(33), exact=False)
    # Sizes that are no product of 2, 3 and 5 are transformed all the same.
    odd = np.random.default_rng(6).normal(size=154).astype(np.float32)
    odd[40] = 10.0
    fx.ok("crp_154.crp", "crp", crp_bytes(odd, 44100, 3, 150, 1), 44100.0, 78, 44100 * math.pi / 77,
          crp_expected(odd, 3, 150, 1), exact=False)

    prefix = "Failed to read CLIO CRP header: "
    fx.error("crp_rate_22050.crp", "crp", crp_bytes(small, 22050, 0, 64, 0), "header", cls,
             prefix + "22050 is not a valid sampling rate")
    fx.error("crp_size_15.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, size=15), "header", cls,
             prefix + "15 is not a valid size")
    fx.error("crp_size_odd.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, size=63), "header", cls,
             prefix + "63 is not a valid size")
    fx.error("crp_cut_in_header.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, truncate=840), "header", cls,
             prefix + "file readstate = 6")
    fx.error("crp_short_file.crp", "crp", b"\1" * 500, "header", cls, prefix + "0 is not a valid sampling rate")

    late = small.copy()
    late[50] = 9.0
    fx.error("crp_peak_after_end.crp", "crp", crp_bytes(late, 48000, 0, 40, 1), "data", cls,
             "Auto HalfHann: Maximum outside window")
    fx.error("crp_peak_before_start.crp", "crp", crp_bytes(small, 48000, 11, 40, 1), "data", cls,
             "Auto HalfHann: Maximum outside window")
    fx.error("crp_mode_2.crp", "crp", crp_bytes(small, 48000, 0, 64, 2), "data", cls,
             "Failed to read CLIO CRP: 2 is not supported")
    fx.error("crp_end_beyond_samples.crp", "crp", crp_bytes(small, 48000, 0, 65, 0), "data", cls,
             "Failed to read CLIO CRP: window end 65 lies beyond the 64 samples")
    fx.error("crp_end_far_beyond.crp", "crp", crp_bytes(small, 48000, 4294967290, 4294967295, 1), "data", cls,
             "Failed to read CLIO CRP: window end 4294967295 lies beyond the 64 samples")
    fx.error("crp_start_after_end.crp", "crp", crp_bytes(small, 48000, 41, 40, 0), "data", cls,
             "Failed to read CLIO CRP: window start 41 lies after window end 40")
    data_error = ("data", cls, "Failed to read CLIO CRP data.")
    fx.error("crp_truncated.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, truncate=1110 + 4 * 64 - 1),
             *data_error)
    fx.error("crp_header_only.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, truncate=1110), *data_error)
    fx.error("crp_size_4294967294.crp", "crp", crp_bytes(small, 48000, 0, 64, 0, size=4294967294), *data_error)


def write_all(folder):
    os.makedirs(folder, exist_ok=True)
    fx = Fixtures(folder)
    write_spk(fx)
    write_frq(fx)
    write_mls(fx)
    write_crp(fx)
    fx.error("missing.frq", "frq", None, "open", "ZevAlgo::MlssaReadError", "Could not open {path}.")
    fx.error("missing.mls", "mls", None, "open", "ZevAlgo::ClioMlsReadError", "Could not open {path}.")
    fx.error("missing.crp", "crp", None, "open", "ZevAlgo::ClioCrpReadError", "Could not open {path}.")
    with open(os.path.join(folder, "manifest.json"), "w") as out:
        json.dump(fx.manifest, out, indent=1, sort_keys=True)


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    values = (np.arange(9) * (0.5 - 0.25j)).astype(np.complex64)
    samples = np.random.default_rng(9).normal(size=16).astype(np.float32)
    samples[4] = 3.0
    seeds = {
        "spk_two_channels": (0, spk_bytes(48000.0, [values, values * 2])),
        "frq_small": (1, frq_bytes(0.5, values)),
        "mls_16": (2, mls_bytes(16, 48000, values)),
        "crp_16_half_hann": (3, crp_bytes(samples, 48000, 1, 15, 1)),
        "crp_16_rectangle": (3, crp_bytes(samples, 48000, 0, 16, 0)),
    }
    for name, (selector, data) in seeds.items():
        with open(os.path.join(folder, "script-" + name), "wb") as out:
            out.write(bytes([selector]) + data)


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "write":
        write_all(path)
    elif command == "read-spk":
        json.dump(read_spk(path), sys.stdout)
    elif command == "drivers":
        write_drivers(path)
    elif command == "seeds":
        write_seeds(path)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
