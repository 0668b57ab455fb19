#!/usr/bin/env python3
"""Draws the busy animation of the widgets layer and writes it as an animated
GIF89a: busy.gif, 48x48 pixels, twelve dots on a ring whose bright head runs
clockwise, 12 frames of 80 ms, looping for ever.

Usage: draw_busy_gif.py OUTPUT_FILE [mini]

With "mini" it draws minibusy.gif instead: 16x16 pixels, the same ring
shrunk, for busy marks inside table cells.

GIF has one transparent palette entry and no partial alpha, and the animation
is shown over dark panels and light windows alike. So a dot's edge pixels are
blended with a neutral matte of middle brightness and pixels that a dot covers
less than a quarter stay transparent. Coverage comes from 8x8 supersampling
per pixel and is quantised to quarters to keep the palette small. The LZW
encoder follows the GIF89a format (variable code width, clear code
first, no early change). No imaging library is needed.
"""
import math
import struct
import sys

SIZE = 48
DOTS = 12
FRAMES = 12
DELAY_CS = 8            # frame delay in hundredths of a second
RING_RADIUS = 16.0
DOT_RADIUS = 3.6
SUB = 8

HEAD = (255, 172, 58)    # the scheme's base colour (the EQ markers' amber)
TAIL = (150, 112, 62)    # the same hue, dimmed, for the dots far behind the head
MATTE = (124, 116, 104)  # between the dark panels and the light windows


def dot_colour(age):
    """Colour of a dot `age` steps behind the head (0 = head)."""
    t = age / (DOTS - 1)
    return tuple(round(h + (l - h) * t) for h, l in zip(HEAD, TAIL))


def dot_centres():
    """Dot centres, clockwise from the top."""
    centre = SIZE / 2
    result = []
    for k in range(DOTS):
        angle = 2 * math.pi * k / DOTS
        result.append((centre + RING_RADIUS * math.sin(angle), centre - RING_RADIUS * math.cos(angle)))
    return result


def coverage_map():
    """For every pixel: (dot index, quantised coverage in quarters) or None."""
    centres = dot_centres()
    cells = {}
    r2 = DOT_RADIUS * DOT_RADIUS
    for py in range(SIZE):
        for px in range(SIZE):
            for k, (cx, cy) in enumerate(centres):
                if abs(px + 0.5 - cx) > DOT_RADIUS + 1 or abs(py + 0.5 - cy) > DOT_RADIUS + 1:
                    continue
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        dx = px + (sx + 0.5) / SUB - cx
                        dy = py + (sy + 0.5) / SUB - cy
                        if dx * dx + dy * dy < r2:
                            hits += 1
                quarters = round(4 * hits / (SUB * SUB))
                if quarters >= 1:
                    cells[(px, py)] = (k, quarters)
    return cells


def blend(colour, quarters):
    a = quarters / 4
    return tuple(round(c * a + m * (1 - a)) for c, m in zip(colour, MATTE))


def build_frames():
    cells = coverage_map()
    palette = [(0, 0, 0)]  # index 0: transparent
    index_of = {}
    frames = []
    for f in range(FRAMES):
        pixels = bytearray(SIZE * SIZE)
        for (px, py), (k, quarters) in cells.items():
            age = (f - k) % DOTS
            colour = blend(dot_colour(age), quarters)
            if colour not in index_of:
                index_of[colour] = len(palette)
                palette.append(colour)
            pixels[py * SIZE + px] = index_of[colour]
        frames.append(bytes(pixels))
    return palette, frames


def lzw_encode(indices, min_code_size):
    """GIF LZW: returns the packed code stream (without sub-block framing)."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    def fresh_table():
        return {bytes([i]): i for i in range(clear)}

    table = fresh_table()
    next_code = end + 1
    width = min_code_size + 1
    emit(clear, width)
    prefix = b""
    for value in indices:
        candidate = prefix + bytes([value])
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4000:
            table[candidate] = next_code
            next_code += 1
            # The decoder adds its entry one code later, so it widens its
            # codes when its table reaches 2^width, one code after us.
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = fresh_table()
            next_code = end + 1
            width = min_code_size + 1
        prefix = bytes([value])
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def write_gif(path, palette, frames):
    table_bits = max(1, math.ceil(math.log2(len(palette))))
    table_size = 1 << table_bits
    if table_size > 256:
        raise SystemExit("palette too large: %d colours" % len(palette))
    colours = palette + [(0, 0, 0)] * (table_size - len(palette))
    min_code_size = max(2, table_bits)

    out = bytearray(b"GIF89a")
    # Logical screen: global colour table present, its size, background index 0.
    out += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x70 | (table_bits - 1), 0, 0)
    for r, g, b in colours:
        out += bytes((r, g, b))
    # Loop for ever (NETSCAPE2.0 application extension, count 0).
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"
    for pixels in frames:
        # Graphic control: dispose to background, transparent index 0.
        out += b"\x21\xF9\x04" + bytes((0x08 | 0x01,)) + struct.pack("<H", DELAY_CS) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        out.append(min_code_size)
        out += sub_blocks(lzw_encode(pixels, min_code_size))
    out += b"\x3B"
    with open(path, "wb") as f:
        f.write(out)


def main():
    global SIZE, RING_RADIUS, DOT_RADIUS
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "mini"):
        raise SystemExit(__doc__)
    if len(sys.argv) == 3:
        SIZE, RING_RADIUS, DOT_RADIUS = 16, 5.6, 1.5
    palette, frames = build_frames()
    write_gif(sys.argv[1], palette, frames)


if __name__ == "__main__":
    main()
