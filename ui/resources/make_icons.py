#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Scales MAINICON to the installed sizes, keeping its pixel look.

    make_icons.py OUTDIR

writes OUTDIR/hicolor/NxN/apps/xordecode.png for the desktop's icon theme and
OUTDIR/xordecode.ico (16, 24, 32, 48 and 256 pixels) for the Windows
executables and installer. Nearest-neighbour scaling of the one drawing in
make_icon.py, so every size shows the same pixels, only bigger or smaller.
"""
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import make_icon  # noqa: E402

THEME_SIZES = (16, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 256)


def scale(px, size):
    src = len(px)
    return [[px[y * src // size][x * src // size] for x in range(size)] for y in range(size)]


def png(px):
    size = len(px)
    saved = make_icon.SIZE
    make_icon.SIZE = size
    try:
        return make_icon.png(px)
    finally:
        make_icon.SIZE = saved


def ico(images):
    # PNG-compressed entries: read by Windows since Vista and by icoutils.
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    bodies = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(bodies))
        bodies += data
    return directory + bodies


def main():
    out = Path(sys.argv[1])
    px = make_icon.draw()
    for size in THEME_SIZES:
        target = out / "hicolor" / f"{size}x{size}" / "apps" / "xordecode.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(png(scale(px, size)))
    (out / "xordecode.ico").write_bytes(ico([(s, png(scale(px, s))) for s in ICO_SIZES]))


if __name__ == "__main__":
    main()
