#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws MAINICON (32 x 32, 16 colours): a page with an XOR sign on it.

Writes MAINICON.ico (for the Windows resource script) and MAINICON.png (the
same picture, for Qt's resource system) beside this script. Standard library
only, so the output is byte-for-byte reproducible:
    python3 ui/resources/make_icon.py
"""
import struct
import zlib
from pathlib import Path

SIZE = 32
# The 16-colour VGA palette as Windows orders it, as (R, G, B).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, SILVER, GRAY, BLUE, WHITE = 0, 4, 7, 8, 12, 15
CLEAR = None  # transparent pixel


def draw():
    px = [[CLEAR] * SIZE for _ in range(SIZE)]
    left, right, top, bottom, fold = 5, 24, 1, 29, 7
    # Page with a folded top-right corner.
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if x - (right - fold) > y - top:
                continue  # cut-off corner
            edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
            px[y][x] = BLACK if edge else WHITE
    for i in range(1, fold):
        for x in range(right - fold, right - fold + i):
            px[top + i][x + 1] = SILVER if x + 1 < right - fold + i else BLACK
        px[top + i][right - fold] = BLACK
    for x in range(right - fold, right + 1):
        px[top + fold][x] = BLACK
    # Lines of "text" standing for the data.
    for y in range(5, 18, 3):
        end = right - 3 if y > top + fold else right - fold - 2
        for x in range(left + 3, end):
            px[y][x] = GRAY if (x + y) % 5 else SILVER
    # The XOR sign: a blue disc with a white cross, outlined in navy.
    cx, cy, r = 20.0, 22.0, 8.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r:
                px[y][x] = NAVY if d > r - 1.2 else BLUE
    for t in range(-5, 6):
        for w in (-1, 0):
            px[int(cy) + w][int(cx) + t] = WHITE
            px[int(cy) + t][int(cx) + w] = WHITE
    return px


def ico(px):
    xor_rows, and_rows = [], []
    for row in reversed(px):  # bottom-up
        nibbles = [0 if p is CLEAR else p for p in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for p in row:
            bits = (bits << 1) | (p is CLEAR)
        and_rows.append(bits.to_bytes(SIZE // 8, "big"))
    image = b"".join(xor_rows) + b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(image), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    body = header + palette + image
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(body), 22)
    return directory + body


def png(px):
    raw = b"".join(
        b"\x00" + b"".join(bytes((0, 0, 0, 0)) if p is CLEAR else bytes(PALETTE[p] + (255,)) for p in row)
        for row in px
    )

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    here = Path(__file__).resolve().parent
    px = draw()
    (here / "MAINICON.ico").write_bytes(ico(px))
    (here / "MAINICON.png").write_bytes(png(px))


if __name__ == "__main__":
    main()
