#!/usr/bin/env python3
"""Writes the news screens' artwork into resources/ as plain PNGs.

fav.png   a gold five-pointed star with a dark rim, 24 x 24: the favourites button of the news
          list and the article's favourite button while the article is a favourite
"""
import math

from make_placeholders import write_png

CLEAR = (0, 0, 0, 0)
SIDE = 24


def star_points(cx, cy, outer, inner):
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return points


def inside(points, x, y):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


OUTER = star_points(12, 12.8, 11.5, 4.8)
INNER = star_points(12, 12.8, 9.5, 3.6)


def coverage(points, x, y):
    # 4 x 4 samples per pixel for soft edges.
    n = sum(inside(points, x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
    return n / 16


def fav(x, y):
    rim = coverage(OUTER, x, y)
    if rim == 0:
        return CLEAR
    body = coverage(INNER, x, y)
    r = 120 + (250 - 120) * body
    g = 80 + (200 - 80) * body
    b = 10 + (40 - 10) * body
    return (r, g, b, 255 * rim)


def main():
    write_png("fav.png", SIDE, SIDE, fav)


if __name__ == "__main__":
    main()
