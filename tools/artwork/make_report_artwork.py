#!/usr/bin/env python3
"""Writes the report screens' artwork into resources/ as plain PNGs.

arrow_down@2x.png   a dark chevron pointing down, 24 x 16 pixels (12 x 8 points at scale 2),
                    tinted light grey by the compose screen's category button
small_play_btn@2x.png  a white play triangle on a dark translucent disc, 32 x 32 pixels
                    (16 x 16 points at scale 2, sharp in a window drawn at scale 2), the
                    report rows', the callout's and the news page's play mark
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
    # Drawn on the 16-point grid, 4 x 4 samples a pixel (each pixel is half a point) so the
    # disc's and the triangle's edges are smooth.
    samples = [small_play_at((x + (i + 0.5) / 4) / 2, (y + (j + 0.5) / 4) / 2)
               for i in range(4) for j in range(4)]
    alpha = sum(s[3] for s in samples)
    if alpha == 0:
        return CLEAR
    colour = [sum(s[c] * s[3] for s in samples) / alpha for c in range(3)]
    return (*colour, alpha / len(samples))


def small_play_at(px, py):
    r = math.hypot(px - 8, py - 8)
    if r > 7.5:
        return CLEAR
    dx = px - 5.5
    if 0 <= dx <= 6.5 and abs(py - 8) <= (6.5 - dx) * 4 / 6.5:
        return (255, 255, 255, 255)
    return (0, 0, 0, 150)


def main():
    write_png("arrow_down@2x.png", 24, 16, arrow_down)
    write_png("small_play_btn@2x.png", 32, 32, small_play)


if __name__ == "__main__":
    main()
