#!/usr/bin/env python3
"""Writes the report screens' artwork into resources/ as plain PNGs.

arrow_down@2x.png   a dark chevron pointing down, 24 x 16 pixels (12 x 8 points at scale 2),
                    tinted light grey by the compose screen's category button
small_play_btn.png  a white play triangle on a dark translucent disc, 16 x 16, the callout's
                    play mark
"""
import math

from make_placeholders import segment_distance, write_png

CLEAR = (0, 0, 0, 0)


def arrow_down(x, y):
    px, py = x + 0.5, y + 0.5
    d = min(segment_distance(px, py, 3, 4, 12, 12), segment_distance(px, py, 12, 12, 21, 4))
    if d <= 2.0:
        return (60, 60, 60, 255)
    return CLEAR


def small_play(x, y):
    px, py = x + 0.5, y + 0.5
    r = math.hypot(px - 8, py - 8)
    if r > 7.5:
        return CLEAR
    dx = px - 5.5
    if 0 <= dx <= 6.5 and abs(py - 8) <= (6.5 - dx) * 4 / 6.5:
        return (255, 255, 255, 255)
    return (0, 0, 0, 150)


def main():
    write_png("arrow_down@2x.png", 24, 16, arrow_down)
    write_png("small_play_btn.png", 16, 16, small_play)


if __name__ == "__main__":
    main()
