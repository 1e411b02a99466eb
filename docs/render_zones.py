#!/usr/bin/env python3
"""Renders a zones GeoJSON file written by Talvex (talvex-batch --zones FILE.geojson, or
"Save zones..." in the graph window) as a PNG picture over a plain background: the four
levels in the greys of the concentration map, the disc for all wind directions in red,
the source in blue, with a north arrow and a scale bar.

Usage: python3 docs/render_zones.py ZONES.geojson PICTURE.png [SIZE]

Needs only python3 and python3-shapely; the PNG is written by the few lines below."""

import json
import math
import struct
import sys
import zlib

from shapely.geometry import shape

BACKGROUND = (246, 244, 238)
SOURCE = (0, 0, 255)
DISC = (220, 0, 0)
INK = (40, 40, 40)

# A small pixel font for the labels: each glyph is five rows of bits.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    "k": ["1000", "1010", "1100", "1010", "1010"], "m": ["00000", "11010", "10101", "10101", "10101"],
    "N": ["10001", "11001", "10101", "10011", "10001"], " ": ["000", "000", "000", "000", "000"],
    ".": ["000", "000", "000", "000", "010"],
}


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rows = [bytearray(BACKGROUND * width) for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][3 * x:3 * x + 3] = bytes(colour)

    def fill_rings(self, rings, colour):
        """Fills the area inside an odd number of the rings (shell and holes), row by row."""
        edges = []
        for ring in rings:
            for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
                if y0 != y1:
                    edges.append((x0, y0, x1, y1))
        if not edges:
            return
        top = max(0, int(math.floor(min(min(e[1], e[3]) for e in edges))))
        bottom = min(self.height - 1, int(math.ceil(max(max(e[1], e[3]) for e in edges))))
        for y in range(top, bottom + 1):
            centre = y + 0.5
            crossings = sorted(x0 + (centre - y0) * (x1 - x0) / (y1 - y0)
                               for x0, y0, x1, y1 in edges if (y0 <= centre) != (y1 <= centre))
            for left, right in zip(crossings[0::2], crossings[1::2]):
                for x in range(max(0, int(round(left))), min(self.width, int(round(right)))):
                    self.rows[y][3 * x:3 * x + 3] = bytes(colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for dx in range(width):
                for dy in range(width):
                    self.set(int(round(x)) + dx - width // 2, int(round(y)) + dy - width // 2, colour)

    def text(self, x, y, text, colour, scale=3):
        for glyph in text:
            rows = GLYPHS.get(glyph, GLYPHS[" "])
            for row, bits in enumerate(rows):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        for dx in range(scale):
                            for dy in range(scale):
                                self.set(x + col * scale + dx, y + row * scale + dy, colour)
            x += (len(rows[0]) + 1) * scale

    def save(self, path):
        raw = b"".join(b"\0" + bytes(row) for row in self.rows)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    size = int(sys.argv[3]) if len(sys.argv) == 4 else 800
    with open(sys.argv[1], encoding="utf-8") as f:
        features = json.load(f)["features"]
    source = next(shape(f["geometry"]) for f in features if f["properties"].get("kind") == "source")
    lon0, lat0 = source.x, source.y
    # Metres east and north of the source, closely enough for a picture.
    metres_per_degree = 111320.0
    def local(lon, lat):
        return ((lon - lon0) * metres_per_degree * math.cos(math.radians(lat0)), (lat - lat0) * metres_per_degree)

    disc = next((shape(f["geometry"]) for f in features
                 if f["properties"].get("kind") == "all_directions" and f["geometry"]), None)
    corners = [local(x, y) for x, y in disc.exterior.coords] if disc else [(-100, -100), (100, 100)]
    reach = max(max(abs(x), abs(y)) for x, y in corners) * 1.08
    scale = size / (2 * reach)
    def pixel(lon, lat):
        x, y = local(lon, lat)
        return (size / 2 + x * scale, size / 2 - y * scale)

    picture = Picture(size, size)
    zones = sorted((f for f in features if f["properties"].get("kind") == "zone" and f["geometry"]),
                   key=lambda f: f["properties"]["percent_of_mac"])
    for feature in zones:
        grey = 310 - feature["properties"]["percent_of_mac"]
        geometry = shape(feature["geometry"])
        for polygon in getattr(geometry, "geoms", [geometry]):
            rings = [polygon.exterior] + list(polygon.interiors)
            picture.fill_rings([[pixel(x, y) for x, y in ring.coords] for ring in rings], (grey, grey, grey))
    if disc:
        ring = [pixel(x, y) for x, y in disc.exterior.coords]
        for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
            picture.line(x0, y0, x1, y1, DISC, 2)
    sx, sy = pixel(lon0, lat0)
    for d in range(-6, 7):
        picture.line(sx + d, sy - 1, sx + d, sy + 1, SOURCE)
        picture.line(sx - 1, sy + d, sx + 1, sy + d, SOURCE)

    # North arrow, top left.
    picture.line(40, 90, 40, 30, INK, 3)
    picture.line(40, 30, 30, 45, INK, 3)
    picture.line(40, 30, 50, 45, INK, 3)
    picture.text(33, 100, "N", INK)
    # Scale bar, bottom left: the largest 1, 2 or 5 times a power of ten under a fifth of
    # the picture.
    target = 0.2 * size / scale
    step = 10 ** math.floor(math.log10(target))
    length = max(m * step for m in (1, 2, 5) if m * step <= target)
    bar = length * scale
    picture.line(30, size - 40, 30 + bar, size - 40, INK, 3)
    picture.line(30, size - 48, 30, size - 32, INK, 2)
    picture.line(30 + bar, size - 48, 30 + bar, size - 32, INK, 2)
    label = f"{length / 1000:g} km" if length >= 1000 else f"{length:g} m"
    picture.text(30, size - 28, label, INK)
    picture.save(sys.argv[2])


if __name__ == "__main__":
    main()
