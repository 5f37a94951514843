#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes a Windows icon file from square PNG pictures, one entry per picture, in the order given.

    make_ico.py OUT.ico KIND:PICTURE.png ...

KIND is how the entry is stored:
  png   the PNG itself (32-bit RGBA), as Windows Vista and later read the large sizes;
  bmp   a 32-bit bitmap with alpha and its mask, which every Windows reads;
  vga   a 16-colour bitmap in the standard 16-colour palette, for 16-colour screens; each pixel
        takes the nearest palette colour, so draw it in palette colours.
Pixels are read with ImageMagick's convert; the output depends on nothing but the pictures.
"""
import struct
import subprocess
import sys

VGA = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
       (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
       (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
       (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]


def convert(path, *args):
    return subprocess.run(["convert", path, *args], check=True, capture_output=True).stdout


def size_of(path):
    w, h = convert(path, "-format", "%w %h", "info:").split()
    if w != h:
        sys.exit(f"{path}: not square ({w.decode()} x {h.decode()})")
    return int(w)


def rgba(path, size):
    data = convert(path, "-depth", "8", "rgba:-")
    assert len(data) == size * size * 4
    return [data[i:i + 4] for i in range(0, len(data), 4)]


def rows_bottom_up(pixels, size):
    return [pixels[y * size:(y + 1) * size] for y in reversed(range(size))]


def pad4(row):
    return row + b"\0" * (-len(row) % 4)


def and_mask(pixels, size):
    out = b""
    for row in rows_bottom_up(pixels, size):
        bits = bytearray((size + 7) // 8)
        for x, p in enumerate(row):
            if p[3] < 128:  # transparent: the screen shows through
                bits[x // 8] |= 0x80 >> (x % 8)
        out += pad4(bytes(bits))
    return out


def header(size, bits, image_bytes, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0, colours, 0)


def bmp32(pixels, size):
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in rows_bottom_up(pixels, size) for p in row)
    mask = and_mask(pixels, size)
    return header(size, 32, len(xor) + len(mask), 0) + xor + mask


def nearest(p):
    return min(range(16), key=lambda i: sum((p[c] - VGA[i][c]) ** 2 for c in range(3)))


def bmp4(pixels, size):
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in VGA)
    xor = b""
    for row in rows_bottom_up(pixels, size):
        line = bytearray((size + 1) // 2)
        for x, p in enumerate(row):
            line[x // 2] |= nearest(p) << (4 if x % 2 == 0 else 0)
        xor += pad4(bytes(line))
    mask = and_mask(pixels, size)
    return header(size, 4, len(xor) + len(mask), 16) + palette + xor + mask


def png32(path):
    # Always RGBA and without time stamps, whatever the source PNG is.
    return convert(path, "-define", "png:color-type=6", "-define", "png:exclude-chunks=date,time",
                   "PNG32:-")


def main(out, specs):
    entries = []
    for spec in specs:
        kind, path = spec.split(":", 1)
        size = size_of(path)
        if size > 256:
            sys.exit(f"{path}: an icon entry is at most 256 pixels")
        if kind == "png":
            data, bits, colours = png32(path), 32, 0
        elif kind == "bmp":
            data, bits, colours = bmp32(rgba(path, size), size), 32, 0
        elif kind == "vga":
            data, bits, colours = bmp4(rgba(path, size), size), 4, 16
        else:
            sys.exit(f"unknown kind {kind} (png, bmp, vga)")
        entries.append((size, bits, colours, data))
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    for size, bits, colours, data in entries:
        # 256 is written as 0 in the one-byte width and height.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + b"".join(e[3] for e in entries))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
