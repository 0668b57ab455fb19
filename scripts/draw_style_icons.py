#!/usr/bin/env python3
"""Draws the monochrome icons, triangles, slider handles and small pictures
of the program's look and writes them as RGBA PNGs into the widgets layer's
resource folder.

Usage: draw_style_icons.py RESOURCE_FOLDER   (widgets/resources)

What it writes, below RESOURCE_FOLDER:
  mono/col-<colour>/<name>32.png  every monochrome glyph in the four colour
                                  folders of the icon schemes (2b1803 and
                                  000000 for light panels, ffffff and 808080
                                  for dark ones), plus triangle-up.png and
                                  triangle-down.png in the light folders
  mono/col-03151b/glitter32.png   the copy button of the EQ lists
  mono/<name>32.png               glyphs in their own drawn colour
  triangle-<direction>-<colour>.png, slider handles, cleanup.png,
  arrowup.png, arrowdown.png
  speaker*.png                    the controller's mute button images

Every glyph is a list of shapes on a 32x32 canvas, added ("+") or cut ("-")
in order; a pixel's coverage is estimated by 6x6 supersampling, so edges are
anti-aliased without any imaging library.
"""
import math
import os
import sys

# The script's own folder is on the path: the PNG writer of the EQ markers.
from draw_eq_markers import png

SUB = 6


# Shapes: each is a function (x, y) -> bool on canvas coordinates.

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def segment(x0, y0, x1, y1, width):
    """A stroke with round caps."""
    half = width / 2
    vx, vy = x1 - x0, y1 - y0
    length2 = vx * vx + vy * vy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * vx + (y - y0) * vy) / length2))
        px, py = x0 + t * vx - x, y0 + t * vy - y
        return px * px + py * py <= half * half
    return inside


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def polygon(points):
    """Even-odd fill."""
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            xa, ya = points[i]
            xb, yb = points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                result = not result
        return result
    return inside


def arc(cx, cy, r, width, start, end):
    """A ring stroke from angle `start` to `end` (degrees, counter-clockwise
    from the positive x axis, y pointing down as on screen)."""
    half = width / 2

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        span = (end - start) % 360
        return (angle - start) % 360 <= span
    return inside


def rotated(shape, cx, cy, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))

    def inside(x, y):
        dx, dy = x - cx, y - cy
        return shape(cx + c * dx + s * dy, cy - s * dx + c * dy)
    return inside


def arrow_head(tip_x, tip_y, direction, size):
    """A filled triangle pointing in `direction` (degrees, 0 = right, 90 = up)."""
    a = math.radians(direction)
    ux, uy = math.cos(a), -math.sin(a)
    bx, by = tip_x - ux * size, tip_y - uy * size
    px, py = -uy, ux
    return polygon([(tip_x, tip_y), (bx + px * size * 0.8, by + py * size * 0.8),
                    (bx - px * size * 0.8, by - py * size * 0.8)])


# Glyphs on the 32x32 canvas.

def paper(lined=False, plus=False):
    outline = [("+", polygon([(7, 3), (20, 3), (26, 9), (26, 29), (7, 29)])),
               ("-", polygon([(9.2, 5.2), (19, 5.2), (23.8, 10), (23.8, 26.8), (9.2, 26.8)])),
               ("+", polyline([(19.5, 3.5), (19.5, 9.5), (25.5, 9.5)], 2.2))]
    if lined:
        outline += [("+", rect(12, y, 21, y + 2)) for y in (13, 17.5, 22)]
    if plus:
        outline += [("-", circle(24, 24, 8)),
                    ("+", rect(22.8, 17.5, 25.2, 30.5, 0.8)), ("+", rect(17.5, 22.8, 30.5, 25.2, 0.8))]
    return outline


def gear():
    shapes = [("+", circle(16, 16, 10))]
    for k in range(8):
        shapes.append(("+", rotated(rect(13.5, 1.5, 18.5, 8, 1.0), 16, 16, k * 45)))
    shapes.append(("-", circle(16, 16, 4.5)))
    return shapes


def spanner():
    # Open jaw at the top right, handle down to the bottom left.
    return [("+", segment(6, 26, 19, 13, 5.5)),
            ("+", circle(22, 10, 8)),
            ("-", rotated(rect(19, -2, 25, 10), 22, 10, -45)),
            ("+", circle(6, 26, 3.2))]


