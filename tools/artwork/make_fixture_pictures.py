#!/usr/bin/env python3
"""Writes the fixture backend's pictures and the map's tiles: artwork a person recognises, so
that a picture scaled, cropped or placed wrong shows as such.

tools/fixture-backend/fixtures/pictures/
  scene-0.png ... scene-7.png   320 x 200 landscapes with a horizon (fields, sea, city at dusk,
                                night, snow, desert, forest, bridge); the backend frames one of
                                them and writes the item's name in the middle (8-bit RGB,
                                unfiltered rows, as the backend reads them)
  label-glyphs.png              the label font: the glyphs of LABEL_CHARACTERS side by side,
                                5 x 7 each with one blank column after each, dark on white
  category-1.png ... -5.png     the video categories' tiles: film, drama, variety, cartoons,
                                documentaries, a white sign on a colour
  tab-series.png, tab-favorite.png
                                30 x 30 icons of the "more" tab's rows (dark, on white rows):
                                stacked screens, a heart
  ../clip.mp4                   the fixture video: a 12-second QuickTime movie of one 320 x 240
                                picture (PNG samples), whose first frame the previews show
resources/
  vod_rank.png                  the ranking tab's 30 x 30 white icon: a podium
  map_tile_0.png ... _3.png     256 x 256 street map tiles: the same street grid at every edge
                                (so tiles join), parks, water, buildings and Chinese street names
                                (drawn by ffmpeg's text filter in the application's CJK font)
"""
import math
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from pixel_font import GLYPHS, HEIGHT as FONT_HEIGHT, WIDTH as FONT_WIDTH, text_cells  # noqa: E402

HERE = os.path.dirname(__file__)
PICTURES = os.path.normpath(os.path.join(HERE, "..", "fixture-backend", "fixtures", "pictures"))
RESOURCES = os.path.normpath(os.path.join(HERE, "..", "..", "resources"))
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
# The order the backend reads the glyph strip in (tools/fixture-backend/FixturePictures.cpp).
LABEL_CHARACTERS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-."


def write_png(path, width, height, rows, alpha=False):
    """rows: one bytes object per row, 3 (or 4 with alpha) bytes a pixel; written unfiltered."""
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """An RGB(A) picture painted shape by shape; later shapes cover earlier ones."""

    def __init__(self, width, height, colour):
        self.width, self.height = width, height
        self.pixels = [[tuple(colour)] * width for _ in range(height)]

    def paint(self, test, colour, bounds=None):
        x0, y0, x1, y1 = bounds or (0, 0, self.width, self.height)
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            row = self.pixels[y]
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                if test(x + 0.5, y + 0.5):
                    row[x] = colour(x, y) if callable(colour) else tuple(colour)

    def rect(self, x0, y0, x1, y1, colour):
        self.paint(lambda px, py: True, colour, (x0, y0, x1, y1))

    def disc(self, cx, cy, r, colour):
        self.paint(lambda px, py: math.hypot(px - cx, py - cy) <= r, colour, (cx - r, cy - r, cx + r + 1, cy + r + 1))

    def polygon(self, points, colour):
        xs, ys = [p[0] for p in points], [p[1] for p in points]

        def inside(px, py):
            hit = False
            for i, (ax, ay) in enumerate(points):
                bx, by = points[i - 1]
                if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                    hit = not hit
            return hit
        self.paint(inside, colour, (min(xs), min(ys), max(xs) + 1, max(ys) + 1))

    def line(self, ax, ay, bx, by, width, colour):
        def near(px, py):
            vx, vy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
            return math.hypot(px - (ax + t * vx), py - (ay + t * vy)) <= width / 2
        pad = width
        self.paint(near, colour, (min(ax, bx) - pad, min(ay, by) - pad, max(ax, bx) + pad + 1, max(ay, by) + pad + 1))

    def text(self, x, y, text, scale, colour):
        cells, _ = text_cells(text, scale)
        for cx, cy in cells:
            if 0 <= x + cx < self.width and 0 <= y + cy < self.height:
                self.pixels[y + cy][x + cx] = tuple(colour)

    def blend(self, x, y, coverage, colour):
        """Lays `colour` over the picture with the opacity of each of `coverage`'s bytes (rows)."""
        for cy, row in enumerate(coverage):
            for cx, a in enumerate(row):
                px, py = x + cx, y + cy
                if a and 0 <= px < self.width and 0 <= py < self.height:
                    self.pixels[py][px] = mix(self.pixels[py][px], colour, a / 255)

    def rows(self):
        return [bytes(c for pixel in row for c in pixel) for row in self.pixels]

    def save(self, path, alpha=False):
        write_png(path, self.width, self.height, self.rows(), alpha)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# ---- scenes ----

