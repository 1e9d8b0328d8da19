# Writes TwinPurger.ico next to this script, deterministically: two 32x32
# images (16 colours at 4 bpp, 256 colours at 8 bpp) of two overlapping
# pages, the front one marked with a red minus, each with its AND mask.

import os
import struct

SIZE = 32

# Colours of the artwork.
CLEAR = None
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
SILVER = (192, 192, 192)
NAVY = (0, 0, 128)
MAROON = (128, 0, 0)
RED = (255, 0, 0)
# Used only where the 256-colour palette has room for them.
PAPER = (240, 240, 240)
SHADE = (160, 160, 160)
INK = (51, 102, 204)


def vga16():
    """The 16 colours every display shows."""
    return [
        (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
        (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
        (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
        (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
    ]


def palette256():
    """The 16 display colours, a 6x6x6 colour cube, then a grey ramp."""
    colours = vga16()
    steps = (0, 51, 102, 153, 204, 255)
    for r in steps:
        for g in steps:
            for b in steps:
                colours.append((r, g, b))
    for i in range(256 - len(colours)):
        level = 8 + i * 10
        colours.append((level, level, level))
    return colours[:256]


def page(img, left, top, right, bottom, fill, edge, ink, fold=5):
    """A sheet of paper with its top right corner folded down."""
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            cut = x - (right - fold) > y - top      # beyond the fold line
            if cut:
                continue
            on_edge = x in (left, right) or y in (top, bottom)
            on_fold = x - (right - fold) == y - top
            img[y][x] = edge if (on_edge or on_fold) else fill
    # The folded flap.
    for y in range(top, top + fold + 1):
        x = right - fold
        img[y][x] = edge
    for x in range(right - fold, right + 1):
        img[top + fold][x] = edge
    # Lines of text.
    for y in range(top + 4, bottom - 2, 3):
        end = right - 3 if y > top + fold + 1 else right - fold - 2
        for x in range(left + 3, end + 1):
            img[y][x] = ink


def disc(img, cx, cy, radius, fill, edge):
    """A filled circle centred between pixels at (cx, cy)."""
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= radius - 1.0:
                img[y][x] = fill
            elif d <= radius:
                img[y][x] = edge


def artwork(rich):
    """Rows top to bottom of colours; CLEAR where the background shows."""
    img = [[CLEAR] * SIZE for _ in range(SIZE)]
    back_fill = PAPER if rich else SILVER
    front_ink = INK if rich else NAVY
    page(img, 2, 1, 19, 23, back_fill, GREY, SHADE if rich else GREY)
    page(img, 10, 7, 27, 29, WHITE, BLACK, front_ink)
    disc(img, 24.0, 24.0, 7.5, RED, MAROON)
    for y in (23, 24):
        for x in range(20, 28):
            img[y][x] = WHITE
    return img


def nearest(colours, rgb):
    best, best_d = 0, None
    for i, c in enumerate(colours):
        d = sum((a - b) ** 2 for a, b in zip(c, rgb))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def dib(bits, colours, img):
    """A BITMAPINFOHEADER image: palette, XOR bitmap, then the AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, bits, 0,
                         0, 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colours)
    xor_rows = []
    and_rows = []
    for row in reversed(img):       # bitmaps store the bottom row first
        idx = [0 if c is CLEAR else nearest(colours, c) for c in row]
        if bits == 4:
            data = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, SIZE, 2))
        else:
            data = bytes(idx)
        data += b'\0' * (-len(data) % 4)
        xor_rows.append(data)
        mask = bytearray(SIZE // 8)
        for x, c in enumerate(row):
            if c is CLEAR:
                mask[x // 8] |= 0x80 >> (x % 8)
        mask += b'\0' * (-len(mask) % 4)
        and_rows.append(bytes(mask))
    pixels = b''.join(xor_rows) + b''.join(and_rows)
    header = header[:20] + struct.pack('<I', len(pixels)) + header[24:]
    return header + table + pixels


def main():
    images = [
        (4, 16, dib(4, vga16(), artwork(False))),
        (8, 0, dib(8, palette256(), artwork(True))),
    ]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for bits, count, data in images:
        out += struct.pack('<BBBBHHII', SIZE, SIZE, count, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    out += b''.join(data for _, _, data in images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        'TwinPurger.ico')
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
