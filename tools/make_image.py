#!/usr/bin/env python3
"""make_image.py: writes the carried firmware 3.01 image text to standard output.

With --sha256 it writes instead the SHA-256 of the decoded image, the digest that the build records
beside the text (res/firmware-3.01.sha256) and that the updater checks before it touches a port.

The image is a run of length-prefixed frames: a 2-byte length N, most significant byte first,
then N payload bytes. 157 frames of 274 bytes and 149 of 18 are interleaved, and a last frame of
210 bytes ends the image: 307 frames, 46,524 bytes, 93,048 upper-case hexadecimal characters.
The payload is filler of our own, drawn from a fixed linear congruential sequence, so the text
comes out the same on every run.
"""
import hashlib
import sys

LONG, SHORT, LAST = 274, 18, 210
LONG_COUNT, SHORT_COUNT = 157, 149


def frame_lengths():
    longs, shorts = LONG_COUNT, SHORT_COUNT
    while longs or shorts:
        # Keep the two kinds spread evenly through the image.
        if shorts == 0 or (longs and longs * SHORT_COUNT >= shorts * LONG_COUNT):
            longs -= 1
            yield LONG
        else:
            shorts -= 1
            yield SHORT
    yield LAST


def filler():
    state = 0x5A17
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield (state >> 16) & 0xFF


def image_bytes():
    image = bytearray()
    payload = filler()
    for n in frame_lengths():
        image += bytes((n >> 8, n & 0xFF))
        image += bytes(next(payload) for _ in range(n))
    return bytes(image)


def main():
    image = image_bytes()
    if sys.argv[1:] == ["--sha256"]:
        sys.stdout.write(hashlib.sha256(image).hexdigest() + "\n")
    elif sys.argv[1:]:
        sys.exit("usage: make_image.py [--sha256]")
    else:
        sys.stdout.write(image.hex().upper())


if __name__ == "__main__":
    main()
