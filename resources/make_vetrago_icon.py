#!/usr/bin/env python3
"""Draws the checker's icon (a white check mark on a rounded blue tile) and writes
it as a multi-size .ico: 16, 24, 32 and 48 pixels as 32-bit bitmaps, 256 pixels as
PNG. Standard library only, so it runs anywhere the build does.

Usage: make_vetrago_icon.py [output.ico]   (default: vetrago.ico beside this file)
"""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
SUPERSAMPLE = 4  # sub-samples per axis for smooth edges

TOP_COLOUR = (0x2B, 0x8C, 0xD6)
BOTTOM_COLOUR = (0x12, 0x4E, 0x8A)
MARK_COLOUR = (0xFF, 0xFF, 0xFF)

# Geometry in unit coordinates (0..1, y downwards).
TILE_INSET = 0.04
TILE_RADIUS = 0.20
MARK_POINTS = ((0.25, 0.53), (0.43, 0.71), (0.76, 0.32))
MARK_HALF_WIDTH = 0.075


def inside_tile(x, y):
    lo, hi = TILE_INSET, 1.0 - TILE_INSET
    if x < lo or x > hi or y < lo or y > hi:
        return False
    # Distance to the nearest corner centre decides inside the rounded corners.
    cx = min(max(x, lo + TILE_RADIUS), hi - TILE_RADIUS)
    cy = min(max(y, lo + TILE_RADIUS), hi - TILE_RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= TILE_RADIUS ** 2


def distance_to_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    qx, qy = ax + t * dx, ay + t * dy
    return ((px - qx) ** 2 + (py - qy) ** 2) ** 0.5


def on_mark(x, y, half_width):
    return any(distance_to_segment(x, y, MARK_POINTS[i], MARK_POINTS[i + 1]) <= half_width
               for i in range(len(MARK_POINTS) - 1))


def render(size):
    """Rows of (r, g, b, a) tuples, top row first, straight (not premultiplied) alpha."""
    rows = []
    n = SUPERSAMPLE
    # Small icons get a bolder mark so it survives at 16 pixels.
    half_width = MARK_HALF_WIDTH * (1.35 if size <= 16 else 1.15 if size <= 24 else 1.0)
    for py in range(size):
        row = []
        for px in range(size):
            tile = mark = 0
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if inside_tile(x, y):
                        tile += 1
                        if on_mark(x, y, half_width):
                            mark += 1
            if tile == 0:
                row.append((0, 0, 0, 0))
                continue
            v = (py + 0.5) / size
            base = tuple(round(t + (b - t) * v) for t, b in zip(TOP_COLOUR, BOTTOM_COLOUR))
            f = mark / tile
            colour = tuple(round(c + (m - c) * f) for c, m in zip(base, MARK_COLOUR))
            row.append(colour + (round(255 * tile / (n * n)),))
        rows.append(row)
    return rows


def bmp_entry(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    # AND mask: set where fully transparent, for systems that ignore alpha.
    mask = bytearray()
    stride = ((size + 31) // 32) * 4
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def png_entry(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for pixel in row:
            raw += bytes(pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def build_ico():
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png_entry(rows) if size >= 256 else bmp_entry(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "vetrago.ico")
    with open(target, "wb") as f:
        f.write(build_ico())


if __name__ == "__main__":
    main()
