#!/usr/bin/env python3
"""Writes the Facebook dialog's close button into resources/FacebookDialog.bundle/images/.

close.png  a dark grey disc with a white cross, 29 x 29 (the button's size)

A plain shape of our own.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_placeholders import ROOT, segment_distance, write_png  # noqa: E402

SIZE = 29
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)
DISC = (80, 80, 80, 235)


def close(x, y):
    px, py = x + 0.5, y + 0.5
    if math.hypot(px - 14.5, py - 14.5) > 13:
        return CLEAR
    arm = min(segment_distance(px, py, 9.5, 9.5, 19.5, 19.5), segment_distance(px, py, 19.5, 9.5, 9.5, 19.5))
    return WHITE if arm <= 1.6 else DISC


def main():
    os.makedirs(os.path.join(ROOT, "FacebookDialog.bundle", "images"), exist_ok=True)
    write_png(os.path.join("FacebookDialog.bundle", "images", "close.png"), SIZE, SIZE, close)


if __name__ == "__main__":
    main()
