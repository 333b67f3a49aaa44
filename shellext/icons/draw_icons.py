#!/usr/bin/env python3
"""Draws the module's icons: type icons (32 and 16 pixels, 16 colours and
monochrome) and the frames drawn over rendered pictures (32 pixels, 16 colours)."""
import struct

PALETTE = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),(192,192,192),
           (128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),(255,0,255),(0,255,255),(255,255,255)]

def image(size, bpp, pixel, mask):
    """pixel(x, y) -> colour index; mask(x, y) -> True when transparent."""
    row_bytes = ((size * bpp + 31) // 32) * 4
    mask_row = ((size + 31) // 32) * 4
    colours = 1 << bpp
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bpp, 0, 0, 0, 0, colours, 0)
    if bpp == 1:
        pal = bytes([0,0,0,0, 255,255,255,0])
    else:
        pal = b''.join(bytes([b, g, r, 0]) for r, g, b in PALETTE)
    xor = bytearray()
    andm = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray(row_bytes)
        mrow = bytearray(mask_row)
        for x in range(size):
            v = pixel(x, y)
            if bpp == 4:
                row[x // 2] |= (v & 15) << (4 if x % 2 == 0 else 0)
            else:
                if v:
                    row[x // 8] |= 0x80 >> (x % 8)
            if mask(x, y):
                mrow[x // 8] |= 0x80 >> (x % 8)
        xor += row
        andm += mrow
    return header + pal + bytes(xor) + bytes(andm)

def ico(images):
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b''
    for size, bpp, blob in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 16 if bpp == 4 else 2, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
        data += blob
    return out + data

def type_icon(colour, letter_rows):
    def draw(size, bpp):
        s = size / 32.0
        def inside(x, y):
            return 4 * s <= x < 28 * s and 2 * s <= y < 30 * s
        def pixel(x, y):
            if not inside(x, y):
                return 0
            edge = x < 5 * s or x >= 27 * s or y < 3 * s or y >= 29 * s
            band = 6 * s <= y < 12 * s
            if bpp == 1:
                return 0 if edge or band else 1
            return 0 if edge else (colour if band else 15)
        return image(size, bpp, pixel, lambda x, y: not inside(x, y))
    return ico([(32, 4, draw(32, 4)), (16, 4, draw(16, 4)), (32, 1, draw(32, 1)), (16, 1, draw(16, 1))])

def frame_icon(colour, corner):
    def pixel(x, y):
        if corner and x < 10 and y >= 22:
            return 11
        return colour
    def mask(x, y):
        border = x < 2 or x >= 30 or y < 2 or y >= 30
        return not (border or (corner and x < 10 and y >= 22))
    return ico([(32, 4, image(32, 4, pixel, mask))])

icons = {
    102: type_icon(13, 0), 103: type_icon(12, 0), 104: type_icon(10, 0),
    105: type_icon(9, 0), 106: type_icon(3, 0),
    107: frame_icon(4, False), 108: frame_icon(0, False),
    109: frame_icon(4, True), 110: frame_icon(0, True),
}
for number, blob in icons.items():
    with open(f'icon{number}.ico', 'wb') as f:
        f.write(blob)
