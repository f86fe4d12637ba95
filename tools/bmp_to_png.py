#!/usr/bin/env python3
"""bmp_to_png.py: converts an uncompressed 24-bit BMP (as ui-driver's screenshot writes it) to PNG.

Usage: tools/bmp_to_png.py INPUT.bmp OUTPUT.png
"""

import struct
import sys
import zlib


def read_bmp(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:2] != b'BM':
        raise ValueError(path + ': not a BMP file')
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height, _, bits, compression = struct.unpack_from('<iiHHI', data, 18)
    if bits != 24 or compression != 0:
        raise ValueError(path + ': only uncompressed 24-bit BMP files are read')
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    # Rows stand bottom first unless the height is negative.
    order = range(abs(height) - 1, -1, -1) if height > 0 else range(abs(height))
    for y in order:
        row = data[offset + y * stride: offset + y * stride + width * 3]
        rgb = bytearray(len(row))
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(bytes(rgb))
    return width, abs(height), rows


def png_chunk(kind, payload):
    return struct.pack('>I', len(payload)) + kind + payload + struct.pack('>I', zlib.crc32(kind + payload))


def write_png(path, width, height, rows):
    raw = b''.join(b'\0' + row for row in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(png_chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)))
        f.write(png_chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(png_chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: bmp_to_png.py INPUT.bmp OUTPUT.png')
    write_png(sys.argv[2], *read_bmp(sys.argv[1]))


if __name__ == '__main__':
    main()
