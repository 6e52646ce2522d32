#!/usr/bin/env python3
"""Draws the 24 frames of the tray icon animation and writes them as PNG files (32 x 32, 8-bit RGBA).

Two cyan waves drift left by half a pixel a frame, one whole wavelength over the cycle, so that the last frame
leads into the first; a magenta recording dot fades in and out at the top right. Frame 0 is also the idle
icon. Only the standard library is used, and the output is byte for byte the same on every run.

Usage: make_frames.py [output folder]   (default: tray/ at the top of the repository)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 32
FRAMES = 24
WAVELENGTH = 12.0
CORNER_RADIUS = 7.0
BACKGROUND = (0x06, 0x0C, 0x1B)
WAVE = (0x1A, 0xC8, 0xFF)
FAINT, HALF, FULL = (0x66, 0x1B, 0x4E), (0xB9, 0x28, 0x7A), (0xF5, 0x32, 0x9A)
DOT_CENTRE, DOT_RADIUS = (24.5, 7.5), 4.0
# Vertical centre, amplitude and phase of each wave line: two parallel waves below the dot.
WAVES = [(16.0, 2.0, 0.0), (23.0, 2.0, 0.0)]
LINE_HALF_WIDTH = 0.9


def dot_colour(frame):
    if 6 <= frame <= 7 or 18 <= frame <= 19:
        return FAINT
    if 8 <= frame <= 9 or 16 <= frame <= 17:
        return HALF
    if 10 <= frame <= 15:
        return FULL
    return None


def coverage(distance):
    """Share of a pixel inside an edge at the given signed distance (positive inside)."""
    return max(0.0, min(1.0, distance + 0.5))


def square_coverage(x, y):
    # Distance to the edge of a square with rounded corners, measured from the pixel centre.
    cx, cy = x + 0.5, y + 0.5
    r = CORNER_RADIUS
    qx = max(r - cx, cx - (SIZE - r), 0.0)
    qy = max(r - cy, cy - (SIZE - r), 0.0)
    if qx > 0 and qy > 0:
        return coverage(r - math.hypot(qx, qy))
    return 1.0


def blend(under, over, alpha):
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def draw(frame):
    shift = frame * 0.5
    dot = dot_colour(frame)
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter type: none
        for x in range(SIZE):
            alpha = square_coverage(x, y)
            colour = BACKGROUND
            cx, cy = x + 0.5, y + 0.5
            for centre, amplitude, phase in WAVES:
                if 4 <= cx <= SIZE - 4:
                    curve = centre + amplitude * math.sin(2 * math.pi * (cx + shift) / WAVELENGTH + phase)
                    colour = blend(colour, WAVE, coverage(LINE_HALF_WIDTH - abs(cy - curve)))
            if dot is not None:
                d = math.hypot(cx - DOT_CENTRE[0], cy - DOT_CENTRE[1])
                colour = blend(colour, dot, coverage(DOT_RADIUS - d))
            row += bytes(int(round(c)) for c in colour) + bytes([int(round(alpha * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(raw):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "tray")
    os.makedirs(out, exist_ok=True)
    for frame in range(FRAMES):
        with open(os.path.join(out, "frame-%02d.png" % frame), "wb") as f:
            f.write(png(draw(frame)))


if __name__ == "__main__":
    main()