W, H = 320, 200


def sky(canvas, top, bottom, horizon):
    canvas.paint(lambda px, py: True, lambda x, y: mix(top, bottom, y / horizon), (0, 0, W, horizon))


def ground(canvas, near, far, horizon):
    canvas.paint(lambda px, py: True, lambda x, y: mix(far, near, (y - horizon) / (H - horizon)), (0, horizon, W, H))


def fields(c):
    sky(c, (90, 150, 220), (190, 220, 245), 120)
    c.disc(262, 40, 20, (255, 214, 80))
    ground(c, (70, 140, 50), (120, 180, 80), 120)
    c.paint(lambda px, py: py > 120 - 28 * math.exp(-((px - 70) / 60) ** 2), (95, 160, 70), (0, 90, W, 125))
    for i in range(6):
        c.line(0, 150 + i * 9, W, 140 + i * 11, 2, (60, 120, 40))


def sea(c):
    sky(c, (120, 180, 235), (220, 235, 250), 110)
    ground(c, (20, 70, 140), (60, 130, 190), 110)
    c.polygon([(200, 108), (250, 108), (242, 118), (208, 118)], (120, 70, 40))
    c.polygon([(226, 60), (226, 106), (248, 106)], (250, 250, 250))
    for i in range(5):
        c.line(20 + i * 60, 150 + (i % 2) * 20, 60 + i * 60, 150 + (i % 2) * 20, 2, (200, 225, 245))


def dusk_city(c):
    sky(c, (70, 40, 110), (250, 150, 80), 130)
    ground(c, (40, 40, 50), (70, 60, 70), 130)
    for i, (x, w, h) in enumerate([(10, 40, 70), (55, 30, 100), (90, 50, 55), (150, 35, 120), (190, 45, 80),
                                   (240, 30, 95), (275, 40, 60)]):
        c.rect(x, 130 - h, x + w, 130, (35, 30, 50))
        for wy in range(int(130 - h + 8), 126, 12):
            for wx in range(x + 5, x + w - 5, 10):
                if (wx + wy + i) % 3:
                    c.rect(wx, wy, wx + 4, wy + 5, (255, 210, 110))


def night(c):
    sky(c, (10, 15, 45), (40, 50, 100), 135)
    ground(c, (15, 25, 20), (30, 45, 35), 135)
    c.disc(70, 45, 18, (240, 240, 210))
    c.disc(78, 40, 16, mix((10, 15, 45), (40, 50, 100), 0.3))
    for i in range(30):
        x, y = (i * 97) % W, (i * 53) % 120
        c.rect(x, y, x + 2, y + 2, (255, 255, 230))


def snow(c):
    sky(c, (170, 190, 215), (230, 235, 245), 120)
    ground(c, (250, 250, 255), (225, 230, 240), 120)
    for x, s in [(40, 1.0), (95, 0.7), (250, 1.2), (290, 0.8)]:
        for k in range(3):
            top = 120 - 60 * s + k * 15 * s
            c.polygon([(x, top), (x - 16 * s - 4 * k, top + 24 * s), (x + 16 * s + 4 * k, top + 24 * s)], (30, 90, 60))
        c.rect(x - 3, 120 - 15 * s + 24 * s, x + 3, 125 + 24 * s - 15 * s, (90, 60, 40))


def desert(c):
    sky(c, (240, 200, 120), (250, 235, 190), 125)
    c.disc(60, 50, 24, (255, 245, 200))
    ground(c, (210, 150, 80), (235, 190, 120), 125)
    c.paint(lambda px, py: py > 150 - 25 * math.sin(px / 50), (220, 165, 95), (0, 120, W, H))
    c.rect(240, 80, 250, 150, (60, 130, 60))
    c.rect(226, 95, 236, 100, (60, 130, 60))
    c.rect(226, 95, 231, 120, (60, 130, 60))
    c.rect(254, 100, 264, 105, (60, 130, 60))
    c.rect(259, 85, 264, 105, (60, 130, 60))


