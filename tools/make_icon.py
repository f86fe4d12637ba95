#!/usr/bin/env python3
"""make_icon.py: draws the program's icon and writes it as res/pelmora.ico.

The picture: a strain gauge's meandering grid in white on a blue tile, with an amber arrow for the
update. Each size is drawn from the same shapes with supersampled edges, once in 32-bit colour with
alpha and once in 256 colours with a mask. The output depends on nothing but this script, so the
committed file can always be made again byte for byte.

Usage: tools/make_icon.py [OUTPUT]   (default: res/pelmora.ico beside this script's folder)
"""

import math
import os
import struct
import sys

SIZES = (48, 32, 16)

BORDER = (14, 42, 71)
TILE_TOP = (52, 122, 188)
TILE_BOTTOM = (22, 64, 110)
GAUGE = (255, 255, 255)
ARROW = (245, 166, 35)
ARROW_EDGE = (60, 36, 0)

# The gauge's grid: one line that runs up and down between its two pads.
GAUGE_PATH = [(0.20, 0.66), (0.20, 0.24), (0.36, 0.24), (0.36, 0.56), (0.52, 0.56),
              (0.52, 0.24), (0.68, 0.24), (0.68, 0.44)]
GAUGE_WIDTH = 0.085
ARROW_SHAFT = (0.62, 0.44, 0.80, 0.68)
ARROW_HEAD = ((0.50, 0.64), (0.92, 0.64), (0.71, 0.90))
ARROW_EDGE_WIDTH = 0.045


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and left <= x <= right and top <= y <= bottom


def distance_to_segment(x, y, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def on_path(x, y, path, width):
    return any(distance_to_segment(x, y, path[i], path[i + 1]) <= width / 2 for i in range(len(path) - 1))


def in_triangle(x, y, tri):
    (x1, y1), (x2, y2), (x3, y3) = tri
    d1 = (x - x2) * (y1 - y2) - (x1 - x2) * (y - y2)
    d2 = (x - x3) * (y2 - y3) - (x2 - x3) * (y - y3)
    d3 = (x - x1) * (y3 - y1) - (x3 - x1) * (y - y1)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def in_arrow(x, y, grow):
    left, top, right, bottom = ARROW_SHAFT
    if left - grow <= x <= right + grow and top - grow <= y <= bottom:
        return True
    if in_triangle(x, y, ARROW_HEAD):
        return True
    head = ARROW_HEAD + (ARROW_HEAD[0],)
    return grow > 0 and any(distance_to_segment(x, y, head[i], head[i + 1]) <= grow for i in range(3))


def mix(c1, c2, t):
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def layers(x, y):
    """The shapes at point (x, y) of the unit square, bottom first, as (colour, covered)."""
    yield BORDER, rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.2)
    yield mix(TILE_TOP, TILE_BOTTOM, y), rounded_rect(x, y, 0.07, 0.07, 0.93, 0.93, 0.16)
    yield GAUGE, on_path(x, y, GAUGE_PATH, GAUGE_WIDTH)
    yield ARROW_EDGE, in_arrow(x, y, ARROW_EDGE_WIDTH)
    yield ARROW, in_arrow(x, y, 0.0)


def draw(size):
    """Rows of (r, g, b, a) pixels, top row first, straight (not premultiplied) alpha."""
    samples = max(4, 96 // size)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            coverage = {}
            colours = {}
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    for index, (colour, covered) in enumerate(layers(x, y)):
                        if covered:
                            coverage[index] = coverage.get(index, 0) + 1
                            colours[index] = colour
            r = g = b = a = 0.0
            for index in sorted(coverage):
                c = coverage[index] / (samples * samples)
                out_a = c + a * (1 - c)
                r, g, b = ((col * c + old * a * (1 - c)) / out_a for col, old in zip(colours[index], (r, g, b)))
                a = out_a
            row.append(tuple(int(round(v)) for v in (r, g, b)) + (int(round(a * 255)),))
        rows.append(row)
    return rows


def palette_for(rows):
    """Index 0 is the masked black; the rest are the most frequent colours at 5 bits a channel."""
    counts = {}
    for row in rows:
        for r, g, b, a in row:
            if a >= 128:
                key = (r >> 3, g >> 3, b >> 3)
                counts[key] = counts.get(key, 0) + 1
    ranked = sorted(counts, key=lambda k: (-counts[k], k))[:255]
    return [(0, 0, 0)] + [tuple(v << 3 | v >> 2 for v in key) for key in ranked]


def nearest(palette, colour):
    return min(range(1, len(palette)), key=lambda i: (sum((p - c) ** 2 for p, c in zip(palette[i], colour)), i))


def mask_bits(rows):
    """The AND mask, bottom row first, 1 where the pixel is transparent, rows padded to 32 bits."""
    size = len(rows)
    stride = (size + 31) // 32 * 4
    data = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        data += line
    return bytes(data)


def bitmap_header(size, bits, colours):
    # The height counts the colour bitmap and the mask below it.
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def image_32(rows):
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    return bitmap_header(size, 32, 0) + bytes(pixels) + mask_bits(rows)


def image_8(rows):
    size = len(rows)
    palette = palette_for(rows)
    cache = {}
    stride = (size + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            if a >= 128:
                if (r, g, b) not in cache:
                    cache[(r, g, b)] = nearest(palette, (r, g, b))
                line[x] = cache[(r, g, b)]
        pixels += line
    table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    table += bytes(4 * (256 - len(palette)))
    return bitmap_header(size, 8, 256) + table + bytes(pixels) + mask_bits(rows)


def icon_file(pictures):
    images = []
    for bits, maker in ((8, image_8), (32, image_32)):
        for size in SIZES:
            images.append((size, bits, maker(pictures[size])))
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b''
    for size, bits, data in images:
        # A colour count of 0 stands for 256 colours or more.
        directory += struct.pack('<BBBBHHII', size, size, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return header + directory + b''.join(data for _, _, data in images)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'res', 'pelmora.ico')
    pictures = {size: draw(size) for size in SIZES}
    with open(output, 'wb') as f:
        f.write(icon_file(pictures))


if __name__ == '__main__':
    main()
