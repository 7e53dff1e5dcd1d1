#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the application icon: a note page with a magnifying glass on a blue
tile. Standard library only; writes a 512 x 512 RGBA PNG, and without an
output path the window sizes beside it (app-icon-128.png down to -16).

    scripts/make-app-icon.py [output.png]

The committed resources/icons/app-icon*.png are this script's output; run it
again after changing the drawing.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 512
# The sizes window managers show, drawn from the same shapes: the program reads them as they
# are instead of making the large one smaller at every start.
WINDOW_SIZES = (128, 64, 48, 32, 24, 16)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


# Signed distances in pixels: negative inside, positive outside.
def rounded_box(px, py, cx, cy, half_w, half_h, radius):
    qx = abs(px - cx) - half_w + radius
    qy = abs(py - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def circle(px, py, cx, cy, radius):
    return math.hypot(px - cx, py - cy) - radius


def ring(px, py, cx, cy, radius, width):
    return abs(math.hypot(px - cx, py - cy) - radius) - width / 2.0


def capsule(px, py, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) - width / 2.0


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre lies `distance` from the edge."""
    return min(max(0.5 - distance, 0.0), 1.0)


TILE_TOP = hex_colour("#42A5F5")
TILE_BOTTOM = hex_colour("#1565C0")
PAGE = hex_colour("#FFFFFF")
PAGE_SHADOW = hex_colour("#0D47A1")
TITLE_LINE = hex_colour("#1565C0")
TEXT_LINE = hex_colour("#B0BEC5")
GLASS = hex_colour("#0D47A1")
LENS = hex_colour("#E3F2FD")

PAGE_BOX = (236, 236, 124, 156, 26)
LENS_CENTRE = (332, 336)
LENS_RADIUS = 72


def layers(px, py):
    """The shapes under one pixel, bottom first: (colour, coverage) pairs."""
    tile = coverage(rounded_box(px, py, 256, 256, 232, 232, 104))
    if tile <= 0.0:
        return []
    t = min(max((py - 24) / 464.0, 0.0), 1.0)
    gradient = tuple(a + (b - a) * t for a, b in zip(TILE_TOP, TILE_BOTTOM))
    out = [(gradient, tile)]

    cx, cy, hw, hh, r = PAGE_BOX
    out.append((PAGE_SHADOW, 0.35 * coverage(rounded_box(px, py, cx + 6, cy + 10, hw, hh, r) / 3.0)))
    out.append((PAGE, coverage(rounded_box(px, py, cx, cy, hw, hh, r))))

    out.append((TITLE_LINE, coverage(capsule(px, py, 150, 140, 286, 140, 26))))
    for y, end in ((196, 318), (240, 300), (284, 318), (328, 262)):
        out.append((TEXT_LINE, coverage(capsule(px, py, 150, y, end, y, 16))))

    lx, ly = LENS_CENTRE
    out.append((LENS, coverage(circle(px, py, lx, ly, LENS_RADIUS))))
    out.append((GLASS, coverage(ring(px, py, lx, ly, LENS_RADIUS, 26))))
    reach = (LENS_RADIUS + 10) / math.sqrt(2.0)
    out.append((GLASS, coverage(capsule(px, py, lx + reach, ly + reach, 436, 440, 40))))
    return out


def premultiplied(px, py):
    """The colour at one point of the 512-pixel drawing, premultiplied by its alpha."""
    red = green = blue = alpha = 0.0
    for colour, cover in layers(px, py):
        if cover <= 0.0:
            continue
        keep = 1.0 - cover
        red = colour[0] * cover + red * keep
        green = colour[1] * cover + green * keep
        blue = colour[2] * cover + blue * keep
        alpha = cover + alpha * keep
    return red, green, blue, alpha


def pixel_bytes(red, green, blue, alpha):
    if alpha <= 0.0:
        return b"\x00\x00\x00\x00"
    return bytes(
        (
            round(red / alpha * 255),
            round(green / alpha * 255),
            round(blue / alpha * 255),
            round(alpha * 255),
        )
    )


def pixel(x, y, size):
    """One pixel of the icon at `size`: the drawing's average over the pixel's area."""
    if size == SIZE:
        return pixel_bytes(*premultiplied(x + 0.5, y + 0.5))
    scale = SIZE / size
    grid = 8
    total = [0.0, 0.0, 0.0, 0.0]
    for j in range(grid):
        for i in range(grid):
            sample = premultiplied((x + (i + 0.5) / grid) * scale, (y + (j + 0.5) / grid) * scale)
            for k in range(4):
                total[k] += sample[k]
    return pixel_bytes(*(value / (grid * grid) for value in total))


def png_chunk(kind, data):
    chunk = kind + data
    return struct.pack(">I", len(data)) + chunk + struct.pack(">I", zlib.crc32(chunk) & 0xFFFFFFFF)


def write_png(path, size):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        for x in range(size):
            rows += pixel(x, y, size)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    data = (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(bytes(rows), 9))
        + png_chunk(b"IEND", b"")
    )
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) > 1:
        write_png(sys.argv[1], SIZE)
        print(sys.argv[1])
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    icons = os.path.join(root, "resources", "icons")
    path = os.path.join(icons, "app-icon.png")
    write_png(path, SIZE)
    print(path)
    for size in WINDOW_SIZES:
        path = os.path.join(icons, "app-icon-%d.png" % size)
        write_png(path, size)
        print(path)


if __name__ == "__main__":
    main()