def forest(c):
    sky(c, (110, 190, 200), (200, 235, 230), 115)
    ground(c, (40, 100, 40), (80, 140, 70), 115)
    for x, y, r in [(30, 100, 26), (80, 95, 30), (135, 105, 22), (205, 98, 28), (265, 102, 25), (305, 96, 22)]:
        c.rect(x - 4, y, x + 4, y + 35, (100, 70, 40))
        c.disc(x, y - r / 2, r, (30, 110, 50))


def bridge(c):
    sky(c, (100, 160, 230), (200, 225, 250), 120)
    ground(c, (40, 90, 150), (90, 150, 200), 120)
    c.rect(0, 115, W, 122, (110, 110, 115))
    c.paint(lambda px, py: abs(math.hypot((px - 160) / 140, (py - 160) / 80) - 1) < 0.05 and py < 160,
            (200, 60, 50), (0, 60, W, 160))
    for x in range(40, 300, 20):
        c.line(x, 160 - 80 * math.sqrt(max(0, 1 - ((x - 160) / 140) ** 2)), x, 115, 1.5, (200, 60, 50))


SCENES = [fields, sea, dusk_city, night, snow, desert, forest, bridge]


# ---- the label font ----

def glyph_strip():
    width = len(LABEL_CHARACTERS) * (FONT_WIDTH + 1)
    c = Canvas(width, FONT_HEIGHT, (255, 255, 255))
    for i, ch in enumerate(LABEL_CHARACTERS):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, bit in enumerate(row):
                if bit == "1":
                    c.pixels[gy][i * (FONT_WIDTH + 1) + gx] = (0, 0, 0)
    return c


# ---- category tiles ----

def category(number):
    white = (255, 255, 255)
    colours = {1: (200, 60, 60), 2: (60, 110, 190), 3: (220, 140, 30), 4: (150, 80, 180), 5: (50, 140, 100)}
    c = Canvas(160, 120, colours[number])
    if number == 1:  # a clapperboard
        c.rect(45, 50, 115, 95, white)
        c.polygon([(45, 35), (112, 25), (115, 42), (48, 52)], white)
        for k in range(4):
            c.polygon([(55 + 16 * k, 34 - 2.5 * k), (63 + 16 * k, 33 - 2.5 * k), (66 + 16 * k, 48 - 2.5 * k),
                       (58 + 16 * k, 49 - 2.5 * k)], colours[1])
    elif number == 2:  # a television
        c.rect(40, 30, 120, 85, white)
        c.rect(47, 37, 113, 78, colours[2])
        c.rect(70, 85, 90, 95, white)
        c.rect(55, 95, 105, 100, white)
    elif number == 3:  # a microphone
        c.paint(lambda px, py: math.hypot((px - 80) / 14, (py - 45) / 24) <= 1, white)
        c.paint(lambda px, py: abs(math.hypot(px - 80, py - 55) - 24) < 3 and py > 55, white)
        c.rect(78, 78, 82, 95, white)
        c.rect(65, 95, 95, 99, white)
    elif number == 4:  # a cartoon face
        c.disc(80, 60, 36, white)
        c.disc(68, 50, 6, colours[4])
        c.disc(92, 50, 6, colours[4])
        c.paint(lambda px, py: abs(math.hypot(px - 80, py - 62) - 18) < 3 and py > 66, colours[4])
        c.disc(54, 26, 12, white)
        c.disc(106, 26, 12, white)
    else:  # mountains under the sun, for documentaries
        c.polygon([(30, 95), (70, 40), (110, 95)], white)
        c.polygon([(80, 95), (105, 60), (130, 95)], white)
        c.disc(118, 35, 10, white)
    return c


# ---- tab icons ----

