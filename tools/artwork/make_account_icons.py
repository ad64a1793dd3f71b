#!/usr/bin/env python3
"""Writes the settings table's outside-account pictures into resources/ as 32 x 32 PNGs.

3232.png         a red disc with a white speech bubble (the first microblog)
weiboicon32.png  a blue disc with a white speech bubble (the second microblog)
Ball32.png       a green disc with three white dots (the social network)

Plain shapes of our own, to be replaced by the accounts' artwork.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_placeholders import write_png  # noqa: E402

SIZE = 32
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def icon(fill, mark):
    def pixel(x, y):
        px, py = x + 0.5, y + 0.5
        if math.hypot(px - 16, py - 16) > 15:
            return CLEAR
        return WHITE if mark(px, py) else fill
    return pixel


def bubble(px, py):
    body = ((px - 16) / 9) ** 2 + ((py - 14) / 6.5) ** 2 <= 1
    tail = 10 <= px <= 14 and 18 <= py <= 24 and px - 10 <= (24 - py) * 0.7
    return body or tail


def dots(px, py):
    return any(math.hypot(px - cx, py - 16) <= 2.6 for cx in (9, 16, 23))


def main():
    write_png("3232.png", SIZE, SIZE, icon((214, 48, 49, 255), bubble))
    write_png("weiboicon32.png", SIZE, SIZE, icon((38, 120, 200, 255), bubble))
    write_png("Ball32.png", SIZE, SIZE, icon((46, 160, 90, 255), dots))


if __name__ == "__main__":
    main()
