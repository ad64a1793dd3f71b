#!/usr/bin/env python3
"""Writes the microblog compose screen's and compose panel's artwork into resources/ as PNGs.

icon_message_number_bg.png  the counter's backing: a light grey rounded pill, 44 x 24
bg.png                      the floating panel: a white rounded card with a grey rim, 40 x 40
                            (stretched with caps of 20)
btn.png                     a panel button: a dark blue rounded gradient, 20 x 30 (caps of 10)
delete.png                  clear the text: a grey circle with a white cross, 24 x 24
"""
import math

from make_detail_artwork import CLEAR, rounded_distance
from make_placeholders import write_png


def number_bg(x, y):
    return (225, 225, 228, 255) if rounded_distance(x, y, 44, 24, 12) <= 0 else CLEAR


def panel_bg(x, y):
    d = rounded_distance(x, y, 40, 40, 10)
    if d > 0:
        return CLEAR
    if d > -2:
        return (160, 160, 168, 255)
    return (250, 250, 250, 255)


def button(x, y):
    if rounded_distance(x, y, 20, 30, 6) > 0:
        return CLEAR
    t = y / 29
    return (60 - 20 * t, 110 - 30 * t, 190 - 40 * t, 255)


def delete(x, y):
    px, py = x + 0.5 - 12, y + 0.5 - 12
    if math.hypot(px, py) > 11:
        return CLEAR
    on_cross = abs(abs(px) - abs(py)) < 1.6 and max(abs(px), abs(py)) < 6
    return (255, 255, 255, 255) if on_cross else (140, 140, 145, 255)


def main():
    write_png("icon_message_number_bg.png", 44, 24, number_bg)
    write_png("bg.png", 40, 40, panel_bg)
    write_png("btn.png", 20, 30, button)
    write_png("delete.png", 24, 24, delete)


if __name__ == "__main__":
    main()
