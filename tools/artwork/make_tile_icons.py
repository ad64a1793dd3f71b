#!/usr/bin/env python3
"""Writes the home grid's module icons into resources/ as plain 60 x 60 white PNGs.

news.png     a folded page with lines of text
live.png     a screen on a stand with two antennae
vod.png      a play sign in a ring
report.png   a camera
weather.png  a sun behind a cloud
weibo.png    a speech bubble

resources/app.plist names the module ids these belong to.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_placeholders import box, disc, layered, segment_distance, write_png  # noqa: E402

SIZE = 60
WHITE = (255, 255, 255, 255)
SOFT = (255, 255, 255, 150)


def frame(x0, y0, x1, y1, w):
    return lambda px, py: box(x0, y0, x1, y1)(px, py) and not box(x0 + w, y0 + w, x1 - w, y1 - w)(px, py)


def ring(cx, cy, r, w):
    return lambda px, py: r - w <= math.hypot(px - cx, py - cy) <= r


def line(x0, y0, x1, y1, w):
    return lambda px, py: segment_distance(px, py, x0, y0, x1, y1) <= w / 2


def play(px, py):
    # A triangle pointing right, centred in the ring.
    return 24 <= px <= 40 and abs(py - 30) <= (40 - px) * 0.6


def bubble(px, py):
    body = ((px - 30) / 24) ** 2 + ((py - 27) / 17) ** 2 <= 1
    tail = 14 <= px <= 24 and 38 <= py <= 50 and px - 14 <= (50 - py) * 0.9
    return body or tail


def cloud(px, py):
    discs = ((22, 40, 9), (33, 34, 12), (44, 41, 8))
    return any(math.hypot(px - x, py - y) <= r for x, y, r in discs) or (14 <= px <= 50 and 40 <= py <= 49)


def sun(px, py):
    d = math.hypot(px - 24, py - 22)
    angle = math.atan2(py - 22, px - 24)
    return d <= 9 or (abs(math.sin(4 * angle)) < 0.2 and 12 <= d <= 17)


def main():
    text_lines = [box(18, y, 42, y + 3) for y in (20, 28, 36, 44)]
    write_png("news.png", SIZE, SIZE, layered([(frame(12, 8, 48, 54, 3), WHITE)] + [(t, WHITE) for t in text_lines]))
    write_png("live.png", SIZE, SIZE, layered([
        (frame(8, 18, 52, 48, 3), WHITE), (box(22, 50, 38, 54), WHITE),
        (line(22, 6, 30, 17, 3), WHITE), (line(38, 6, 30, 17, 3), WHITE), (box(14, 24, 46, 42), SOFT)]))
    write_png("vod.png", SIZE, SIZE, layered([(ring(30, 30, 24, 3.5), WHITE), (play, WHITE)]))
    write_png("report.png", SIZE, SIZE, layered([
        (ring(30, 33, 9, 3), WHITE), (disc(30, 33, 4), WHITE), (box(22, 13, 36, 19), WHITE),
        (frame(8, 18, 52, 48, 3), WHITE)]))
    write_png("weather.png", SIZE, SIZE, layered([(cloud, WHITE), (sun, SOFT)]))
    write_png("weibo.png", SIZE, SIZE, layered([(bubble, WHITE)]))


if __name__ == "__main__":
    main()
