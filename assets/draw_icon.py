#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon, a small handheld in the colours of the skin: as SVG and as
PNG at 16, 22, 24, 32, 48, 64, 128, 192, 256 and 512 pixels, into assets/icon/ (16 to 256
installed into the hicolor theme; 192 and 512 are the web page's, for its manifest).

Run from anywhere: /usr/bin/python3 assets/draw_icon.py
The drawing is one list of shapes on a 256 x 256 canvas; the SVG writes them out and the
PNGs paint the same list with Pillow (at four times the size, then reduced), so the two
forms cannot drift apart. The output depends only on this script and Pillow.
"""

import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icon")
CANVAS = 256
SIZES = (16, 22, 24, 32, 48, 64, 128, 192, 256, 512)
SCALE = 4

# The skin's colours (assets/draw_skin.py).
BODY_TOP = (0x3A, 0x5A, 0x8C)
BODY_BOTTOM = (0x22, 0x37, 0x5A)
BODY_RIM = (0x6A, 0x8C, 0xC0)
BODY_EDGE = (0x14, 0x20, 0x36)
BEZEL = (0x1C, 0x22, 0x2E)
SCREEN = (0x92, 0xAC, 0x8F)
DOT = (0x2B, 0x3A, 0x2C)
PAD = (0x2A, 0x2D, 0x34)
PAD_LIGHT = (0x55, 0x5A, 0x66)
RED = (0xC8, 0x46, 0x3D)
RED_DARK = (0x6E, 0x1E, 0x1A)
SLATE = (0x7C, 0x88, 0x9C)

# A few lit dots on the 96 x 64 screen, drawn as 8 x 8 cells of 12 x 9 canvas pixels'
# grid (the screen is 104 x 72 at (76, 44)): a row of blocks and a ball above them.
SCREEN_BOX = (76, 44, 180, 116)
CELL = 8
LIT_CELLS = [(0, 7), (1, 7), (2, 7), (3, 7), (4, 7), (5, 7), (6, 7), (7, 7), (8, 7), (9, 7),
             (10, 7), (11, 7), (2, 6), (3, 6), (8, 6), (9, 6), (9, 5), (5, 3)]


def cross(cx, cy, arm, half):
    return [(cx - half, cy - arm), (cx + half, cy - arm), (cx + half, cy - half),
            (cx + arm, cy - half), (cx + arm, cy + half), (cx + half, cy + half),
            (cx + half, cy + arm), (cx - half, cy + arm), (cx - half, cy + half),
            (cx - arm, cy + half), (cx - arm, cy - half), (cx - half, cy - half)]


def shapes():
    """The drawing, back to front: (kind, geometry, fill, outline, outline width)."""
    items = [
        ("rounded", (44, 10, 212, 246, 38), "body", BODY_EDGE, 5),
        ("rounded-line", (52, 18, 204, 238, 31), None, BODY_RIM, 2),
        ("rounded", (62, 32, 194, 128, 14), BEZEL, None, 0),
        ("rect", SCREEN_BOX, SCREEN, None, 0),
    ]
    for col, row in LIT_CELLS:
        x = SCREEN_BOX[0] + 4 + col * CELL
        y = SCREEN_BOX[1] + 4 + row * CELL
        items.append(("rect", (x, y, x + CELL - 1, y + CELL - 1), DOT, None, 0))
    items += [
        ("polygon", cross(96, 182, 28, 10), PAD, PAD_LIGHT, 2),
        ("circle", (180, 168, 14), RED, RED_DARK, 3),
        ("circle", (150, 196, 14), RED, RED_DARK, 3),
        ("rounded", (116, 140, 140, 148, 4), SLATE, None, 0),
    ]
    return items


def hex_colour(rgb):
    return "#%02X%02X%02X" % rgb


def write_svg(path):
    parts = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (CANVAS, CANVAS, CANVAS, CANVAS),
             '  <defs>',
             '    <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">',
             '      <stop offset="0" stop-color="%s"/>' % hex_colour(BODY_TOP),
             '      <stop offset="1" stop-color="%s"/>' % hex_colour(BODY_BOTTOM),
             '    </linearGradient>',
             '  </defs>']
    for kind, geometry, fill, outline, width in shapes():
        paint = ('fill="%s"' % ("url(#body)" if fill == "body" else
                                hex_colour(fill) if fill else "none"))
        if outline:
            paint += ' stroke="%s" stroke-width="%d" stroke-linejoin="round"' % (
                hex_colour(outline), width)
        if kind in ("rounded", "rounded-line"):
            x0, y0, x1, y1, r = geometry
            parts.append('  <rect x="%d" y="%d" width="%d" height="%d" rx="%d" %s/>'
                         % (x0, y0, x1 - x0, y1 - y0, r, paint))
        elif kind == "rect":
            x0, y0, x1, y1 = geometry
            parts.append('  <rect x="%d" y="%d" width="%d" height="%d" %s/>'
                         % (x0, y0, x1 - x0 + 1, y1 - y0 + 1, paint))
        elif kind == "circle":
            cx, cy, r = geometry
            parts.append('  <circle cx="%d" cy="%d" r="%d" %s/>' % (cx, cy, r, paint))
        elif kind == "polygon":
            points = " ".join("%d,%d" % p for p in geometry)
            parts.append('  <polygon points="%s" %s/>' % (points, paint))
    parts.append("</svg>")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(parts) + "\n")


def paint(size):
    """The icon at size x size pixels."""
    big = size * SCALE
    k = big / CANVAS
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    p = lambda v: round(v * k)
    for kind, geometry, fill, outline, width in shapes():
        w = max(1, p(width)) if outline else 0
        if kind in ("rounded", "rounded-line"):
            x0, y0, x1, y1, r = geometry
            # SVG strokes straddle the edge; Pillow draws them inside: widen the box by half.
            h = width / 2 if outline else 0
            box = (p(x0 - h), p(y0 - h), p(x1 + h) - 1, p(y1 + h) - 1)
            if fill == "body":
                mask = Image.new("L", (big, big), 0)
                ImageDraw.Draw(mask).rounded_rectangle(box, radius=p(r + h), fill=255)
                shade = Image.new("RGBA", (big, big))
                top, bottom = p(y0), p(y1)
                for y in range(big):
                    t = min(1.0, max(0.0, (y - top) / max(1, bottom - top)))
                    colour = tuple(round(a + (b - a) * t) for a, b in zip(BODY_TOP, BODY_BOTTOM))
                    shade.paste(colour + (255,), (0, y, big, y + 1))
                image.paste(shade, (0, 0), mask)
                fill_colour = None
            else:
                fill_colour = fill
            draw.rounded_rectangle(box, radius=p(r + h), fill=fill_colour, outline=outline, width=w)
        elif kind == "rect":
            x0, y0, x1, y1 = geometry
            draw.rectangle((p(x0), p(y0), p(x1 + 1) - 1, p(y1 + 1) - 1), fill=fill)
        elif kind == "circle":
            cx, cy, r = geometry
            h = width / 2 if outline else 0
            draw.ellipse((p(cx - r - h), p(cy - r - h), p(cx + r + h) - 1, p(cy + r + h) - 1),
                         fill=fill, outline=outline, width=w)
        elif kind == "polygon":
            points = [(p(x), p(y)) for x, y in geometry]
            draw.polygon(points, fill=fill)
            if outline:
                draw.line(points + points[:1], fill=outline, width=w, joint="curve")
    return image.resize((size, size), Image.LANCZOS)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_svg(os.path.join(OUT, "zantivar.svg"))
    for size in SIZES:
        paint(size).save(os.path.join(OUT, "zantivar-%d.png" % size), optimize=True)
    print("draw_icon: wrote zantivar.svg and zantivar-{%s}.png in %s"
          % (",".join(map(str, SIZES)), OUT))


if __name__ == "__main__":
    main()
