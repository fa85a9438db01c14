#!/usr/bin/env python3
"""Draws Tarnwell's four 16-colour icons and writes them as .ico files into resources/.

TW161 and TW321 are the idle look: a grey envelope. TW162 and TW322 are the new-mail look:
a yellow envelope with a red dot. Run it again after changing a picture; the .ico files are
committed, so the build does not need it.
"""
import os
import struct

# The standard 16-colour palette, as red, green, blue.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GREY, LIGHT_GREY, RED, YELLOW, WHITE = 0, 8, 7, 9, 11, 15
CLEAR = None


def envelope(size, new_mail):
    """Rows of palette indexes (CLEAR where transparent), top row first."""
    body = YELLOW if new_mail else LIGHT_GREY
    edge = BLACK if new_mail else DARK_GREY
    top, bottom = size // 4, size - size // 4 - 1
    left, right = 0, size - 1
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if top <= y <= bottom and left <= x <= right:
                on_border = y in (top, bottom) or x in (left, right)
                # The flap: two lines from the top corners meeting in the middle.
                half = (right - left) / 2.0
                depth = (bottom - top) * 0.6
                flap_y = top + depth * (1 - abs(x - left - half) / half)
                on_flap = abs(y - flap_y) < 0.75
                row.append(edge if on_border or on_flap else (WHITE if new_mail and y < flap_y else body))
            else:
                row.append(CLEAR)
        rows.append(row)
    if new_mail:
        radius = max(2, size // 6)
        cx, cy = size - radius - 1, radius
        for y in range(size):
            for x in range(size):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    rows[y][x] = RED
    return rows


def ico_bytes(rows):
    size = len(rows)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, index in enumerate(row):
            value = 0 if index is CLEAR else index
            if x % 2 == 0:
                line[x // 2] |= value << 4
            else:
                line[x // 2] |= value
            if index is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + bytes(xor) + bytes(mask)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return header + entry + image


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, size, new_mail in (("tw161", 16, False), ("tw162", 16, True),
                                 ("tw321", 32, False), ("tw322", 32, True)):
        with open(os.path.join(folder, name + ".ico"), "wb") as out:
            out.write(ico_bytes(envelope(size, new_mail)))


if __name__ == "__main__":
    main()