def wrench():
    # Closed ring at the top left, handle down to the bottom right.
    # A hexagonal socket, so that it does not read as a magnifier.
    hexagon = polygon([(10 + 4.2 * math.cos(math.radians(a)), 10 + 4.2 * math.sin(math.radians(a)))
                       for a in range(15, 375, 60)])
    return [("+", segment(11, 11, 26, 26, 5)),
            ("+", circle(10, 10, 8)),
            ("-", hexagon),
            ("-", rotated(rect(8.5, -2, 11.5, 5), 10, 10, 45)),
            ("+", circle(26, 26, 3))]


def tray():
    return [("+", polyline([(4, 20), (4, 28), (28, 28), (28, 20)], 3))]


def upload():
    return tray() + [("+", rect(14.5, 9, 17.5, 23)), ("+", arrow_head(16, 2.5, 90, 8))]


def download():
    return tray() + [("+", rect(14.5, 3, 17.5, 16)), ("+", arrow_head(16, 23.5, 270, 8))]


def box():
    return [("+", rect(4, 10, 28, 29, 1.5)), ("-", rect(6.5, 15, 25.5, 26.5)),
            ("+", rect(3, 7, 29, 13, 1.5)), ("+", rect(13, 18, 19, 20.5, 1))]


def box_upload():
    return [("+", rect(4, 16, 28, 30, 1.5)), ("-", rect(6.5, 18.5, 25.5, 27.5)),
            ("-", rect(12, 15, 20, 19)),
            ("+", rect(14.5, 9, 17.5, 24)), ("+", arrow_head(16, 1.5, 90, 8))]


def exchange():
    return [("+", rect(4, 8, 22, 11)), ("+", arrow_head(29, 9.5, 0, 7.5)),
            ("+", rect(10, 21, 28, 24)), ("+", arrow_head(3, 22.5, 180, 7.5))]


def bargraph():
    bars = [(5, 18), (11, 10), (17, 14), (23, 5)]
    return [("+", rect(x, top, x + 4.5, 26, 0.6)) for x, top in bars] + [("+", rect(3, 27.5, 29, 29.5))]


def smile():
    return [("+", circle(16, 16, 13)), ("-", circle(16, 16, 10.5)),
            ("+", circle(11.5, 12.5, 2)), ("+", circle(20.5, 12.5, 2)),
            ("+", arc(16, 16, 7, 2.4, 200, 340))]


def factory():
    roof = [(3, 29), (3, 16), (10, 11), (10, 16), (17, 11), (17, 16), (24, 11), (24, 3), (29, 3), (29, 29)]
    return [("+", polygon(roof)),
            ("-", rect(7, 20, 10, 24)), ("-", rect(14, 20, 17, 24)), ("-", rect(21, 20, 24, 24))]


def plus():
    return [("+", rect(14, 4, 18, 28, 1.2)), ("+", rect(4, 14, 28, 18, 1.2))]


def minus():
    return [("+", rect(4, 14, 28, 18, 1.2))]


def check():
    return [("+", polyline([(5, 17), (12.5, 24.5), (27, 8)], 4))]


def recycle():
    return [("+", arc(16, 16, 10, 3.5, 120, 60)), ("+", arrow_head(24.5, 4, 120, 7.5))]


def phase_invert():
    return [("+", circle(16, 16, 10)), ("-", circle(16, 16, 7.2)), ("+", segment(6, 26, 26, 6, 2.8))]


def link():
    def ring(cx, cy):
        outer = rotated(rect(cx - 10, cy - 4.8, cx + 10, cy + 4.8, 4.8), cx, cy, 45)
        inner = rotated(rect(cx - 6.8, cy - 1.8, cx + 6.8, cy + 1.8, 1.8), cx, cy, 45)
        return lambda x, y: outer(x, y) and not inner(x, y)
    return [("+", ring(11.5, 20.5)), ("+", ring(20.5, 11.5))]


def sparkle(cx, cy, big, small):
    return polygon([(cx, cy - big), (cx + small, cy - small), (cx + big, cy), (cx + small, cy + small),
                    (cx, cy + big), (cx - small, cy + small), (cx - big, cy), (cx - small, cy - small)])


def glitter():
    return [("+", sparkle(13, 17, 11, 2.5)), ("+", sparkle(25, 7, 5.5, 1.3)), ("+", sparkle(25, 25, 4, 1))]


def padlock(open_):
    shackle = arc(16, 12, 6.5, 3, 0, 180) if not open_ else arc(22, 10, 6, 3, 0, 180)
    legs = [("+", rect(8, 11, 11, 16))] if not open_ else [("+", rect(14.5, 9.5, 17.5, 16))]
    legs.append(("+", rect(21, 11, 24, 16)) if not open_ else ("+", rect(26.5, 9.5, 29.5, 12)))
    return [("+", shackle)] + legs + [("+", rect(5, 15, 27, 30, 2)), ("-", circle(16, 21, 2.3)),
                                      ("-", rect(15, 21, 17, 26))]


