#!/usr/bin/python3
"""Expected amplifier figures of the limiter panel, computed from the
amplifier data table and the level formulas alone.

Reads one case per line from standard input and prints one line per case:

  levels MAXV EXTGAIN DEVICETYPE      dacOut|totalGain   (dBu, dB; 2 and 1 decimals)
  power KIND OHMS                     watts of a channel of that kind (0 decimals)
  maxdbu VOLTS DEVICETYPE             the highest level of 2 decimals whose voltage
                                      stays within VOLTS
  volts DBU DEVICETYPE                the "maxv" a level in dBu writes (4 decimals)

DEVICETYPE decides the voltage factor (1.1817 for device types whose presets
are amplifier presets, 6500) and the digital reference level (0 for 64,
28.47 for 134, 22.88 otherwise).
"""
import decimal
import math
import sys

ZERO_DBU_VOLTS = 0.7746

# Device type ids with amplifier presets (type 6500) among those the tests use.
AMPLIFIER_PRESET_DEVICE_TYPES = {0x85, 0x87, 0x88, 0x89}

# Power curves (ohms -> watts) of the channel kinds.
CURVES = {
    "A": [(2.7, 725.0), (4.0, 490.0), (8.0, 245.0)],
    "B": [(4.0, 800.0), (8.0, 400.0)],
    "F": [(4.0, 1050.0), (8.0, 900.0)],
    "G": [(8.0, 1400.0)],
}


def rounded(value, decimals):
    step = decimal.Decimal(1).scaleb(-decimals)
    return float(decimal.Decimal(value).quantize(step, rounding=decimal.ROUND_HALF_UP))


def voltage_factor(device_type):
    return 1.1817 if device_type in AMPLIFIER_PRESET_DEVICE_TYPES else 1.0


def reference_level(device_type):
    if device_type == 64:
        return 0.0
    if device_type == 134:
        return 28.47
    return 22.88


def level_dbu(volts, device_type):
    return 20.0 * math.log10(volts * voltage_factor(device_type) / ZERO_DBU_VOLTS)


def max_power(points, z):
    # Constant voltage beyond the last point; between points linear in the
    # conductance 1/z.
    z_last, p_last = points[-1]
    if z >= z_last or len(points) < 2:
        return p_last * z_last / z
    i = 0
    while i < len(points) - 2 and z > points[i][0]:
        i += 1
    (z1, p1), (z2, p2) = points[i], points[i + 1]
    return (1.0 / z - 1.0 / z2) * (p1 - p2) / (1.0 / z1 - 1.0 / z2) + p2


def main():
    out = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        kind = words[0]
        if kind == "levels":
            maxv, extgain, device_type = float(words[1]), float(words[2]), int(words[3])
            dac = level_dbu(maxv, device_type)
            total = extgain - reference_level(device_type) + dac
            out.append("%.2f|%.1f" % (rounded(dac, 2), rounded(total, 1)))
        elif kind == "power":
            out.append("%.0f" % rounded(max_power(CURVES[words[1]], float(words[2])), 0))
        elif kind == "maxdbu":
            volts, device_type = float(words[1]), int(words[2])
            level = math.floor(level_dbu(volts, device_type) * 100.0) / 100.0
            assert 10.0 ** (level / 20.0) * ZERO_DBU_VOLTS / voltage_factor(device_type) <= volts
            out.append("%.2f" % level)
        elif kind == "volts":
            level, device_type = float(words[1]), int(words[2])
            volts = 10.0 ** (level / 20.0) * ZERO_DBU_VOLTS / voltage_factor(device_type)
            out.append("%.4f" % volts)
        else:
            sys.exit("unknown case " + kind)
    print("\n".join(out))


main()
