#!/usr/bin/python3
"""Expected texts of the unit boxes of the pre-FIR delay and limiter
threshold editors, computed from the conversion formulas alone.

Reads one case per line from standard input and prints, per case, the texts
of the editor's boxes joined by "|":

  delay SAMPLES [MIN MAX]            samples|ms|mm|ft
  threshold WATTS OHMS MODE MIN MAX  watts|volts|dBu   (MODE: rms or peak)

A delay case without MIN MAX shows the value before any range is set.
Numbers are shown as a spin box does: rounded to the box's decimals (halves
away from zero), then held inside the box's range (itself rounded).
"""
import decimal
import math
import sys

SAMPLE_RATE = 48000.0
SPEED_OF_SOUND = 343.57  # m/s: 331.45 + 0.606 x 20 degrees C
METRES_PER_FOOT = 0.3048
SQRT2 = 1.4142135623730951
ZERO_DBU_VOLTS = 0.77459667


def rounded(value, decimals):
    # A spin box rounds the exact binary value, halves away from zero
    # (0.125 ms shows as 0.13).
    step = decimal.Decimal(1).scaleb(-decimals)
    return float(decimal.Decimal(value).quantize(step, rounding=decimal.ROUND_HALF_UP))


def shown(value, decimals, low, high, suffix):
    low, high = rounded(low, decimals), rounded(high, decimals)
    value = min(max(rounded(value, decimals), low), high)
    text = "%.*f" % (decimals, value)
    if float(text) == 0:
        text = text.lstrip("-")
    return text + suffix


def delay(fields):
    samples = int(fields[0])
    if len(fields) == 3:
        low, high = float(fields[1]), float(fields[2])
        box_low, box_high = math.ceil(low), math.floor(high)
        units = {
            "ms": (low / SAMPLE_RATE * 1000, high / SAMPLE_RATE * 1000),
            "mm": (low / SAMPLE_RATE * SPEED_OF_SOUND * 1000, high / SAMPLE_RATE * SPEED_OF_SOUND * 1000),
            "ft": (low / SAMPLE_RATE * SPEED_OF_SOUND / METRES_PER_FOOT,
                   high / SAMPLE_RATE * SPEED_OF_SOUND / METRES_PER_FOOT),
        }
    else:
        # Until the element's range arrives: the samples box has the range of
        # "pre-fir-delay", the unit boxes their own (millimetres up to 1000).
        box_low, box_high = 0, 65534
        units = {"ms": (0, 99.99), "mm": (0, 1000), "ft": (0, 99.99)}
    # An odd count shows as the even count toward zero; the box holds it
    # inside its range, and a bound that is odd gives the even count inside.
    def even(n):
        return int(math.copysign(abs(n) - abs(n) % 2, n))
    count = even(min(max(even(samples), box_low), box_high))
    if count < box_low:
        count += 2
    elif count > box_high:
        count -= 2
    seconds = count / SAMPLE_RATE
    metres = seconds * SPEED_OF_SOUND
    return "|".join([
        "%d samples" % count,
        shown(seconds * 1000, 2, *units["ms"], " ms"),
        shown(metres * 1000, 0, *units["mm"], " mm"),
        shown(metres / METRES_PER_FOOT, 2, *units["ft"], " ft"),
    ])


def threshold(fields):
    watts = min(max(rounded(float(fields[0]), 0), float(fields[3])), float(fields[4]))
    ohms = float(fields[1])
    peak = fields[2] == "peak"
    product = ohms * watts
    rms = math.sqrt(product) if product > 0 else 0.0
    volts = rms * SQRT2 if peak else rms
    level = 20 * math.log10(rms / ZERO_DBU_VOLTS) if rms > 0 else -99.0
    return "|".join([
        shown(watts, 0, float(fields[3]), float(fields[4]), " W"),
        shown(volts, 1, 0, 9999, " V (Peak)" if peak else " V (RMS)"),
        shown(level, 1, -99, 99, " dBu"),
    ])


for line in sys.stdin:
    fields = line.split()
    if not fields:
        continue
    print({"delay": delay, "threshold": threshold}[fields[0]](fields[1:]))
