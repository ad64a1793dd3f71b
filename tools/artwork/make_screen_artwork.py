#!/usr/bin/env python3
"""Writes the base screens' bar artwork into resources/ as plain PNGs.

back.png              a white left chevron on a dark translucent rounded button, 44 x 30
home.png              a white house on a dark translucent rounded button, 44 x 30
arrow_down_small.png  a small white down-pointing triangle, 10 x 6, under drop-down titles
"""
import math

from make_placeholders import segment_distance, write_png

WHITE = (255, 255, 255, 255)
BUTTON = (0, 0, 0, 70)
CLEAR = (0, 0, 0, 0)


def rounded_button(glyph, w=44, h=30, r=6):
    def pixel(x, y):
        dx = max(r - x - 0.5, 0, x + 0.5 - (w - r))
        dy = max(r - y - 0.5, 0, y + 0.5 - (h - r))
        if math.hypot(dx, dy) > r:
            return CLEAR
        return WHITE if glyph(x + 0.5, y + 0.5) else BUTTON
    return pixel


def chevron(px, py):
    # Two strokes meeting at (16, 15), 3 points thick.
    return min(segment_distance(px, py, 25, 7, 16, 15), segment_distance(px, py, 16, 15, 25, 23)) <= 1.5


def house(px, py):
    roof = min(segment_distance(px, py, 13, 15, 22, 7), segment_distance(px, py, 22, 7, 31, 15)) <= 1.5
    walls = 15 <= px <= 29 and 14 <= py <= 24
    door = 20 <= px <= 24 and 18 <= py <= 24
    return roof or (walls and not door)


def down_arrow(x, y):
    px, py = x + 0.5, y + 0.5
    return WHITE if abs(px - 5) <= (6 - py) * 5 / 6 else CLEAR


def main():
    write_png("back.png", 44, 30, rounded_button(chevron))
    write_png("home.png", 44, 30, rounded_button(house))
    write_png("arrow_down_small.png", 10, 6, down_arrow)


if __name__ == "__main__":
    main()