def tab_icon(kind, colour=(255, 255, 255, 255)):
    c = Canvas(30, 30, (0, 0, 0, 0))
    white = colour
    if kind == "rank":  # a podium
        c.rect(11, 8, 19, 26, white)
        c.rect(2, 14, 10, 26, white)
        c.rect(20, 18, 28, 26, white)
    elif kind == "series":  # stacked screens
        c.rect(8, 3, 28, 18, white)
        c.rect(10, 5, 26, 16, (0, 0, 0, 0))
        c.rect(2, 10, 22, 26, white)
    else:  # a heart
        c.paint(lambda px, py: math.hypot(px - 10, py - 11) <= 7 or math.hypot(px - 20, py - 11) <= 7 or
                (py >= 11 and abs(px - 15) <= (26 - py) * 1.05), white)
    return c


# ---- map tiles ----

TILE = 256
STREETS = (64, 192)  # the street grid, the same on every tile so that tiles join


# Streets of Hangzhou, where the report map opens: two across and two down on each tile.
STREET_NAMES = (("延安路", "解放路", "中山路", "湖滨路"), ("庆春路", "凤起路", "武林路", "南山路"),
                ("平海路", "体育场路", "环城西路", "北山街"), ("文三路", "天目山路", "学院路", "教工路"))
LABEL_PIXELS = 12


def cjk_label(text):
    """The coverage rows (one byte a pixel, 255 = ink) of `text` in the CJK font, 14 pixels high:
    the height of a street between its kerbs."""
    width, height = LABEL_PIXELS * len(text) + 2, 14
    drawn = subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=black:s=%dx%d" % (width, height),
         "-vf", "drawtext=fontfile=%s:text=%s:fontsize=%d:fontcolor=white:x=1:y=1" % (CJK_FONT, text, LABEL_PIXELS),
         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
        check=True, capture_output=True).stdout
    return [drawn[y * width:(y + 1) * width] for y in range(height)]


def map_tile(variant):
    land, road, edge, park, water, house = (238, 234, 222), (255, 255, 255), (205, 200, 190), (170, 215, 150), \
        (150, 195, 235), (222, 214, 200)
    c = Canvas(TILE, TILE, land)
    # Houses in rows that continue across the tiles' edges, then the middle block's own kind.
    for hx in range(4, TILE, 28):
        for hy in range(4, TILE, 28):
            c.rect(hx, hy, hx + 20, hy + 18, house)
    x0, x1 = STREETS[0] + 9, STREETS[1] - 9
    kind = variant % 4
    if kind == 0:
        c.rect(x0, x0, x1, x1, park)
        c.disc(128, 128, 16, (120, 180, 110))
    elif kind == 1:
        c.rect(x0, x0, x1, x1, land)
        c.paint(lambda px, py: math.hypot((px - 128) / 50, (py - 128) / 34) <= 1, water, (x0, x0, x1, x1))
    elif kind == 2:
        c.rect(x0, x0, x1, x1, land)
        c.rect(x0 + 10, x0 + 10, x1 - 10, x1 - 10, (200, 170, 150))
        c.rect(x0 + 30, x0 + 30, x1 - 30, x1 - 30, (180, 140, 120))
    else:
        c.rect(x0, x0, x1, x1, (225, 225, 225))
        c.disc(128, 128, 10, (150, 195, 235))
    for s in STREETS:
        c.rect(s - 9, 0, s + 9, TILE, edge)
        c.rect(0, s - 9, TILE, s + 9, edge)
    for s in STREETS:
        c.rect(s - 7, 0, s + 7, TILE, road)
        c.rect(0, s - 7, TILE, s + 7, road)
    label = (110, 105, 95)
    names = STREET_NAMES[variant]
    for k, name in enumerate(names[:2]):
        c.blend(80 + k * 20, STREETS[k] - 7, cjk_label(name), label)
    for k, name in enumerate(names[2:]):
        # A vertical street's name, one character under the other, as Chinese signs write it.
        for j, ch in enumerate(name):
            c.blend(STREETS[k] - 6, 80 + k * 20 + j * 13, cjk_label(ch), label)
    return c


# ---- the fixture video ----

def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def full_box(kind, version_flags, body):
    return box(kind, struct.pack(">I", version_flags) + body)


IDENTITY_MATRIX = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)


