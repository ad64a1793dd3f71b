#!/usr/bin/env python3
"""Writes the video player's artwork into resources/ as plain PNGs.

MovieLoading.png        the still behind the loading note: a dark blue-grey fade with a faint
                        play mark above the middle, 320 x 480
player_back_btn_bg.png  the back button's background: a dark translucent rounded button with
                        a white left chevron at its left end, 64 x 30
"""
import math

from make_placeholders import segment_distance, write_png

WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


def loading_still(x, y, w=320, h=480):
    t = y / (h - 1)
    base = (28 + 20 * (1 - t), 32 + 22 * (1 - t), 44 + 26 * (1 - t), 255)
    # A faint triangle pointing right, centred at (160, 200).
    px, py = x + 0.5 - 148, y + 0.5 - 200
    if 0 <= px <= 30 and abs(py) <= 18 * (1 - px / 30):
        return (90, 96, 112, 255)
    return base


def back_button(x, y, w=64, h=30, r=6):
    dx = max(r - x - 0.5, 0, x + 0.5 - (w - r))
    dy = max(r - y - 0.5, 0, y + 0.5 - (h - r))
    if math.hypot(dx, dy) > r:
        return CLEAR
    px, py = x + 0.5, y + 0.5
    if min(segment_distance(px, py, 13, 9, 7, 15), segment_distance(px, py, 7, 15, 13, 21)) <= 1.3:
        return WHITE
    return (0, 0, 0, 110)


def main():
    write_png("MovieLoading.png", 320, 480, loading_still)
    write_png("player_back_btn_bg.png", 64, 30, back_button)


if __name__ == "__main__":
    main()
