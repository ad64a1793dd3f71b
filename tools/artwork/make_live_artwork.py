#!/usr/bin/env python3
"""Writes the live module's artwork into resources/ as plain PNGs.

live_play_btn.png  the on-air row's button: a red rounded tag with a white play mark and a
                   white dot beside it, 44 x 28
"""
import math

from make_placeholders import write_png

WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)
RED = (210, 40, 40, 255)


def live_button(x, y, w=44, h=28, r=7):
    dx = max(r - x - 0.5, 0, x + 0.5 - (w - r))
    dy = max(r - y - 0.5, 0, y + 0.5 - (h - r))
    if math.hypot(dx, dy) > r:
        return CLEAR
    px, py = x + 0.5, y + 0.5
    # A play mark pointing right, centred at (26, 14), and a dot at (12, 14).
    if 19 <= px <= 33 and abs(py - 14) <= 8 * (1 - (px - 19) / 14):
        return WHITE
    if math.hypot(px - 11, py - 14) <= 3.5:
        return WHITE
    return RED


def main():
    write_png("live_play_btn.png", 44, 28, live_button)


if __name__ == "__main__":
    main()
