#!/usr/bin/python3
"""Reads and writes the LVDS library's bitmaps with PIL (Debian's python3-pil), an independent reader and writer.

The library's layout is not the common one: its file header is 16 bytes, two zero bytes following "BM", so every later
field lies 2 bytes further on. This script converts explicitly between the two layouts, and PIL sees only common files:

  bitmap_pil.py read FILE...
      For each library bitmap FILE, PIL decodes it and FILE.raw receives its pixels: rows top-down, 3 bytes a pixel in
      the file's byte order (blue, green, red; PIL drops the fourth byte of 32-bit pixels). Prints "width height" a
      line per file.
  bitmap_pil.py write RAW WIDTH HEIGHT BITS OUT [RAW WIDTH HEIGHT BITS OUT]...
      PIL writes RAW (rows top-down, BITS / 8 bytes a pixel in the file's byte order: blue, green, red and, at 32
      bits, a fourth byte) as a common bitmap, which OUT receives in the library's layout. PIL stores rows bottom-up.
"""
import io
import struct
import sys

from PIL import Image


def library_to_common(data):
    size, reserved, offset = struct.unpack_from("<III", data, 4)
    return b"BM" + struct.pack("<III", size - 2, reserved, offset - 2) + data[16:]


def common_to_library(data):
    size, reserved, offset = struct.unpack_from("<III", data, 2)
    return b"BM\0\0" + struct.pack("<III", size + 2, reserved, offset + 2) + data[14:]


def read(paths):
    for path in paths:
        with open(path, "rb") as file:
            image = Image.open(io.BytesIO(library_to_common(file.read())))
            image.load()
        red, green, blue = image.convert("RGB").split()[:3]
        with open(path + ".raw", "wb") as raw:
            raw.write(Image.merge("RGB", (blue, green, red)).tobytes())
        print(image.width, image.height)


def write(arguments):
    for start in range(0, len(arguments), 5):
        raw, width, height, bits, out = arguments[start:start + 5]
        with open(raw, "rb") as file:
            pixels = file.read()
        mode, rawmode = ("RGBA", "BGRA") if bits == "32" else ("RGB", "BGR")
        image = Image.frombytes(mode, (int(width), int(height)), pixels, "raw", rawmode)
        common = io.BytesIO()
        image.save(common, "BMP")
        with open(out, "wb") as file:
            file.write(common_to_library(common.getvalue()))


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] not in ("read", "write"):
        sys.exit(__doc__)
    read(sys.argv[2:]) if sys.argv[1] == "read" else write(sys.argv[2:])
