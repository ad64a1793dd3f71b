#!/usr/bin/env python3
"""Pixel probes for the window check, with the standard library only.

  probes.py topng SHOT.xwd OUT.png
      An X window dump (xwd, 24/32-bit ZPixmap) as a PNG, for a person to look at.
  probes.py same A B [--scale-a N] [--scale-b N] [--tolerance T] [--shift-b dx,dy] POINTS
      Exit 0 when both pictures (PNG or XWD) agree at every probe point, 1 otherwise. POINTS are
      "x,y" screen points, one argument each; a picture at scale N has N pixels per point. With
      --shift-b, B is probed that many points further (content that moved by -dx,-dy in A).
  probes.py differ A B --region x,y,w,h [--scale-a N] [--scale-b N]
      Exit 0 when the pictures differ somewhere in the region (points), 1 when it is the same.
  probes.py between FIRST LAST SHOTS... --region x,y,w,h
      Exit 0 when one of the shots (all at --scale-a) differs in the region from both FIRST and
      LAST: a picture of an animation between its ends. 1 when none does.
  probes.py reach SHOT --region x,y,w,h [--scale-a N]
      Prints how far white (every channel 200 or more) reaches along the region's middle row:
      the point of its last white pixel there (a slider's filled track and knob). 1 when the row
      has no white.
  probes.py colours SHOT --region x,y,w,h [--at-least N] [--vivid] [--scale-a N]
      Prints how many colours the region's pixels have; exit 0 when there are at least N
      (default 8): a picture there, not a blank or a one-colour placeholder. With --vivid only
      colours whose channels lie at least 48 apart count: a colourful photo there, not a grey
      tile whose anti-aliased text makes many greys (the picker's 无法打开 and 太大 tiles).
"""
import argparse
import struct
import sys
import zlib


class Picture:
    def __init__(self, width, height, rgb_at):
        self.width, self.height, self._rgb_at = width, height, rgb_at

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise ValueError(f"({x}, {y}) lies outside the {self.width} x {self.height} picture")
        return self._rgb_at(x, y)


def read_xwd(path):
    data = open(path, "rb").read()
    if len(data) < 100:
        raise ValueError(f"{path}: too short for a window dump")
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"{path}: not a 24/32-bit ZPixmap window dump")
    start = header_size + ncolors * 12
    if len(data) < start + bytes_per_line * height:
        raise ValueError(f"{path}: truncated window dump")
    step = bits_per_pixel // 8

    def rgb_at(x, y):
        at = start + y * bytes_per_line + x * step
        raw = data[at:at + step]
        value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)

    return Picture(width, height, rgb_at)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    if header is None:
        raise ValueError(f"{path}: no header")
    width, height, bit_depth, color_type, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(color_type)
    if bit_depth != 8 or channels is None or interlace:
        raise ValueError(f"{path}: only 8-bit RGB(A) without interlacing is read")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line

    def rgb_at(x, y):
        i = x * channels
        return tuple(rows[y][i:i + 3])

    return Picture(width, height, rgb_at)


def read_picture(path):
    return read_png(path) if open(path, "rb").read(8).startswith(b"\x89PNG") else read_xwd(path)


def write_png(picture, path):
    raw = bytearray()
    for y in range(picture.height):
        raw.append(0)
        for x in range(picture.width):
            raw.extend(picture.rgb(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw))) +
                  chunk(b"IEND", b""))


def pixel(picture, scale, x, y):
    return picture.rgb(int(x * scale), int(y * scale))


def differs(a, b, args):
    """Whether two pictures differ somewhere in --region (points)."""
    x0, y0, w, h = (float(v) for v in args.region.split(","))
    for y in range(int(y0), int(y0 + h)):
        for x in range(int(x0), int(x0 + w)):
            if pixel(a, args.scale_a, x, y) != pixel(b, args.scale_b, x, y):
                print(f"the pictures differ at ({x}, {y})")
                return True
    return False


def reach(picture, args):
    """The last point of the region's middle row whose pixel is white, or None."""
    x0, y0, w, h = (float(v) for v in args.region.split(","))
    y = int((y0 + h / 2) * args.scale_a)
    last = None
    for x in range(int(x0 * args.scale_a), int((x0 + w) * args.scale_a)):
        if all(c >= 200 for c in picture.rgb(x, y)):
            last = x / args.scale_a
    return last


VIVID_SPREAD = 48


def colours(picture, args):
    """The distinct colours of the region's pixels (with --vivid, those far from grey)."""
    x0, y0, w, h = (float(v) for v in args.region.split(","))
    seen = set()
    for y in range(int(y0 * args.scale_a), int((y0 + h) * args.scale_a)):
        for x in range(int(x0 * args.scale_a), int((x0 + w) * args.scale_a)):
            rgb = picture.rgb(x, y)
            if not args.vivid or max(rgb) - min(rgb) >= VIVID_SPREAD:
                seen.add(rgb)
    return len(seen)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["topng", "same", "differ", "between", "reach", "colours"])
    parser.add_argument("a")
    parser.add_argument("b", nargs="?")
    parser.add_argument("points", nargs="*")
    parser.add_argument("--scale-a", type=float, default=2)
    parser.add_argument("--scale-b", type=float, default=2)
    parser.add_argument("--tolerance", type=int, default=8)
    parser.add_argument("--region")
    parser.add_argument("--shift-b", default="0,0")
    parser.add_argument("--at-least", type=int, default=8)
    parser.add_argument("--vivid", action="store_true")
    args = parser.parse_intermixed_args()
    try:
        if args.command == "topng":
            write_png(read_xwd(args.a), args.b)
            return 0
        if args.command == "reach":
            last = reach(read_picture(args.a), args)
            if last is None:
                print(f"no white along the middle row of {args.region}")
                return 1
            print(f"{last:g}")
            return 0
        if args.command == "colours":
            count = colours(read_picture(args.a), args)
            print(f"{count} {'vivid ' if args.vivid else ''}colours in {args.region}")
            return 0 if count >= args.at_least else 1
        if args.b is None:
            raise ValueError(f"{args.command} compares two pictures")
        a, b = read_picture(args.a), read_picture(args.b)
        if args.command == "between":
            for shot in args.points:
                middle = read_picture(shot)
                if differs(middle, a, args) and differs(middle, b, args):
                    print(f"{shot} lies between the first and the last picture")
                    return 0
            print(f"none of the {len(args.points)} shots lies between the first and the last picture")
            return 1
        if args.command == "same":
            if not args.points:
                raise ValueError("no probe points given")
            bad = 0
            dx, dy = (float(v) for v in args.shift_b.split(","))
            for text in args.points:
                x, y = (float(v) for v in text.split(","))
                pa, pb = pixel(a, args.scale_a, x, y), pixel(b, args.scale_b, x + dx, y + dy)
                ok = all(abs(u - v) <= args.tolerance for u, v in zip(pa, pb))
                print(f"probe ({x:g}, {y:g}): {pa} vs {pb}{'' if ok else '  DIFFERENT'}")
                bad += not ok
            return 1 if bad else 0
        if differs(a, b, args):
            return 0
        print(f"the pictures are the same in {args.region}")
        return 1
    except (OSError, ValueError, zlib.error) as e:
        print(f"probes: {e}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
