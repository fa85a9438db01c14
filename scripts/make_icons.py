#!/usr/bin/env python3
"""Draws Tarnwell's icons and writes them as .ico files into resources/.

idle.ico is the idle look: a grey envelope. new_mail.ico is the new-mail look: a yellow
envelope, white inside its open flap, with a red dot. Both serve the tray and the window.
attention.ico is the tray's look for a mailbox that needs the user: the grey envelope with
an orange dot holding a white exclamation mark.
Each file holds the picture at 16, 20, 24, 32, 40 and 48 pixels (the sizes Windows asks
for at 100 % to 300 % scale), in 32-bit colour with alpha: the dark edge keeps the envelope
sharp on a light task bar, the light body on a dark one. Each size is drawn on its own
pixel grid, so straight edges fall on whole pixels and only the flap and the dot are
smoothed. Run it again after changing a picture; the .ico files are committed, so the build
does not need it.

    scripts/make_icons.py                   writes resources/idle.ico, new_mail.ico and
                                            attention.ico
    scripts/make_icons.py --preview DIR     also writes DIR/icons.png: every size, enlarged,
                                            on a dark and a light task bar
"""
import argparse
import os
import struct
import zlib

SIZES = (16, 20, 24, 32, 40, 48)
LIGHT_GREY = (208, 210, 214)
DARK_GREY = (88, 92, 100)
BLACK = (24, 24, 24)
YELLOW = (255, 214, 10)
WHITE = (255, 255, 255)
RED = (224, 32, 32)
ORANGE = (236, 124, 0)
SAMPLES = 4  # subsamples per pixel side for the smoothed shapes


def envelope(size, look):
    """Rows of (red, green, blue, alpha), top row first; look is "idle", "new_mail" or
    "attention"."""
    new_mail = look == "new_mail"
    attention = look == "attention"
    body = YELLOW if new_mail else LIGHT_GREY
    edge = BLACK if new_mail else DARK_GREY
    line = max(1, (size + 8) // 16)  # 1 pixel up to 23, 2 up to 39, 3 at 40 and above
    top, bottom = size * 3 // 16, size - size * 3 // 16  # rows [top, bottom)
    left, right = 0, size  # columns [left, right)
    half = (right - left) / 2.0
    depth = (bottom - top) * 0.6
    # The attention dot is larger, to hold its mark at 16 pixels.
    radius = max(3.5, size / 4.5) if attention else max(2.5, size / 6.0)
    centre = (size - radius - 0.5, radius + 0.5)

    def exclamation(x, y):
        """Whether a point of the attention dot belongs to its white mark."""
        dx, dy = abs(x - centre[0]), (y - centre[1]) / radius
        if dx > max(0.5, radius * 0.16):
            return False
        return -0.62 <= dy <= 0.18 or 0.36 <= dy <= 0.62

    def colour_at(x, y):
        """The colour at a point of the picture (in pixels), or None outside."""
        if new_mail or attention:
            distance = (x - centre[0]) ** 2 + (y - centre[1]) ** 2
            if distance <= radius * radius:
                if attention:
                    return WHITE if exclamation(x, y) else ORANGE
                return RED
            # A clear ring sets the dot off the envelope on any task bar.
            if distance <= (radius + line * 0.75) ** 2:
                return None
        if not (left <= x < right and top <= y < bottom):
            return None
        if x < left + line or x >= right - line or y < top + line or y >= bottom - line:
            return edge
        # The flap: two lines from the top corners meeting below the middle.
        flap_y = top + depth * (1 - abs(x - left - half) / half)
        if abs(y - flap_y) < line * 0.75:
            return edge
        return WHITE if new_mail and y < flap_y else body

    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            red = green = blue = covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c is not None:
                        red, green, blue, covered = red + c[0], green + c[1], blue + c[2], covered + 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(red / covered), round(green / covered), round(blue / covered),
                            round(255 * covered / (SAMPLES * SAMPLES))))
        rows.append(row)
    return rows


def bitmap_image(rows):
    """One icon image: a 32-bit bottom-up bitmap with alpha, and the mask older systems read."""
    size = len(rows)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (red, green, blue, alpha) in enumerate(row):
            pixels += struct.pack("<BBBB", blue, green, red, alpha)
            if alpha == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + bytes(pixels) + bytes(mask)


def ico_bytes(pictures):
    """An .ico file of the pictures, smallest first."""
    images = [bitmap_image(rows) for rows in pictures]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for rows, image in zip(pictures, images):
        size = len(rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + entries + b"".join(images)


def png_bytes(rows):
    """A plain RGB PNG of rows of (red, green, blue)."""
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    height, width = len(rows), len(rows[0])
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def preview(pictures_by_look, path, scale=6, gap=8):
    """Every picture at every size, enlarged, on a dark and on a light task bar."""
    bars = ((32, 32, 32), (243, 243, 243))
    width = gap + sum(size * scale + gap for size in SIZES)
    band = max(SIZES) * scale + 2 * gap
    height = band * len(bars) * len(pictures_by_look)
    canvas = [[(0, 0, 0)] * width for _ in range(height)]
    y0 = 0
    for bar in bars:
        for pictures in pictures_by_look:
            for y in range(y0, y0 + band):
                canvas[y] = [bar] * width
            x0 = gap
            for rows in pictures:
                for y, row in enumerate(rows):
                    for x, (red, green, blue, alpha) in enumerate(row):
                        a = alpha / 255.0
                        c = tuple(round(v * a + b * (1 - a)) for v, b in zip((red, green, blue), bar))
                        for dy in range(scale):
                            line = canvas[y0 + gap + y * scale + dy]
                            line[x0 + x * scale:x0 + (x + 1) * scale] = [c] * scale
                x0 += len(rows) * scale + gap
            y0 += band
    with open(path, "wb") as out:
        out.write(png_bytes(canvas))


def main():
    parser = argparse.ArgumentParser(description="Draws Tarnwell's icons into resources/.")
    parser.add_argument("--preview", metavar="DIR", help="also write DIR/icons.png")
    args = parser.parse_args()
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    looks = []
    for name in ("idle", "new_mail", "attention"):
        pictures = [envelope(size, name) for size in SIZES]
        looks.append(pictures)
        with open(os.path.join(folder, name + ".ico"), "wb") as out:
            out.write(ico_bytes(pictures))
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        preview(looks, os.path.join(args.preview, "icons.png"))


if __name__ == "__main__":
    main()
