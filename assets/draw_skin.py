#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws the handheld's skin (500 x 600, 256 colours) and its shape mask (two colours),
and writes them as PNG next to this script. The build turns the two pictures into the
program's built-in data (assets/skin_source.py).

Run from anywhere: /usr/bin/python3 assets/draw_skin.py
The output depends only on this script, Pillow and the DejaVu fonts (fonts-dejavu-core).
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 500, 600
SCALE = 4  # drawn at four times the size, then reduced: smooth edges
HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/dejavu"

# The layout. The screen and the LCD rectangle are fixed by the frame buffer; the controls
# sit where the key reconfiguration picture (the same device at 0.532 scale, offset
# (17, 67)) has its hotspots.
BODY = (22, 16, 478, 584)
BODY_RADIUS = 84
BEZEL = (108, 104, 394, 338)
SCREEN = (141, 144, 361, 296)  # inclusive corners of the plain screen area
SCREEN_COLOUR = (0x92, 0xAC, 0x8F)
PAD_CENTRE = (146, 420)
PAD_ARM = 59  # from the centre to the end of an arm
PAD_THICKNESS = 40
BUTTON_A = (401, 385)
BUTTON_B = (325, 443)
BUTTON_RADIUS = 27
BUTTON_C = (434, 122)
BUTTON_C_RADIUS = 19
POWER = (256, 406)

BODY_TOP = (0x3A, 0x5A, 0x8C)
BODY_BOTTOM = (0x22, 0x37, 0x5A)
BODY_RIM = (0x6A, 0x8C, 0xC0)
BODY_EDGE = (0x14, 0x20, 0x36)
BEZEL_COLOUR = (0x1C, 0x22, 0x2E)
BEZEL_EDGE = (0x3A, 0x46, 0x5C)
RECESS = (0x1A, 0x2B, 0x48)
PAD_COLOUR = (0x2A, 0x2D, 0x34)
PAD_LIGHT = (0x55, 0x5A, 0x66)
RED = (0xC8, 0x46, 0x3D)
RED_LIGHT = (0xEE, 0x80, 0x74)
RED_DARK = (0x6E, 0x1E, 0x1A)
SLATE = (0x7C, 0x88, 0x9C)
SLATE_LIGHT = (0xB4, 0xBE, 0xCE)
SLATE_DARK = (0x3A, 0x42, 0x52)
LABEL = (0xC9, 0xD4, 0xE8)


def s(value):
    return int(round(value * SCALE))


def box(b):
    return tuple(s(v) for v in b)


def font(name, size):
    path = os.path.join(FONT_DIR, name)
    if not os.path.exists(path):
        sys.exit(f"draw_skin: {path} is missing (Debian package fonts-dejavu-core)")
    return ImageFont.truetype(path, s(size))


def body_shape():
    """The body's outline at the drawing scale, as a greyscale coverage picture."""
    shape = Image.new("L", (s(WIDTH), s(HEIGHT)), 0)
    ImageDraw.Draw(shape).rounded_rectangle(box(BODY), radius=s(BODY_RADIUS), fill=255)
    return shape


def gradient(top, bottom, size):
    w, h = size
    column = Image.new("RGB", (1, h))
    for y in range(h):
        t = y / max(1, h - 1)
        column.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return column.resize((w, h))


def disc(draw, centre, radius, fill, outline=None, width=0):
    x, y = centre
    draw.ellipse(box((x - radius, y - radius, x + radius, y + radius)), fill=fill,
                 outline=outline, width=s(width) if width else 0)


def round_button(canvas, centre, radius, face, light, dark):
    """A domed button: a dark shadow below, the face, and a soft highlight up left."""
    draw = ImageDraw.Draw(canvas)
    x, y = centre
    disc(draw, (x + 1.5, y + 2.5), radius + 1, dark)
    disc(draw, (x, y), radius, face)
    glow = Image.new("L", canvas.size, 0)
    disc(ImageDraw.Draw(glow), (x - radius * 0.28, y - radius * 0.32), radius * 0.5, 150)
    glow = glow.filter(ImageFilter.GaussianBlur(s(radius * 0.22)))
    clip = Image.new("L", canvas.size, 0)
    disc(ImageDraw.Draw(clip), (x, y), radius - 1, 255)
    glow = Image.composite(glow, Image.new("L", canvas.size, 0), clip)
    canvas.paste(Image.new("RGB", canvas.size, light), (0, 0), glow)


def centred_text(draw, centre, text, typeface, fill):
    x, y = centre
    draw.text((s(x), s(y)), text, font=typeface, fill=fill, anchor="mm")


