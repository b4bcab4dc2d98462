#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws the pictures of the About window and the key reconfiguration window (420 x 400
each) and their two OK buttons (114 x 47 and 120 x 48), as PNG next to this script; the
program bundles them as Qt resources (src/shell/forms.qrc).

Run from anywhere: /usr/bin/python3 assets/draw_forms.py
The output depends only on this script, draw_skin.py (the handheld, drawn once for both
pictures), Pillow, the bundled display font fonts/LeckerliOne-Regular.ttf (from Debian's
fonts-leckerli-one) and the DejaVu fonts (fonts-dejavu-core).
"""

import os
import sys

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import draw_skin  # noqa: E402

WIDTH, HEIGHT = 420, 400
SCALE = 4  # drawn at four times the size, then reduced: smooth edges
GREY = (0x55, 0x55, 0x55)  # the labels' background: the pictures match it
YELLOW = (0xFF, 0xFF, 0x00)  # the labels' text colour
DISPLAY_FONT = os.path.join(HERE, "fonts", "LeckerliOne-Regular.ttf")
DEJAVU = "/usr/share/fonts/truetype/dejavu"

# The key window's handheld is the skin's device at this scale and offset: its controls
# then lie on the window's hotspots (pad around (94, 291), A at (230, 272), ...).
DEVICE_SCALE = 0.532
DEVICE_OFFSET = (17, 67)

# Places of the window's components that the pictures leave room for or frame.
ABOUT_OK = (293, 340, 114, 47)
KEYS_OK = (288, 336, 120, 48)

SHADOW = (0x22, 0x22, 0x22)
DEEP = (0x3C, 0x3C, 0x3C)
PALE = (0xD8, 0xD8, 0xB0)


def s(value):
    return int(round(value * SCALE))


def box(b):
    return tuple(s(v) for v in b)


def display_font(size):
    if not os.path.exists(DISPLAY_FONT):
        sys.exit(f"draw_forms: {DISPLAY_FONT} is missing")
    return ImageFont.truetype(DISPLAY_FONT, s(size))


def dejavu(name, size):
    path = os.path.join(DEJAVU, name)
    if not os.path.exists(path):
        sys.exit(f"draw_forms: {path} is missing (Debian package fonts-dejavu-core)")
    return ImageFont.truetype(path, s(size))


def canvas(size, colour=GREY):
    w, h = size
    return Image.new("RGB", (s(w), s(h)), colour)


def reduce(picture, size):
    return picture.resize(size, Image.LANCZOS)


def shadowed_text(picture, centre, text, typeface, fill, offset=2.0, blur=1.5):
    """Text centred on centre with a soft dark shadow down and to the right."""
    x, y = centre
    shade = Image.new("L", picture.size, 0)
    ImageDraw.Draw(shade).text((s(x + offset), s(y + offset)), text, font=typeface,
                               fill=200, anchor="mm")
    shade = shade.filter(ImageFilter.GaussianBlur(s(blur)))
    picture.paste(SHADOW, (0, 0), shade)
    ImageDraw.Draw(picture).text((s(x), s(y)), text, font=typeface, fill=fill, anchor="mm")


def wrapped_text(draw, left, top, width, text, typeface, fill, spacing=4):
    """Left-aligned text broken into lines no wider than width."""
    words = text.split()
    lines, line = [], ""
    for word in words:
        trial = (line + " " + word).strip()
        if draw.textlength(trial, font=typeface) <= s(width) or not line:
            line = trial
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    ascent, descent = typeface.getmetrics()
    y = s(top)
    for line in lines:
        draw.text((s(left), y), line, font=typeface, fill=fill)
        y += ascent + descent + s(spacing)


def button_well(draw, place):
    """A sunken frame around the place an OK button takes."""
    x, y, w, h = place
    draw.rounded_rectangle(box((x - 5, y - 5, x + w + 5, y + h + 5)), radius=s(14), fill=DEEP)
    draw.rounded_rectangle(box((x - 5, y - 3, x + w + 5, y + h + 5)), radius=s(14),
                           outline=(0x6A, 0x6A, 0x6A), width=s(1))


# ---------------------------------------------------------------------------------------
# The OK buttons.

def draw_ok(size):
    """A raised pill on grey with "OK" in the display font."""
    w, h = size
    picture = canvas(size)
    draw = ImageDraw.Draw(picture)
    draw.rounded_rectangle(box((2, 3, w - 2, h - 1)), radius=s(h / 2 - 3), fill=SHADOW)
    draw.rounded_rectangle(box((2, 2, w - 3, h - 3)), radius=s(h / 2 - 3),
                           fill=(0x8A, 0x70, 0x10))
    face = Image.new("L", picture.size, 0)
    ImageDraw.Draw(face).rounded_rectangle(box((4, 4, w - 5, h - 5)), radius=s(h / 2 - 5),
                                           fill=255)
    picture.paste(draw_skin.gradient((0xFF, 0xE0, 0x4A), (0xD0, 0x9A, 0x12), picture.size),
                  (0, 0), face)
    draw = ImageDraw.Draw(picture)
    draw.rounded_rectangle(box((12, 6, w - 13, 11)), radius=s(2.5), fill=(0xFF, 0xF2, 0xA8))
    draw.text((s(w / 2), s(h / 2 + 1)), "OK", font=display_font(h * 0.52),
              fill=(0x3A, 0x2A, 0x08), anchor="mm")
    return reduce(picture, size)


# ---------------------------------------------------------------------------------------
# The About picture: the logo, the mascot and the credits.

def draw_mascot(picture, centre, size):
    """Pip, the project's mascot: a round green critter with a pixel on its antenna
    and a tiny cartridge in its hands."""
    draw = ImageDraw.Draw(picture)
    cx, cy = centre
    r = size / 2
    body = (0x4C, 0xC2, 0x8A)
    belly = (0xA8, 0xEA, 0xC4)
    dark = (0x1E, 0x5E, 0x44)
    # Antenna with its square pixel.
    draw.line([(s(cx + r * 0.1), s(cy - r * 0.9)), (s(cx + r * 0.35), s(cy - r * 1.45))],
              fill=dark, width=s(3))
    px, py = cx + r * 0.38, cy - r * 1.5
    draw.rectangle(box((px - 7, py - 7, px + 7, py + 7)), fill=YELLOW, outline=dark,
                   width=s(2))
    # Feet and the shadow under them.
    draw.ellipse(box((cx - r * 0.9, cy + r * 0.88, cx + r * 0.9, cy + r * 1.08)), fill=SHADOW)
    for side in (-1, 1):
        fx = cx + side * r * 0.45
        draw.ellipse(box((fx - r * 0.3, cy + r * 0.72, fx + r * 0.3, cy + r * 1.0)), fill=dark)
    # The body, its belly and a shine.
    draw.ellipse(box((cx - r - 2, cy - r - 2, cx + r + 2, cy + r + 2)), fill=dark)
    draw.ellipse(box((cx - r, cy - r, cx + r, cy + r)), fill=body)
    draw.ellipse(box((cx - r * 0.62, cy - r * 0.05, cx + r * 0.62, cy + r * 0.9)), fill=belly)
    draw.ellipse(box((cx - r * 0.7, cy - r * 0.78, cx - r * 0.3, cy - r * 0.45)),
                 fill=(0xC8, 0xF6, 0xDA))
    # Eyes and smile.
    for side in (-1, 1):
        ex, ey = cx + side * r * 0.36, cy - r * 0.3
        draw.ellipse(box((ex - r * 0.22, ey - r * 0.26, ex + r * 0.22, ey + r * 0.26)),
                     fill=(0xFF, 0xFF, 0xFF), outline=dark, width=s(1.5))
        draw.ellipse(box((ex - r * 0.09 + side * 2, ey - r * 0.08, ex + r * 0.11 + side * 2,
                          ey + r * 0.16)), fill=(0x10, 0x10, 0x10))
    draw.arc(box((cx - r * 0.3, cy - r * 0.2, cx + r * 0.3, cy + r * 0.22)), 20, 160,
             fill=dark, width=s(3))
    # The cartridge it holds up, and the two hands on it.
    kx, ky = cx + r * 0.05, cy + r * 0.5
    draw.rounded_rectangle(box((kx - r * 0.42, ky - r * 0.3, kx + r * 0.42, ky + r * 0.3)),
                           radius=s(3), fill=(0x5A, 0x62, 0x74), outline=(0x2A, 0x2E, 0x38),
                           width=s(1.5))
    draw.rectangle(box((kx - r * 0.28, ky - r * 0.18, kx + r * 0.28, ky + r * 0.08)),
                   fill=(0xE8, 0xC8, 0x4A))
    for side in (-1, 1):
        hx = kx + side * r * 0.45
        draw.ellipse(box((hx - r * 0.14, ky - r * 0.12, hx + r * 0.14, ky + r * 0.16)),
                     fill=body, outline=dark, width=s(1.5))


def draw_dot_row(draw, left, top, columns, rows, pitch, pattern):
    """A strip of LCD dots, dark where pattern says so."""
    for row in range(rows):
        for col in range(columns):
            on = pattern(col, row)
            x, y = left + col * pitch, top + row * pitch
            draw.rectangle(box((x, y, x + pitch - 1.2, y + pitch - 1.2)),
                           fill=(0x2E, 0x3A, 0x2C) if on else (0x86, 0x9E, 0x82))


def draw_about():
    picture = canvas((WIDTH, HEIGHT))
    draw = ImageDraw.Draw(picture)

    # A soft lighter panel behind the logo.
    draw.rounded_rectangle(box((10, 10, 410, 196)), radius=s(18), fill=(0x5E, 0x5E, 0x5E))
    draw.rounded_rectangle(box((10, 10, 410, 196)), radius=s(18), outline=(0x6C, 0x6C, 0x6C),
                           width=s(1.5))

    # The logo: the name in the display font over a strip of LCD dots.
    shadowed_text(picture, (262, 68), "Zantivar", display_font(66), YELLOW, offset=3, blur=2)
    draw = ImageDraw.Draw(picture)
    draw.rounded_rectangle(box((150, 118, 376, 148)), radius=s(4), fill=(0x1C, 0x22, 0x2E))
    draw.rectangle(box((154, 122, 372, 144)), fill=(0x92, 0xAC, 0x8F))
    wave = [2, 3, 4, 4, 3, 2, 1, 0, 0, 1]
    draw_dot_row(draw, 156, 123.5, 54, 5, 4,
                 lambda c, r: r >= 4 - wave[c % len(wave)] // 1 and (c % 10) < 9)
    draw.text((s(263), s(170)), "a handheld in your desktop", font=dejavu("DejaVuSans-Bold.ttf", 13),
              fill=PALE, anchor="mm")

    # Pip, waving the cartridge at the left of the logo.
    draw_mascot(picture, (78, 112), 86)
    draw = ImageDraw.Draw(picture)

    # Credits between the window's text lines (which sit at 208, 232 and 288).
    draw.line(box((40, 258, 380, 258)), fill=(0x70, 0x70, 0x70), width=s(1))
    small = dejavu("DejaVuSans.ttf", 10.5)
    draw.text((s(210), s(270)), "Pictures drawn by the Zantivar developers with Pillow",
              font=small, fill=PALE, anchor="mm")
    draw.line(box((40, 282, 380, 282)), fill=(0x70, 0x70, 0x70), width=s(1))
    draw.text((s(210), s(318)), "Free software for public-domain and home-made cartridges",
              font=small, fill=PALE, anchor="mm")
    wrapped_text(draw, 18, 342, 260,
                 "Lettering: Leckerli One, under the SIL Open Font License",
                 dejavu("DejaVuSans.ttf", 10), (0xB8, 0xB8, 0xA0))
    draw.text((s(18), s(378)), "Pip the critter says hello!", font=display_font(15),
              fill=YELLOW)

    button_well(draw, ABOUT_OK)
    return reduce(picture, (WIDTH, HEIGHT))


# ---------------------------------------------------------------------------------------
# The key reconfiguration picture: the handheld, the title and the OK button's place.

def draw_keys():
    skin, _ = draw_skin.draw_skin()
    w = round(draw_skin.WIDTH * DEVICE_SCALE)
    h = round(draw_skin.HEIGHT * DEVICE_SCALE)
    device = skin.resize((w, h), Image.LANCZOS)
    # The outline's coverage, for a smooth edge on the grey.
    alpha = draw_skin.body_shape().resize((w, h), Image.BOX)

    picture = canvas((WIDTH, HEIGHT))
    draw = ImageDraw.Draw(picture)
    shadowed_text(picture, (210, 32), "Keys Reconfiguration", display_font(34), YELLOW,
                  offset=2.5, blur=2)
    draw = ImageDraw.Draw(picture)

    # The hint beside the device.
    draw.rounded_rectangle(box((284, 80, 412, 232)), radius=s(10), fill=(0x5E, 0x5E, 0x5E),
                           outline=(0x6C, 0x6C, 0x6C), width=s(1.5))
    draw.text((s(348), s(98)), "How to", font=display_font(18), fill=YELLOW, anchor="mm")
    wrapped_text(draw, 293, 114, 112,
                 "Point at a button of the handheld, or at its screen for Shake, "
                 "click it, then press the key that is to drive it.",
                 dejavu("DejaVuSans.ttf", 11), PALE, spacing=3)

    button_well(draw, KEYS_OK)
    picture = reduce(picture, (WIDTH, HEIGHT))

    # A soft shadow under the device, then the device itself.
    x, y = DEVICE_OFFSET
    shade = Image.new("L", picture.size, 0)
    shade.paste(alpha.point(lambda v: v * 3 // 4), (x + 3, y + 4))
    shade = shade.filter(ImageFilter.GaussianBlur(3))
    picture.paste(SHADOW, (0, 0), shade)
    picture.paste(device, (x, y), alpha)
    return picture


def main():
    draw_about().save(os.path.join(HERE, "about.png"), optimize=True)
    draw_keys().save(os.path.join(HERE, "keys.png"), optimize=True)
    draw_ok((ABOUT_OK[2], ABOUT_OK[3])).save(os.path.join(HERE, "ok_about.png"), optimize=True)
    draw_ok((KEYS_OK[2], KEYS_OK[3])).save(os.path.join(HERE, "ok_keys.png"), optimize=True)


if __name__ == "__main__":
    main()