def speaker(mute):
    shapes = [("+", polygon([(3, 12), (9, 12), (17, 4), (17, 28), (9, 20), (3, 20)]))]
    if mute:
        shapes += [("+", segment(21, 11, 29, 21, 2.6)), ("+", segment(21, 21, 29, 11, 2.6))]
    else:
        shapes += [("+", arc(17, 16, 6, 2.4, -45, 45)), ("+", arc(17, 16, 11, 2.4, -50, 50))]
    return shapes


def block():
    return [("+", circle(16, 16, 13)), ("-", circle(16, 16, 10)), ("+", segment(8, 8, 24, 24, 3))]


def folder():
    return [("+", polygon([(3, 7), (12, 7), (15, 10), (29, 10), (29, 27), (3, 27)])),
            ("-", rect(5.5, 14, 26.5, 24.5))]


def circle_left():
    return [("+", circle(16, 16, 13)), ("-", circle(16, 16, 10.5)),
            ("+", rect(11, 14.5, 23, 17.5)), ("+", arrow_head(7.5, 16, 180, 6.5))]


def bag():
    return [("+", arc(16, 11, 5.5, 2.4, 0, 180)), ("+", rect(9.6, 10, 12, 13)), ("+", rect(20, 10, 22.4, 13)),
            ("+", polygon([(5, 12), (27, 12), (29, 29), (3, 29)]))]


def warning():
    return [("+", polygon([(16, 2), (30.5, 28.5), (1.5, 28.5)])),
            ("-", rect(14.5, 10, 17.5, 21, 1)), ("-", circle(16, 24.5, 1.8))]


def broom():
    return [("+", segment(27, 3, 15, 16, 3)),
            ("+", polygon([(11, 13), (19, 21), (13, 30), (2, 19)])),
            ("-", segment(6, 22, 10, 18, 1)), ("-", segment(9.5, 25.5, 13.5, 21.5, 1))]


# Glyphs every colour folder holds (name without "32.png").
FOLDER_GLYPHS = {
    "bargraph": bargraph, "basic-link": link, "box": box, "boxupload": box_upload, "check": check,
    "download": download, "exchange": exchange, "factory": factory, "gear": gear, "glitter": glitter,
    "linedpaper": lambda: paper(lined=True), "minus": minus, "phaseinvert": phase_invert, "plus": plus,
    "recycle": recycle, "smile": smile, "spanner": spanner, "upload": upload, "wrench": wrench,
}
# Colour folders of the icon schemes: normal and disabled of scheme 0
# (2b1803, 000000) and of scheme 1 (ffffff, 808080).
SCHEME_FOLDERS = ("2b1803", "000000", "ffffff", "808080")
LIGHT_FOLDERS = ("ffffff", "808080")

# The light accent of the colour scheme, the drawn colour of the plus icon.
ACCENT = (115, 164, 235)
AMBER = (255, 172, 58)
# Glyphs in their own drawn colour, directly in mono/ (plus32.png lives with
# the designer's plots).
DRAWN_GLYPHS = {
    "bag": (bag, ACCENT), "basic-link": (link, ACCENT), "block": (block, (220, 70, 60)),
    "check": (check, ACCENT), "circleleft": (circle_left, ACCENT), "folder": (folder, AMBER),
    "linedpaperplus": (lambda: paper(lined=True, plus=True), ACCENT), "lock": (lambda: padlock(False), ACCENT),
    "paper": (paper, ACCENT), "paperplus": (lambda: paper(plus=True), ACCENT),
    "speaker": (lambda: speaker(False), ACCENT), "speakermute": (lambda: speaker(True), ACCENT),
    "unlock": (lambda: padlock(True), ACCENT), "warning": (warning, AMBER),
}


def coverage(shapes, width, height, scale=1.0):
    """Per-pixel coverage (0..1) of the glyph, drawn at `scale` canvas units
    per pixel's reciprocal (a 32x32 glyph into 16x16 pixels: scale 0.5)."""
    result = []
    for py in range(height):
        row = []
        for px in range(width):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = (px + (sx + 0.5) / SUB) / scale
                    y = (py + (sy + 0.5) / SUB) / scale
                    covered = False
                    for op, shape in shapes:
                        if op == "+":
                            covered = covered or shape(x, y)
                        elif covered and shape(x, y):
                            covered = False
                    hits += covered
            row.append(hits / (SUB * SUB))
        result.append(row)
    return result


def coloured(cover, colour):
    return [[tuple(colour) + (round(255 * c),) if c else (0, 0, 0, 0) for c in row] for row in cover]


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