def draw_skin():
    canvas = Image.new("RGB", (s(WIDTH), s(HEIGHT)), (0, 0, 0))
    shape = body_shape()

    # The body: a vertical gradient, a dark edge and a light rim just inside it.
    canvas.paste(BODY_EDGE, (0, 0), shape)
    inner = Image.new("L", canvas.size, 0)
    x0, y0, x1, y1 = BODY
    ImageDraw.Draw(inner).rounded_rectangle(box((x0 + 3, y0 + 3, x1 - 3, y1 - 3)),
                                            radius=s(BODY_RADIUS - 3), fill=255)
    canvas.paste(BODY_RIM, (0, 0), inner)
    face = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(face).rounded_rectangle(box((x0 + 5, y0 + 6, x1 - 5, y1 - 5)),
                                           radius=s(BODY_RADIUS - 5), fill=255)
    canvas.paste(gradient(BODY_TOP, BODY_BOTTOM, canvas.size), (0, 0), face)
    draw = ImageDraw.Draw(canvas)

    # A groove across the lower body, under the controls.
    draw.rounded_rectangle(box((60, 508, 440, 512)), radius=s(2), fill=BODY_EDGE)
    draw.rounded_rectangle(box((60, 512, 440, 514)), radius=s(1), fill=BODY_RIM)

    # The name over the screen.
    centred_text(draw, (236, 66), "Zantivar", font("DejaVuSans-BoldOblique.ttf", 34), LABEL)

    # The bezel, with a fine light edge, and the plain screen inside it.
    draw.rounded_rectangle(box(BEZEL), radius=s(24), fill=BEZEL_EDGE)
    bx0, by0, bx1, by1 = BEZEL
    draw.rounded_rectangle(box((bx0 + 2, by0 + 2, bx1 - 2, by1 - 2)), radius=s(22),
                           fill=BEZEL_COLOUR)
    sx0, sy0, sx1, sy1 = SCREEN
    draw.rectangle(box((sx0 - 2, sy0 - 2, sx1 + 3, sy1 + 3)), fill=(0x0E, 0x12, 0x18))
    draw.rectangle(box((sx0, sy0, sx1 + 1, sy1 + 1)), fill=SCREEN_COLOUR)
    small = font("DejaVuSans-Bold.ttf", 10)
    centred_text(draw, (251, 318), "96 x 64 DOT MATRIX", small, (0x8A, 0x96, 0xAC))
    # The power lamp at the bezel's left.
    disc(draw, (125, 190), 4.5, (0x0E, 0x12, 0x18))
    disc(draw, (125, 190), 3.2, (0xB8, 0x2A, 0x22))
    centred_text(draw, (125, 205), "ON", font("DejaVuSans-Bold.ttf", 8), (0x8A, 0x96, 0xAC))

    # The four-way pad in a round recess.
    px, py = PAD_CENTRE
    disc(draw, (px, py), PAD_ARM + 14, RECESS)
    disc(draw, (px, py + 1), PAD_ARM + 12, (0x1F, 0x33, 0x55))
    half = PAD_THICKNESS / 2
    for dx, dy, fill in ((2, 3, (0x10, 0x12, 0x18)), (0, 0, PAD_COLOUR)):
        draw.rounded_rectangle(box((px - PAD_ARM + dx, py - half + dy, px + PAD_ARM + dx,
                                    py + half + dy)), radius=s(7), fill=fill)
        draw.rounded_rectangle(box((px - half + dx, py - PAD_ARM + dy, px + half + dx,
                                    py + PAD_ARM + dy)), radius=s(7), fill=fill)
    draw.rounded_rectangle(box((px - PAD_ARM + 3, py - half + 2, px + PAD_ARM - 3, py - half + 5)),
                           radius=s(2), fill=PAD_LIGHT)
    draw.rounded_rectangle(box((px - half + 3, py - PAD_ARM + 2, px + half - 3, py - PAD_ARM + 5)),
                           radius=s(2), fill=PAD_LIGHT)
    disc(draw, (px, py), 9, (0x24, 0x26, 0x2C))
    arrow = (0x6A, 0x70, 0x7E)
    tip, base, spread = PAD_ARM - 9, PAD_ARM - 21, 8
    for ax, ay in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        points = [(px + ax * tip, py + ay * tip),
                  (px + ax * base - ay * spread, py + ay * base - ax * spread),
                  (px + ax * base + ay * spread, py + ay * base + ax * spread)]
        draw.polygon([(s(x), s(y)) for x, y in points], fill=arrow)

    # A and B on a slanted pill.
    (ax_, ay_), (bx_, by_) = BUTTON_A, BUTTON_B
    pill = Image.new("L", canvas.size, 0)
    ImageDraw.Draw(pill).line([(s(ax_), s(ay_)), (s(bx_), s(by_))], fill=255,
                              width=s(2 * BUTTON_RADIUS + 22))
    disc(ImageDraw.Draw(pill), BUTTON_A, BUTTON_RADIUS + 11, 255)
    disc(ImageDraw.Draw(pill), BUTTON_B, BUTTON_RADIUS + 11, 255)
    canvas.paste(RECESS, (0, 0), pill)
    round_button(canvas, BUTTON_A, BUTTON_RADIUS, RED, RED_LIGHT, RED_DARK)
    round_button(canvas, BUTTON_B, BUTTON_RADIUS, RED, RED_LIGHT, RED_DARK)
    draw = ImageDraw.Draw(canvas)
    letters = font("DejaVuSans-Bold.ttf", 17)
    centred_text(draw, (ax_ + 2, ay_ + BUTTON_RADIUS + 22), "A", letters, LABEL)
    centred_text(draw, (bx_ - 2, by_ + BUTTON_RADIUS + 22), "B", letters, LABEL)

    # C, up on the right, beside the screen.
    cx, cy = BUTTON_C
    disc(draw, (cx, cy), BUTTON_C_RADIUS + 7, RECESS)
    round_button(canvas, BUTTON_C, BUTTON_C_RADIUS, SLATE, SLATE_LIGHT, SLATE_DARK)
    draw = ImageDraw.Draw(canvas)
    centred_text(draw, (cx, cy), "C", font("DejaVuSans-Bold.ttf", 15), SLATE_DARK)

    # The small power button between the pad and the buttons.
    wx, wy = POWER
    draw.rounded_rectangle(box((wx - 15, wy - 10, wx + 15, wy + 10)), radius=s(10), fill=RECESS)
    draw.rounded_rectangle(box((wx - 11, wy - 6, wx + 12, wy + 8)), radius=s(7), fill=SLATE_DARK)
    draw.rounded_rectangle(box((wx - 11, wy - 7, wx + 11, wy + 6)), radius=s(7), fill=SLATE)
    draw.rounded_rectangle(box((wx - 8, wy - 5, wx + 8, wy - 3)), radius=s(1), fill=SLATE_LIGHT)
    centred_text(draw, (wx, wy + 20), "POWER", font("DejaVuSans-Bold.ttf", 8), LABEL)

    # The speaker: rows of holes, lower right.
    for row in range(4):
        for col in range(6 - (row % 2)):
            hx = 370 + col * 12 + (row % 2) * 6
            hy = 534 + row * 10
            disc(draw, (hx, hy), 2.6, (0x12, 0x1E, 0x33))
    # Grip lines, lower left.
    for i in range(5):
        draw.rounded_rectangle(box((70 + i * 12, 530, 74 + i * 12, 566)), radius=s(2),
                               fill=(0x1C, 0x2E, 0x4C))

    skin = canvas.resize((WIDTH, HEIGHT), Image.LANCZOS)
    mask = shape.resize((WIDTH, HEIGHT), Image.BOX).point(lambda v: 255 if v >= 128 else 0)
    # Nothing of the skin shows outside the outline: keep it black there.
    skin = Image.composite(skin, Image.new("RGB", skin.size, (0, 0, 0)), mask)
    # The screen area is one flat colour, whatever the reduction did to its edge.
    ImageDraw.Draw(skin).rectangle(SCREEN, fill=SCREEN_COLOUR)
    return skin, mask


def to_palette(skin):
    """256 colours, no dithering; the screen colour and black are exact entries."""
    paletted = skin.quantize(colors=254, method=Image.Quantize.MEDIANCUT,
                             dither=Image.Dither.NONE)
    palette = paletted.getpalette()[: 3 * 254]
    palette += list(SCREEN_COLOUR) + [0, 0, 0]
    paletted.putpalette(palette)
    pixels = paletted.load()
    source = skin.load()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if source[x, y] == SCREEN_COLOUR:
                pixels[x, y] = 254
            elif source[x, y] == (0, 0, 0):
                pixels[x, y] = 255
    return paletted


def main():
    skin, mask = draw_skin()
    paletted = to_palette(skin)
    paletted.save(os.path.join(HERE, "skin.png"), optimize=False)
    mask.convert("1").save(os.path.join(HERE, "shape_mask.png"), optimize=False)


if __name__ == "__main__":
    main()
