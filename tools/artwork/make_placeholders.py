#!/usr/bin/env python3
"""Writes the application's placeholder artwork into resources/ as plain PNGs.

play_btn.png      a white play triangle on a dark translucent disc
toolbar_bg.png    a dark vertical gradient, stretched over tool bars
top_bg.png        the navigation bar background, a blue vertical gradient
button-0.png      a grey button background (normal) and button-1.png, its blue highlighted pair
"""
import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "resources"))


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(png)


# ---- shared drawing helpers: a picture as layers of (test, colour), tests over pixel centres ----

CLEAR = (0, 0, 0, 0)


def layered(layers):
    """A pixel function: the colour of the first layer whose test holds at the pixel's centre."""
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        for test, colour in layers:
            if test(px, py):
                return colour
        return CLEAR
    return pixel


def disc(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) <= r


def box(x0, y0, x1, y1):
    return lambda px, py: x0 <= px <= x1 and y0 <= py <= y1


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def play(x, y):
    size = 44
    cx = cy = size / 2
    px, py = x + 0.5, y + 0.5
    inside_disc = math.hypot(px - cx, py - cy) <= size / 2 - 1
    # Triangle: (15, 12), (33, 22), (15, 32).
    in_triangle = px >= 15 and abs(py - 22) <= (33 - px) * 10 / 18
    if in_triangle:
        return (255, 255, 255, 255)
    if inside_disc:
        return (0, 0, 0, 140)
    return (0, 0, 0, 0)


def vertical(top, bottom, height):
    def pixel(_x, y):
        t = y / max(1, height - 1)
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return pixel


def button(fill, border):
    def pixel(x, y):
        w, h, r = 20, 30, 5
        dx = max(r - x - 0.5, 0, x + 0.5 - (w - r))
        dy = max(r - y - 0.5, 0, y + 0.5 - (h - r))
        d = math.hypot(dx, dy)
        if d > r:
            return (0, 0, 0, 0)
        if d > r - 1 or x == 0 or y == 0 or x == w - 1 or y == h - 1:
            return border
        return fill
    return pixel


def main():
    write_png("play_btn.png", 44, 44, play)
    write_png("toolbar_bg.png", 16, 44, vertical((70, 70, 70, 255), (20, 20, 20, 255), 44))
    write_png("top_bg.png", 320, 44, vertical((40, 110, 190, 255), (10, 60, 130, 255), 44))
    write_png("button-0.png", 20, 30, button((225, 225, 225, 255), (150, 150, 150, 255)))
    write_png("button-1.png", 20, 30, button((40, 110, 220, 255), (20, 60, 160, 255)))


if __name__ == "__main__":
    main()
