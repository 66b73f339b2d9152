#!/usr/bin/env python3
"""Turns one of the program's XPM pictures into PNG icons for the desktop.

Usage: xpm_to_png.py PICTURE.xpm OUT.png SIZE

The picture is scaled by whole-pixel repetition (or sampling when shrinking) so the icon keeps
the program's own pixels; transparent pixels ("None") stay transparent. Standard library only.
"""
import re
import struct
import sys
import zlib

NAMED = {
    "black": (0, 0, 0), "white": (255, 255, 255), "yellow": (255, 255, 0),
    "red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255),
    "gray": (190, 190, 190), "grey": (190, 190, 190),
}


def parse_colour(text):
    text = text.strip()
    if text.lower() == "none":
        return None
    if text.startswith("#"):
        digits = text[1:]
        step = len(digits) // 3
        return tuple(int(digits[i * step:(i + 1) * step][:2].ljust(2, digits[i * step]), 16) for i in range(3))
    lower = text.lower()
    match = re.fullmatch(r"gr[ae]y(\d+)", lower)
    if match:
        level = round(int(match.group(1)) * 255 / 100)
        return (level, level, level)
    if lower in NAMED:
        return NAMED[lower]
    raise ValueError("unknown colour " + text)


def read_xpm(path):
    strings = re.findall(r'"((?:[^"\\]|\\.)*)"', open(path, encoding="ascii").read())
    width, height, ncolours, cpp = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + ncolours]:
        key, rest = line[:cpp], line[cpp:]
        match = re.search(r"\bc\s+(.+?)(?:\s+\b[msg]4?\s+|$)", rest)
        palette[key] = parse_colour(match.group(1))
    rows = strings[1 + ncolours:1 + ncolours + height]
    pixels = [[palette[row[x * cpp:(x + 1) * cpp]] for x in range(width)] for row in rows]
    return width, height, pixels


def write_png(path, size, pixels, width, height):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        source_row = pixels[y * height // size]
        for x in range(size):
            colour = source_row[x * width // size]
            raw.extend((0, 0, 0, 0) if colour is None else (*colour, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def main():
    source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    width, height, pixels = read_xpm(source)
    write_png(target, size, pixels, width, height)


if __name__ == "__main__":
    main()
