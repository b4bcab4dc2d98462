#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the C++ source that builds the skin and the shape mask into the program, from
the two pictures assets/skin.png (500 x 600, 256 colours) and assets/shape_mask.png
(500 x 600, one bit a pixel: set inside the handheld's outline).

The build runs it: python3 skin_source.py SKIN.png MASK.png OUT.cpp
Python's standard library only (zlib decodes the pictures), so that any build, including
a cross-compiled one, can run it on the build machine.
"""

import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 500, 600


class PngError(Exception):
    pass


def read_png(path):
    """(width, height, bit depth, colour type, palette, rows) of a non-interlaced PNG;
    rows are the unfiltered bytes of each scanline, palette a list of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PngError(f"{path}: not a PNG file")
    at = 8
    header = None
    palette = []
    packed = bytearray()
    while at + 12 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if len(body) != length:
            raise PngError(f"{path}: chunk {kind!r} cut short")
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise PngError(f"{path}: chunk {kind!r} fails its CRC")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, length - length % 3, 3)]
        elif kind == b"IDAT":
            packed += body
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise PngError(f"{path}: no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if interlace != 0:
        raise PngError(f"{path}: interlaced pictures are not read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)  # the byte distance the filters look back
    raw = zlib.decompress(bytes(packed))
    if len(raw) != (stride + 1) * height:
        raise PngError(f"{path}: {len(raw)} bytes of image data, not {(stride + 1) * height}")
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 0xFF
            elif kind != 0:
                raise PngError(f"{path}: unknown filter {kind} on row {y}")
        rows.append(row)
        previous = row
    return width, height, depth, colour, palette, rows


def samples(row, depth, width):
    """The row's first width samples of depth bits, most significant first."""
    if depth == 8:
        return list(row[:width])
    per_byte = 8 // depth
    mask = (1 << depth) - 1
    return [(row[i // per_byte] >> (8 - depth * (i % per_byte + 1))) & mask for i in range(width)]


def runs(values):
    """(count, value) pairs, count 1..255."""
    out = []
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and j - i < 255 and values[j] == values[i]:
            j += 1
        out += [j - i, values[i]]
        i = j
    return out


def c_array(name, data, kind):
    lines = [f"const {kind} {name}[] = {{"]
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join(str(v) for v in data[i:i + 24]) + ",")
    lines.append("};")
    lines.append(f"const size_t {name}Size = sizeof {name} / sizeof {name}[0];")
    return "\n".join(lines)


def skin_indices(path):
    width, height, depth, colour, palette, rows = read_png(path)
    if (width, height, depth, colour) != (WIDTH, HEIGHT, 8, 3) or not palette:
        raise PngError(f"{path}: not a {WIDTH} x {HEIGHT} picture of 8-bit palette indices")
    palette = (palette + [(0, 0, 0)] * 256)[:256]
    colours = [(r << 16) | (g << 8) | b for r, g, b in palette]
    indices = [v for row in rows for v in samples(row, 8, width)]
    return colours, indices


def mask_bits(path):
    width, height, depth, colour, _, rows = read_png(path)
    if (width, height, colour) != (WIDTH, HEIGHT, 0) or depth not in (1, 2, 4, 8):
        raise PngError(f"{path}: not a {WIDTH} x {HEIGHT} grey picture")
    return [1 if v else 0 for row in rows for v in samples(row, depth, width)]


def source(skin_path, mask_path):
    colours, indices = skin_indices(skin_path)
    mask = mask_bits(mask_path)
    return "\n".join([
        "// Generated at build time from assets/skin.png and assets/shape_mask.png by",
        "// assets/skin_source.py: do not edit.",
        "// The skin as a palette and runs of its indices, the shape mask as runs of 0 (outside)",
        "// and 1 (inside); each run is a count 1..255 and a value, rows top-down.",
        '#include "display/skin_data.h"',
        "",
        c_array("SkinPalette", [f"0x{c:06X}" for c in colours], "uint32_t"),
        "",
        c_array("SkinRuns", runs(indices), "uint8_t"),
        "",
        c_array("ShapeMaskRuns", runs(mask), "uint8_t"),
        "",
    ])


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: skin_source.py SKIN.png MASK.png OUT.cpp\n")
        return 2
    try:
        text = source(argv[1], argv[2])
    except (OSError, PngError, zlib.error, KeyError) as error:
        sys.stderr.write(f"skin_source.py: {error}\n")
        return 1
    # Written beside the target and renamed over it: a build stopped half-way leaves no
    # half-written source behind.
    temporary = argv[3] + ".tmp"
    with open(temporary, "w") as f:
        f.write(text)
    os.replace(temporary, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