def write(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(png(rows))


def triangle(direction, width, height):
    """A filled triangle filling a width x height box, pointing `direction`."""
    if direction == "up":
        points = [(width / 2, 0), (width, height), (0, height)]
    elif direction == "down":
        points = [(0, 0), (width, 0), (width / 2, height)]
    elif direction == "left":
        points = [(0, height / 2), (width, 0), (width, height)]
    else:
        points = [(0, 0), (width, height / 2), (0, height)]
    return [("+", polygon(points))]


def slider_handle(width, height, hover):
    """Amber handle with three grip lines across its long side; the hover
    image is brighter and framed in the light accent."""
    fill = (255, 197, 117) if hover else (255, 172, 58)
    edge = (110, 171, 221) if hover else (190, 116, 14)
    outer = [("+", rect(0.5, 0.5, width - 0.5, height - 0.5, 3))]
    inner = [("+", rect(1.7, 1.7, width - 1.7, height - 1.7, 2))]
    if width >= height:
        grips = [("+", rect(width / 2 + dx - 0.6, 5, width / 2 + dx + 0.6, height - 5)) for dx in (-4, 0, 4)]
    else:
        grips = [("+", rect(5, height / 2 + dy - 0.6, width - 5, height / 2 + dy + 0.6)) for dy in (-4, 0, 4)]
    rows = []
    c_outer, c_inner, c_grip = (coverage(s, width, height) for s in (outer, inner, grips))
    for y in range(height):
        row = []
        for x in range(width):
            a = c_outer[y][x]
            if not a:
                row.append((0, 0, 0, 0))
                continue
            t, g = c_inner[y][x], c_grip[y][x]
            colour = [e * (1 - t) + f * t for e, f in zip(edge, fill)]
            colour = [c * (1 - g) + d * g for c, d in zip(colour, (35, 21, 3))]
            row.append(tuple(round(v) for v in colour) + (round(255 * a),))
        rows.append(row)
    return rows


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    for name, glyph in FOLDER_GLYPHS.items():
        cover = coverage(glyph(), 32, 32)
        for folder in SCHEME_FOLDERS:
            write(os.path.join(out, "mono", "col-" + folder, name + "32.png"), coloured(cover, rgb(folder)))
        if name == "glitter":
            write(os.path.join(out, "mono", "col-03151b", "glitter32.png"), coloured(cover, rgb("03151b")))
    for direction in ("up", "down"):
        cover = coverage(triangle(direction, 7, 5), 7, 5)
        for folder in LIGHT_FOLDERS:
            write(os.path.join(out, "mono", "col-" + folder, "triangle-%s.png" % direction),
                  coloured(cover, rgb(folder)))
    for name, (glyph, colour) in DRAWN_GLYPHS.items():
        write(os.path.join(out, "mono", name + "32.png"), coloured(coverage(glyph(), 32, 32), colour))

    # Small triangles of combo boxes, spin boxes, scroll bars and table buttons.
    for direction in ("up", "down", "left", "right"):
        w, h = (7, 5) if direction in ("up", "down") else (5, 7)
        cover = coverage(triangle(direction, w, h), w, h)
        for colour in ("056a8c", "2b1803", "73a4eb", "e8f9ff"):
            write(os.path.join(out, "triangle-%s-%s.png" % (direction, colour)), coloured(cover, rgb(colour)))

    for name, (w, h) in (("slider-handle", (32, 20)), ("slider-horiz-handle", (20, 32))):
        write(os.path.join(out, name + ".png"), slider_handle(w, h, False))
        write(os.path.join(out, name + "-hover.png"), slider_handle(w, h, True))

    light = (232, 249, 255)
    write(os.path.join(out, "cleanup.png"), coloured(coverage(broom(), 24, 24, 0.75), light))
    arrow_up = [("+", rect(14, 12, 18, 29)), ("+", arrow_head(16, 2, 90, 11))]
    arrow_down = [("+", rect(14, 3, 18, 20)), ("+", arrow_head(16, 30, 270, 11))]
    write(os.path.join(out, "arrowup.png"), coloured(coverage(arrow_up, 16, 16, 0.5), light))
    write(os.path.join(out, "arrowdown.png"), coloured(coverage(arrow_down, 16, 16, 0.5), light))

    # The controller's mute button: speaker and muted speaker, normal and
    # disabled.
    for name, mute in (("speaker", False), ("speakermute", True)):
        cover = coverage(speaker(mute), 32, 32)
        write(os.path.join(out, name + ".png"), coloured(cover, light))
        write(os.path.join(out, name + "-disabled.png"), coloured(cover, (128, 128, 128)))


if __name__ == "__main__":
    main()
