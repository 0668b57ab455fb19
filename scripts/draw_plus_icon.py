#!/usr/bin/env python3
"""Draws the 32x32 monochrome plus icon of the designer's plots (the "new
curve" button) and writes it as an RGBA PNG.

Usage: draw_plus_icon.py OUTPUT.png

Coverage is estimated by 8x8 supersampling per pixel, so the edges are
anti-aliased without any imaging library.
"""
import sys

# The script's own folder is on the path: the PNG writer of the EQ markers.
from draw_eq_markers import png

SIZE, SUB = 32, 8

# The light accent of the colour scheme: readable on dark and light panels.
COLOUR = (115, 164, 235)

HALF_LENGTH = 12.0
HALF_WIDTH = 2.5
RADIUS = 1.2


def in_bar(u, v):
    # A bar along u with rounded corners, centred on the icon.
    du = abs(u - SIZE / 2) - (HALF_LENGTH - RADIUS)
    dv = abs(v - SIZE / 2) - (HALF_WIDTH - RADIUS)
    if du <= 0 and dv <= RADIUS:
        return True
    if dv <= 0 and du <= RADIUS:
        return True
    return max(du, 0) ** 2 + max(dv, 0) ** 2 <= RADIUS ** 2


def pixel(px, py):
    hits = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x = px + (sx + 0.5) / SUB
            y = py + (sy + 0.5) / SUB
            if in_bar(x, y) or in_bar(y, x):
                hits += 1
    alpha = round(255 * hits / (SUB * SUB))
    return COLOUR + (alpha,) if alpha else (0, 0, 0, 0)


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1], "wb") as out:
        out.write(png(rows))


if __name__ == "__main__":
    main()
