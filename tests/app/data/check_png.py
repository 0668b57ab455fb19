#!/usr/bin/python3
"""Checks that PNG files show something: each must decode (8-bit RGB or RGBA,
as Qt writes them), and its pixels must hold at least a few distinct colours.
Standard library only. Prints one line per file; exit code 1 when any fails.

    check_png.py FILE...
"""
import struct
import sys
import zlib

MIN_COLOURS = 4


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def pixels(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('no PNG signature')
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + chunk) != struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError('bad CRC in %r' % kind)
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', chunk)
        elif kind == b'IDAT':
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError('unexpected format depth=%d colour=%d interlace=%d' % (depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    return width, height, bpp, rows(raw, height, stride, bpp)


def rows(raw, height, stride, bpp):
    """The unfiltered rows, one at a time, so that a check may stop early."""
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 0xFF
        yield bytes(line)
        previous = line


def main(paths):
    failed = False
    for path in paths:
        try:
            width, height, bpp, lines = pixels(path)
            colours = set()
            for row in lines:
                for x in range(0, len(row), bpp):
                    colours.add(row[x:x + bpp])
                if len(colours) >= MIN_COLOURS:
                    break
            ok = width > 0 and height > 0 and len(colours) >= MIN_COLOURS
            print('%s %s %dx%d colours>=%d' % ('ok' if ok else 'BLANK', path, width, height, len(colours)))
            failed |= not ok
        except (OSError, ValueError, zlib.error, TypeError, struct.error) as error:
            print('BROKEN %s %s' % (path, error))
            failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
