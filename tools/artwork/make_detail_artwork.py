#!/usr/bin/env python3
"""Writes the detail screens' artwork into resources/ as plain PNGs.

MessageEntryBackground.png  the comment bar: a light grey vertical gradient with a darker top
                            line, 27 x 40 (stretched with caps 13 and 22)
MessageEntryInputField.png  the text field's frame: a rounded grey outline with a clear middle,
                            the bar's own colours outside it (the white text view behind must not
                            show past the rounded corners), 27 x 40 (caps 13 and 22, as the bar)
MessageEntrySendButton.png  the "Send" button: a blue rounded gradient, 27 x 27 (cap 13)
fav.png                     a filled yellow star, 24 x 24 (the record is a favourite)
fav_0.png                   a grey star outline, 24 x 24 (it is not)
"""
import math

from make_placeholders import write_png

CLEAR = (0, 0, 0, 0)


def rounded_distance(x, y, w, h, r):
    """How far the pixel's centre lies outside the rounded rectangle (negative inside)."""
    px, py = x + 0.5, y + 0.5
    dx = max(r - px, 0, px - (w - r))
    dy = max(r - py, 0, py - (h - r))
    if dx > 0 and dy > 0:
        return math.hypot(dx, dy) - r
    return max(-min(px, w - px, py, h - py), dx - r if dx > 0 else -r, dy - r if dy > 0 else -r)


def bar_background(x, y, h=40):
    if y == 0:
        return (150, 150, 155, 255)
    t = y / (h - 1)
    v = 235 - 35 * t
    return (v, v, v + 4, 255)


def input_field(x, y, w=27, h=40):
    d = rounded_distance(x, y - 3, w, h - 6, 12) if 3 <= y < h - 3 else 1
    if d > 0:
        return bar_background(x, y, h)
    if d > -1.5:
        return (120, 120, 128, 255)
    return CLEAR


def send_button(x, y, w=27, h=27):
    if rounded_distance(x, y, w, h, 6) > 0:
        return CLEAR
    t = y / (h - 1)
    return (40 + 20 * t, 110 - 30 * t, 210 - 40 * t, 255)


def star_inside(px, py, cx=12, cy=12.5, outer=11, inner=4.6):
    # The star as a polygon of ten points, tested by ray casting.
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = outer if i % 2 == 0 else inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    inside = False
    j = len(pts) - 1
    for i, (xi, yi) in enumerate(pts):
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def fav(x, y):
    return (250, 190, 30, 255) if star_inside(x + 0.5, y + 0.5) else CLEAR


def fav_0(x, y):
    px, py = x + 0.5, y + 0.5
    if not star_inside(px, py):
        return CLEAR
    near_edge = any(not star_inside(px + dx, py + dy) for dx, dy in ((1.3, 0), (-1.3, 0), (0, 1.3), (0, -1.3)))
    return (150, 150, 150, 255) if near_edge else CLEAR


def main():
    write_png("MessageEntryBackground.png", 27, 40, bar_background)
    write_png("MessageEntryInputField.png", 27, 40, input_field)
    write_png("MessageEntrySendButton.png", 27, 27, send_button)
    write_png("fav.png", 24, 24, fav)
    write_png("fav_0.png", 24, 24, fav_0)


if __name__ == "__main__":
    main()
