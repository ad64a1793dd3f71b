#!/usr/bin/env python3
"""Writes the live module's artwork into resources/ as plain PNGs.

live_play_btn.png  the on-air row's button: a red rounded tag with a white play mark and a
                   white dot beside it, 44 x 28
and the fixture backend's channel logo into tools/fixture-backend/fixtures/:
live_icon.png      a blue screen with a white television outline, 80 x 60
"""
import math
import os

import make_placeholders
from make_placeholders import write_png

FIXTURES = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "fixture-backend", "fixtures"))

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


def channel_logo(x, y, w=80, h=60):
    cx, cy = x + 0.5, y + 0.5
    if 16 <= cx <= 64 and 14 <= cy <= 42 and not (20 <= cx <= 60 and 18 <= cy <= 38):
        return WHITE
    if 34 <= cx <= 46 and 42 <= cy <= 48:
        return WHITE
    t = y / (h - 1)
    return (int(30 + 20 * t), int(110 + 30 * t), int(200 - 30 * t), 255)


def main():
    write_png("live_play_btn.png", 44, 28, live_button)
    resources = make_placeholders.ROOT
    make_placeholders.ROOT = FIXTURES
    write_png("live_icon.png", 80, 60, channel_logo)
    make_placeholders.ROOT = resources


if __name__ == "__main__":
    main()
