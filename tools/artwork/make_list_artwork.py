#!/usr/bin/env python3
"""Writes the list, browser and photo view artwork into resources/ as plain PNGs.

img_dropupdate.png  a grey arrow pointing down, 30 x 55, turned by the pull-down header
backward.png        a white left triangle on a dark translucent rounded button, 30 x 30
forward.png         its right-pointing pair
thumbnail.png       a grey picture placeholder (a mountain under a sun), 120 x 90
download.png        a white arrow into a tray, 24 x 24, on the photo view's bar
"""
import math

from make_placeholders import segment_distance, write_png
from make_screen_artwork import rounded_button

WHITE = (255, 255, 255, 255)
GREY = (110, 110, 110, 255)
CLEAR = (0, 0, 0, 0)


def drop_arrow(x, y):
    px, py = x + 0.5, y + 0.5
    shaft = abs(px - 15) <= 2.5 and 4 <= py <= 40
    head = py >= 36 and py <= 52 and abs(px - 15) <= (52 - py) * 11 / 16
    return GREY if shaft or head else CLEAR


def triangle(pointing_left):
    def glyph(px, py):
        dx = (21 - px) if pointing_left else (px - 9)
        return 0 <= dx <= 12 and abs(py - 15) <= (12 - dx) * 8 / 12
    return glyph


def thumbnail(x, y):
    px, py = x + 0.5, y + 0.5
    if math.hypot(px - 88, py - 26) <= 10:
        return (235, 235, 235, 255)
    if py >= 78 - 0.9 * (40 - abs(px - 48)) and py <= 78 and abs(px - 48) <= 40:
        return (150, 150, 150, 255)
    return (200, 200, 200, 255)


def download(x, y):
    px, py = x + 0.5, y + 0.5
    shaft = segment_distance(px, py, 12, 3, 12, 14) <= 1.5
    head = min(segment_distance(px, py, 7, 10, 12, 15), segment_distance(px, py, 12, 15, 17, 10)) <= 1.5
    tray = (abs(py - 20) <= 1.5 and 3 <= px <= 21) or (abs(px - 4) <= 1.5 and 15 <= py <= 21) or (
        abs(px - 20) <= 1.5 and 15 <= py <= 21)
    return WHITE if shaft or head or tray else CLEAR


def main():
    write_png("img_dropupdate.png", 30, 55, drop_arrow)
    write_png("backward.png", 30, 30, rounded_button(triangle(True), 30, 30))
    write_png("forward.png", 30, 30, rounded_button(triangle(False), 30, 30))
    write_png("thumbnail.png", 120, 90, thumbnail)
    write_png("download.png", 24, 24, download)


if __name__ == "__main__":
    main()
