#!/usr/bin/env python3
"""Writes the life-index page icons and the city tile's remove button into resources/.

weather_index_chuanyi.png     a shirt                (clothing)
weather_index_ziwaixian.png   a sun with long rays   (ultraviolet)
weather_index_travel.png      a suitcase             (travel)
weather_index_xiche.png       a car with drops       (car washing)
weather_index_shushi.png      a smiling face         (comfort)
weather_index_chenlian.png    a running track oval   (morning exercise)
weather_index_liangshai.png   a line with a towel    (drying clothes)
weather_index_guomin.png      a flower               (allergy)
weather_index_chuanyi48.png   a shirt with a clock   (clothing in 48 hours)
close.png                     a red disc with a white cross, 20 x 20
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from make_placeholders import CLEAR, box, disc, layered, write_png  # noqa: E402

SIZE = 48
BLUE = (50, 120, 200, 255)
ORANGE = (245, 150, 40, 255)
GREEN = (70, 170, 90, 255)
RED = (215, 60, 60, 255)
WHITE = (250, 250, 250, 255)
PURPLE = (150, 90, 190, 255)
BROWN = (150, 100, 60, 255)


def ring(cx, cy, r, w):
    return lambda px, py: abs(math.hypot(px - cx, py - cy) - r) <= w


def shirt(px, py):
    body = 16 <= px <= 32 and 14 <= py <= 40
    sleeves = 8 <= px <= 40 and 14 <= py <= 22 and abs(px - 24) >= 4
    collar = math.hypot(px - 24, py - 13) <= 4
    return (body or sleeves) and not collar


def rays(px, py):
    d = math.hypot(px - 24, py - 24)
    return d <= 8 or (abs(math.sin(6 * math.atan2(py - 24, px - 24))) < 0.2 and 11 <= d <= 20)


def car(px, py):
    return box(8, 26, 40, 34)(px, py) or box(14, 18, 34, 26)(px, py)


def drops(px, py):
    return any(math.hypot(px - x, py - 10) <= 2.5 for x in (16, 24, 32))


def smile(px, py):
    eyes = disc(18, 20, 2.5)(px, py) or disc(30, 20, 2.5)(px, py)
    mouth = abs(math.hypot(px - 24, py - 24) - 9) <= 1.5 and py > 28
    return eyes or mouth


def towel(px, py):
    return box(6, 10, 42, 12)(px, py) or box(16, 12, 32, 34)(px, py)


def petals(px, py):
    return any(disc(24 + 9 * math.cos(a), 22 + 9 * math.sin(a), 6)(px, py)
               for a in (i * math.pi / 3 for i in range(6)))


def close_pixel(x, y):
    px, py = x + 0.5, y + 0.5
    d = math.hypot(px - 10, py - 10)
    if d > 9.5:
        return CLEAR
    if abs(px - py) <= 1.4 and 5 <= px <= 15 or abs(px + py - 20) <= 1.4 and 5 <= px <= 15:
        return WHITE
    return RED


def main():
    write_png("weather_index_chuanyi.png", SIZE, SIZE, layered([(shirt, BLUE)]))
    write_png("weather_index_ziwaixian.png", SIZE, SIZE, layered([(rays, ORANGE)]))
    write_png("weather_index_travel.png", SIZE, SIZE, layered(
        [(box(20, 10, 28, 14), BROWN), (box(10, 14, 38, 38), BROWN)]))
    write_png("weather_index_xiche.png", SIZE, SIZE, layered(
        [(drops, BLUE), (disc(15, 36, 4), (60, 60, 60, 255)), (disc(33, 36, 4), (60, 60, 60, 255)), (car, RED)]))
    write_png("weather_index_shushi.png", SIZE, SIZE, layered([(smile, (90, 70, 20, 255)), (disc(24, 24, 18), ORANGE)]))
    write_png("weather_index_chenlian.png", SIZE, SIZE, layered([(ring(24, 24, 14, 3), GREEN)]))
    write_png("weather_index_liangshai.png", SIZE, SIZE, layered([(towel, PURPLE)]))
    write_png("weather_index_guomin.png", SIZE, SIZE, layered([(disc(24, 22, 5), ORANGE), (petals, RED),
                                                              (box(23, 30, 25, 44), GREEN)]))
    write_png("weather_index_chuanyi48.png", SIZE, SIZE, layered(
        [(ring(36, 36, 7, 1.5), (40, 40, 40, 255)), (disc(36, 36, 8), WHITE), (shirt, BLUE)]))
    write_png("close.png", 20, 20, close_pixel)


if __name__ == "__main__":
    main()
