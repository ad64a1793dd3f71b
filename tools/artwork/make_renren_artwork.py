#!/usr/bin/env python3
"""Writes the social network's publish-photo dialog artwork into resources/ as PNGs.

renren-logo-top-bar.png  the logo bar's mark: three white figures side by side on clear, 60 x 25
bottom-bar.png           the button bar: a light blue-grey gradient under a darker top line,
                         3 x 50 (stretched with caps of 1)
head-frame.png           the avatar's frame: a white rounded rim with a grey outline, clear inside,
                         50 x 50
input-frame.png          the caption's field: a white rounded box with a grey-blue rim, 260 x 120
photo-frame.png          the photo's mat: a white box with a soft grey rim, 260 x 130
small-button-normal.png  a bar button: a blue rounded gradient with a darker rim, 60 x 30

Plain shapes of our own.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_detail_artwork import CLEAR, rounded_distance  # noqa: E402
from make_placeholders import write_png  # noqa: E402

WHITE = (255, 255, 255, 255)


def figure(px, py, cx, scale):
    """A person: a round head over rounded shoulders, standing on the bar's lower edge."""
    head = math.hypot(px - cx, py - (8 * scale + 3)) <= 4 * scale
    shoulders = ((px - cx) / (7 * scale)) ** 2 + ((py - 23) / (9 * scale)) ** 2 <= 1 and py <= 22
    return head or shoulders


def logo(x, y):
    px, py = x + 0.5, y + 0.5
    # The middle figure stands a little taller than its two companions.
    if figure(px, py, 30, 1.0):
        return WHITE
    if figure(px, py, 16, 0.85) or figure(px, py, 44, 0.85):
        return (255, 255, 255, 200)
    return CLEAR


def bottom_bar(_x, y):
    if y == 0:
        return (168, 182, 204, 255)
    t = (y - 1) / 48
    return (236 - 18 * t, 242 - 16 * t, 250 - 12 * t, 255)


def head_frame(x, y):
    d = rounded_distance(x, y, 50, 50, 6)
    if d > 0:
        return CLEAR
    if d > -1:
        return (150, 156, 168, 255)
    if d > -3:
        return WHITE
    if d > -4:
        return (200, 205, 214, 160)
    return CLEAR


def input_frame(x, y):
    d = rounded_distance(x, y, 260, 120, 5)
    if d > 0:
        return CLEAR
    if d > -1:
        return (138, 160, 196, 255)
    if d > -2 and y < 60:
        return (222, 228, 238, 255)  # an inner shade along the upper edges
    return WHITE


def photo_frame(x, y):
    d = rounded_distance(x, y, 260, 130, 3)
    if d > 0:
        return CLEAR
    if d > -1:
        return (176, 180, 188, 255)
    if d > -2:
        return (228, 230, 234, 255)
    return (252, 252, 252, 255)


def small_button(x, y):
    d = rounded_distance(x, y, 60, 30, 5)
    if d > 0:
        return CLEAR
    if d > -1:
        return (16, 64, 128, 255)
    t = y / 29
    if y <= 14:
        return (70 - 20 * t, 140 - 30 * t, 214 - 20 * t, 255)
    return (28 - 10 * t, 104 - 20 * t, 184 - 20 * t, 255)


def main():
    write_png("renren-logo-top-bar.png", 60, 25, logo)
    write_png("bottom-bar.png", 3, 50, bottom_bar)
    write_png("head-frame.png", 50, 50, head_frame)
    write_png("input-frame.png", 260, 120, input_frame)
    write_png("photo-frame.png", 260, 130, photo_frame)
    write_png("small-button-normal.png", 60, 30, small_button)


if __name__ == "__main__":
    main()
