#!/usr/bin/env python3
"""Writes the weather module's icons into resources/ as plain 48 x 48 PNGs.

weather_sunny.png      a yellow sun with rays
weather_cloudy.png     a sun half behind a white cloud, edged in grey
weather_overcast.png   a grey cloud
weather_rain.png       a grey cloud with blue drops
weather_thunder.png    a dark cloud with a yellow bolt
weather_snow.png       a pale cloud with white flakes, edged in grey
weather_fog.png        grey horizontal bands

resources/weather_icon.plist maps the reply's icon keys to these names. White shapes carry a grey
edge: the city tiles show the icons on white, the forecast on dark blue.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_placeholders import layered, write_png  # noqa: E402

SIZE = 48
SUN = (250, 190, 30, 255)
WHITE = (250, 250, 250, 255)
GREY = (150, 155, 165, 255)
DARK = (90, 95, 110, 255)
BLUE = (40, 130, 230, 255)
EDGE = (120, 130, 145, 255)


def edge_of(shape, width=1.5):
    """The ring just outside a shape, `width` pixels wide."""
    around = [(width * math.cos(a * math.pi / 8), width * math.sin(a * math.pi / 8)) for a in range(16)]
    return lambda px, py: not shape(px, py) and any(shape(px + dx, py + dy) for dx, dy in around)


def sun_at(px, py, cx, cy, r):
    d = math.hypot(px - cx, py - cy)
    if d <= r:
        return True
    angle = math.atan2(py - cy, px - cx)
    on_ray = abs(math.sin(4 * angle)) < 0.18
    return on_ray and r + 3 <= d <= r + 8


def cloud_at(px, py, top):
    # Three overlapping discs over a flat base.
    discs = ((16, top + 12, 8), (26, top + 8, 11), (35, top + 13, 7))
    if any(math.hypot(px - x, py - y) <= r for x, y, r in discs):
        return True
    return 9 <= px <= 41 and top + 12 <= py <= top + 20


def drops(px, py):
    return any(abs(px - x) <= 1.2 and 34 <= py - (x % 3) <= 42 for x in (15, 24, 33))


def flakes(px, py):
    return any(math.hypot(px - x, py - y) <= 2.2 for x, y in ((15, 38), (24, 42), (33, 38)))


def bolt(px, py):
    # A zig-zag from (26, 30) down to (20, 46).
    return (30 <= py <= 38 and abs(px - (27 - (py - 30) * 0.5)) <= 2.2) or (
        38 <= py <= 46 and abs(px - (27 - (py - 38) * 0.8)) <= 2.2)


def fog(px, py):
    return any(abs(py - y) <= 2 and 8 <= px <= 40 for y in (14, 22, 30, 38))


def main():
    write_png("weather_sunny.png", SIZE, SIZE, layered([(lambda px, py: sun_at(px, py, 24, 24, 10), SUN)]))
    white_cloud = lambda px, py: cloud_at(px, py, 18)  # noqa: E731
    write_png("weather_cloudy.png", SIZE, SIZE, layered([
        (white_cloud, WHITE), (edge_of(white_cloud), EDGE), (lambda px, py: sun_at(px, py, 30, 16, 8), SUN)]))
    write_png("weather_overcast.png", SIZE, SIZE, layered([(lambda px, py: cloud_at(px, py, 12), GREY)]))
    write_png("weather_rain.png", SIZE, SIZE, layered([(lambda px, py: cloud_at(px, py, 8), GREY), (drops, BLUE)]))
    write_png("weather_thunder.png", SIZE, SIZE, layered([(lambda px, py: cloud_at(px, py, 6), DARK), (bolt, SUN)]))
    write_png("weather_snow.png", SIZE, SIZE, layered([
        (lambda px, py: cloud_at(px, py, 8), GREY), (flakes, WHITE), (edge_of(flakes), EDGE)]))
    write_png("weather_fog.png", SIZE, SIZE, layered([(fog, GREY)]))


if __name__ == "__main__":
    main()
