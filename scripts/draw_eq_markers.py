#!/usr/bin/env python3
"""Draws the numbered EQ band markers of the widgets layer and writes them as
RGBA PNGs: circle1.png to circle20.png (15x15, amber disc with a dark number)
hover-1.png to hover-20.png (21x21, the same disc, brighter, inside a blue
glow ring) and off-1.png to off-20.png (15x15, the disc in greys, for bands
that are switched off).

Usage: draw_eq_markers.py OUTPUT_FOLDER

Disc and ring edges are anti-aliased by 8x8 supersampling per pixel; the
numbers use a 4x7 pixel font so that they stay crisp at this size. No imaging
library is needed.
"""
import os
import struct
import sys
import zlib

SUB = 8

EDGE = (190, 116, 14)        # the scheme's base dark
FILL = (255, 172, 58)        # base colour
HOVER_FILL = (255, 197, 117)  # base bright
DIGIT = (35, 21, 3)          # base black
GLOW = (110, 171, 221)       # alt2 bright
OFF_EDGE = (64, 64, 64)      # complement dark
OFF_FILL = (128, 128, 128)   # complement colour
OFF_DIGIT = (0, 0, 0)        # complement black

FONT = {
    "0": [".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."],
    "1": [".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"],
    "2": [".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"],
    "3": ["###.", "...#", "...#", ".##.", "...#", "...#", "###."],
    "4": ["..#.", ".##.", "#.#.", "#.#.", "####", "..#.", "..#."],
    "5": ["####", "#...", "###.", "...#", "...#", "#..#", ".##."],
    "6": [".##.", "#...", "#...", "###.", "#..#", "#..#", ".##."],
    "7": ["####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."],
    "8": [".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."],
    "9": [".##.", "#..#", "#..#", ".###", "...#", "...#", ".##."],
}
GLYPH_HEIGHT = 7
DISC_RADIUS = 7.3
EDGE_WIDTH = 1.1


def coverage(px, py, centre, inner, outer):
    """Share of the pixel between the radii `inner` and `outer` around centre."""
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            dx = px + (sx + 0.5) / SUB - centre
            dy = py + (sy + 0.5) / SUB - centre
            if inner * inner <= dx * dx + dy * dy < outer * outer:
                hits += 1
    return hits / (SUB * SUB)


def over(below, colour, alpha):
    """Composites a colour with the given alpha over a straight-alpha RGBA pixel."""
    r, g, b, a = below
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(colour[i] * alpha + c * a * (1 - alpha)) / out_a for i, c in enumerate((r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def text_pixels(number, size):
    glyphs = [FONT[d] for d in str(number)]
    width = sum(len(g[0]) for g in glyphs) + len(glyphs) - 1
    x0 = (size - width) // 2
    y0 = (size - GLYPH_HEIGHT) // 2
    lit = set()
    for glyph in glyphs:
        for row, line in enumerate(glyph):
            for col, mark in enumerate(line):
                if mark == "#":
                    lit.add((x0 + col, y0 + row))
        x0 += len(glyph[0]) + 1
    return lit


def marker(number, size, hover, off=False):
    centre = size / 2
    fill = OFF_FILL if off else HOVER_FILL if hover else FILL
    edge = OFF_EDGE if off else EDGE
    digit = OFF_DIGIT if off else DIGIT
    digits = text_pixels(number, size)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            pixel = (0.0, 0.0, 0.0, 0.0)
            if hover:
                glow = coverage(x, y, centre, DISC_RADIUS, size / 2 - 0.2)
                # The glow fades outward from the disc.
                dist = ((x + 0.5 - centre) ** 2 + (y + 0.5 - centre) ** 2) ** 0.5
                fade = max(0.0, min(1.0, 1.0 - (dist - DISC_RADIUS) / (size / 2 - DISC_RADIUS)))
                pixel = over(pixel, GLOW, glow * (0.35 + 0.5 * fade))
            pixel = over(pixel, edge, coverage(x, y, centre, DISC_RADIUS - EDGE_WIDTH, DISC_RADIUS))
            pixel = over(pixel, fill, coverage(x, y, centre, 0, DISC_RADIUS - EDGE_WIDTH))
            if (x, y) in digits:
                pixel = over(pixel, digit, 1.0)
            row.append(tuple(round(v) for v in pixel[:3]) + (round(pixel[3] * 255),))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for number in range(1, 21):
        for name, size, hover, off in (("circle%d.png", 15, False, False), ("hover-%d.png", 21, True, False),
                                       ("off-%d.png", 15, False, True)):
            with open(os.path.join(folder, name % number), "wb") as out:
                out.write(png(marker(number, size, hover, off)))


if __name__ == "__main__":
    main()
