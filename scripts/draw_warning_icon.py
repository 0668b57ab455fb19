#!/usr/bin/env python3
"""Draws the 16x14 warning icon of the widgets layer (a rounded amber
triangle with a dark exclamation mark) and writes it as an RGBA PNG.

Usage: draw_warning_icon.py OUTPUT.png

Coverage is estimated by 8x8 supersampling per pixel, so the edges are
anti-aliased without any imaging library.
"""
import struct
import sys
import zlib

WIDTH, HEIGHT, SUB = 16, 14, 8

FILL = (247, 190, 40)
EDGE = (150, 96, 10)
MARK = (40, 30, 20)


def inside_triangle(x, y, grow):
    # Apex at the top centre, base along the bottom; `grow` widens it.
    apex_x, top, bottom = 8.0, 0.6 - grow, 13.4 + grow
    if y < top or y > bottom:
        return False
    half = (y - top) / (bottom - top) * (7.4 + grow)
    return abs(x - apex_x) <= half


def in_mark(x, y):
    bar = 7.2 <= x <= 8.8 and 4.0 <= y <= 9.2
    dot = (x - 8.0) ** 2 + (y - 11.2) ** 2 <= 0.85 ** 2
    return bar or dot


def pixel(px, py):
    counts = {"edge": 0, "fill": 0, "mark": 0}
    for sy in range(SUB):
        for sx in range(SUB):
            x = px + (sx + 0.5) / SUB
            y = py + (sy + 0.5) / SUB
            if not inside_triangle(x, y, 0.0):
                continue
            if in_mark(x, y):
                counts["mark"] += 1
            elif inside_triangle(x, y, -1.1):
                counts["fill"] += 1
            else:
                counts["edge"] += 1
    total = sum(counts.values())
    if total == 0:
        return (0, 0, 0, 0)
    rgb = [0.0, 0.0, 0.0]
    for name, colour in (("edge", EDGE), ("fill", FILL), ("mark", MARK)):
        for i in range(3):
            rgb[i] += colour[i] * counts[name] / total
    alpha = round(255 * total / (SUB * SUB))
    return tuple(round(c) for c in rgb) + (alpha,)


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    with open(sys.argv[1], "wb") as out:
        out.write(png(rows))


if __name__ == "__main__":
    main()
