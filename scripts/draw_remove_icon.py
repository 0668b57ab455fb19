#!/usr/bin/env python3
"""Draws the remove icon of the table delegate (a red disc with a white
cross, 16x16) and writes it as an RGBA PNG.

Usage: draw_remove_icon.py OUTPUT.png

Coverage is estimated by 8x8 supersampling per pixel, so the edges are
anti-aliased without any imaging library.
"""
import math
import sys

from draw_eq_markers import png

SIZE, SUB = 16, 8

EDGE = (140, 28, 24)
FILL = (214, 62, 52)
CROSS = (255, 255, 255)
RADIUS = 7.4
EDGE_WIDTH = 1.0
ARM = 4.0        # half length of each stroke of the cross
STROKE = 0.8     # half width of each stroke


def in_cross(x, y):
    dx, dy = x - SIZE / 2, y - SIZE / 2
    for ux, uy in ((1, 1), (1, -1)):
        along = (dx * ux + dy * uy) / math.sqrt(2)
        across = (dx * uy - dy * ux) / math.sqrt(2)
        if abs(along) <= ARM and abs(across) <= STROKE:
            return True
    return False


def pixel(px, py):
    edge = fill = cross = 0
    for sy in range(SUB):
        for sx in range(SUB):
            x = px + (sx + 0.5) / SUB
            y = py + (sy + 0.5) / SUB
            r = math.hypot(x - SIZE / 2, y - SIZE / 2)
            if r >= RADIUS:
                continue
            if in_cross(x, y):
                cross += 1
            elif r >= RADIUS - EDGE_WIDTH:
                edge += 1
            else:
                fill += 1
    # The parts lie side by side in the pixel: their colours mix by share,
    # and the pixel is as opaque as the disc covers it.
    covered = edge + fill + cross
    if covered == 0:
        return (0, 0, 0, 0)
    parts = ((EDGE, edge), (FILL, fill), (CROSS, cross))
    colour = [round(sum(c[i] * n for c, n in parts) / covered) for i in range(3)]
    return tuple(colour) + (round(covered / (SUB * SUB) * 255),)


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1], "wb") as out:
        out.write(png(rows))


if __name__ == "__main__":
    main()
