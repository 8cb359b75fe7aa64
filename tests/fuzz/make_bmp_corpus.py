#!/usr/bin/env python3
"""Writes the seed corpus of the BMP decoder's fuzz target: a few valid
skins-in-miniature and the malformed shapes a decoder must survive. Run it
from this folder; its output is committed."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bmp_corpus")


def bmp(width, height, bits, pixels, palette=None, clr_used=None, compression=0,
        planes=1, info_size=40, offset=None):
    stride = ((width * bits + 31) // 32) * 4
    pal = b""
    if bits == 8:
        palette = palette if palette is not None else [(i, 255 - i, i // 2) for i in range(256)]
        pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    rows = []
    h = abs(height)
    for y in range(h):
        row = bytes(pixels(x, y) for x in range(width * (3 if bits == 24 else 1)))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    off = offset if offset is not None else 14 + info_size + len(pal)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, planes, bits, compression,
                       len(data), 2835, 2835,
                       clr_used if clr_used is not None else (len(palette) if bits == 8 else 0), 0)
    info += b"\0" * (info_size - 40)
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pal) + len(data), 0, 0, off)
    return head + info + pal + data


def bmp_masked(width, height, bits, pixel, masks=None, info_size=40):
    """16 or 32 bits a pixel; with `masks` (red, green, blue[, alpha]) as
    BI_BITFIELDS, in the header from 52 bytes on, else right after it."""
    stride = ((width * bits + 31) // 32) * 4
    rows = []
    for y in range(abs(height)):
        row = b"".join(struct.pack("<H" if bits == 16 else "<I", pixel(x, y)) for x in range(width))
        rows.append(row + b"\0" * (stride - len(row)))
    data = b"".join(rows)
    compression = 3 if masks else 0
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression, len(data), 2835, 2835, 0, 0)
    extra = b""
    if masks and info_size >= 52:
        info += b"".join(struct.pack("<I", m) for m in masks)
    elif masks:
        extra = b"".join(struct.pack("<I", m) for m in masks[:3])
    info += b"\0" * (info_size - len(info))
    off = 14 + len(info) + len(extra)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    return head + info + extra + data


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "valid8_13x7.bmp": bmp(13, 7, 8, lambda x, y: (x * 7 + y) & 255),
        "valid8_topdown.bmp": bmp(5, -3, 8, lambda x, y: x + y),
        "valid8_short_palette.bmp": bmp(4, 2, 8, lambda x, y: x * 60, palette=[(1, 2, 3), (4, 5, 6)]),
        "valid24_3x3.bmp": bmp(3, 3, 24, lambda x, y: (x * 31 + y) & 255),
        "valid24_v5_header.bmp": bmp(2, 2, 24, lambda x, y: x, info_size=124),
        "rle8.bmp": bmp(4, 4, 8, lambda x, y: 1, compression=1),
        "bits16.bmp": bmp(4, 4, 24, lambda x, y: 1)[:28] + b"\x10\x00" + bmp(4, 4, 24, lambda x, y: 1)[30:],
        "palette_too_big.bmp": bmp(2, 2, 8, lambda x, y: 0, clr_used=100000),
        "offset_past_end.bmp": bmp(2, 2, 8, lambda x, y: 0, offset=0xFFFFFF00),
        "huge_dimensions.bmp": bmp(1, 1, 8, lambda x, y: 0)[:18] + struct.pack("<ii", 0x7FFFFFFF, -0x80000000)
        + bmp(1, 1, 8, lambda x, y: 0)[26:],
        "truncated_pixels.bmp": bmp(16, 16, 24, lambda x, y: x)[:-40],
        "header_only.bmp": b"BM" + b"\0" * 12,
        "empty.bmp": b"",
        "valid16_555_3x2.bmp": bmp_masked(3, 2, 16, lambda x, y: (x * 0x1234 + y * 0x0421) & 0x7FFF),
        "valid16_565_bitfields.bmp": bmp_masked(3, -2, 16, lambda x, y: x * 0x0841 + y,
                                                masks=(0xF800, 0x07E0, 0x001F)),
        "valid32_rgb_2x2.bmp": bmp_masked(2, 2, 32, lambda x, y: 0xFF000000 | (x * 0x405060) | y),
        "valid32_bitfields_v5_alpha.bmp": bmp_masked(2, 2, 32, lambda x, y: 0x80000000 | (x << 16) | (y << 8),
                                                     masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000),
                                                     info_size=124),
        "bitfields_gap_in_mask.bmp": bmp_masked(2, 2, 16, lambda x, y: x, masks=(0xF00F, 0x07E0, 0x001F)),
        "bitfields_masks_cut_off.bmp": bmp_masked(1, 1, 32, lambda x, y: 0, masks=(0xFF0000, 0xFF00, 0xFF))[:60],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