def clip_frame():
    """The clip's first frame: a harbour at dusk over a caption band."""
    c = Canvas(320, 240, (0, 0, 0))
    dusk_city(c)
    sea_level = 170
    c.paint(lambda px, py: True, lambda x, y: mix((40, 60, 100), (20, 30, 60), (y - sea_level) / 30),
            (0, sea_level, 320, 200))
    c.rect(0, 200, 320, 240, (25, 25, 30))
    c.disc(20, 220, 6, (220, 40, 40))
    c.text(34, 213, "CLIP 00:00", 2, (240, 240, 240))
    return c


def clip_movie(frame_png, width, height, seconds):
    timescale = 600
    length = timescale * seconds
    mvhd = full_box(b"mvhd", 0, struct.pack(">IIII", 0, 0, timescale, length) + struct.pack(">IH", 0x10000, 0x100) +
                    b"\0" * 10 + IDENTITY_MATRIX + b"\0" * 24 + struct.pack(">I", 2))
    tkhd = full_box(b"tkhd", 7, struct.pack(">IIIII", 0, 0, 1, 0, length) + b"\0" * 8 + struct.pack(">hhhh", 0, 0, 0, 0) +
                    IDENTITY_MATRIX + struct.pack(">II", width << 16, height << 16))
    mdhd = full_box(b"mdhd", 0, struct.pack(">IIIIHH", 0, 0, timescale, length, 0x55C4, 0))
    hdlr = full_box(b"hdlr", 0, struct.pack(">I4s", 0, b"vide") + b"\0" * 12 + b"VideoHandler\0")
    vmhd = full_box(b"vmhd", 1, b"\0" * 8)
    dinf = box(b"dinf", full_box(b"dref", 0, struct.pack(">I", 1) + full_box(b"url ", 1, b"")))
    entry = b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 16 + struct.pack(">HHIII", width, height, 0x480000, 0x480000, 0) + \
        struct.pack(">H", 1) + b"\0" * 32 + struct.pack(">Hh", 24, -1)
    stsd = full_box(b"stsd", 0, struct.pack(">I", 1) + box(b"png ", entry))
    stts = full_box(b"stts", 0, struct.pack(">III", 1, 1, length))
    stsc = full_box(b"stsc", 0, struct.pack(">IIII", 1, 1, 1, 1))
    stsz = full_box(b"stsz", 0, struct.pack(">III", 0, 1, len(frame_png)))
    ftyp = box(b"ftyp", b"qt  " + struct.pack(">I", 0) + b"qt  ")

    def moov(offset):
        stco = full_box(b"stco", 0, struct.pack(">II", 1, offset))
        stbl = box(b"stbl", stsd + stts + stsc + stsz + stco)
        trak = box(b"trak", tkhd + box(b"mdia", mdhd + hdlr + box(b"minf", vmhd + dinf + stbl)))
        return box(b"moov", mvhd + trak)

    offset = len(ftyp) + len(moov(0)) + 8
    return ftyp + moov(offset) + box(b"mdat", frame_png)


def png_bytes(canvas):
    path = os.path.join(PICTURES, ".frame.png")
    canvas.save(path)
    with open(path, "rb") as f:
        data = f.read()
    os.remove(path)
    return data


def main():
    os.makedirs(PICTURES, exist_ok=True)
    for i, scene in enumerate(SCENES):
        c = Canvas(W, H, (0, 0, 0))
        scene(c)
        c.save(os.path.join(PICTURES, "scene-%d.png" % i))
    glyph_strip().save(os.path.join(PICTURES, "label-glyphs.png"))
    for n in range(1, 6):
        category(n).save(os.path.join(PICTURES, "category-%d.png" % n))
    for kind in ("series", "favorite"):
        tab_icon(kind, (194, 118, 44, 255)).save(os.path.join(PICTURES, "tab-%s.png" % kind), alpha=True)
    tab_icon("rank").save(os.path.join(RESOURCES, "vod_rank.png"), alpha=True)
    for v in range(4):
        map_tile(v).save(os.path.join(RESOURCES, "map_tile_%d.png" % v))
    with open(os.path.join(PICTURES, "..", "clip.mp4"), "wb") as f:
        f.write(clip_movie(png_bytes(clip_frame()), 320, 240, 12))


if __name__ == "__main__":
    main()
