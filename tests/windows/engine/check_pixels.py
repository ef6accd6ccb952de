#!/usr/bin/env python3
"""Counts exact colours in a region of a screenshot and checks them.

  check_pixels.py IMAGE X Y W H NAME=RRGGBB:MIN_FRACTION_OR_COUNT ...

A minimum below 1 is a fraction of the region, otherwise a pixel count.
Prints one line per expectation; exits 1 when any is not met.
"""
import subprocess
import sys
from collections import Counter


def read_ppm(image, *options):
    """(width, height, RGB bytes) of `image` after ImageMagick's `options`."""
    ppm = subprocess.run(["convert", image, *options, "-depth", "8", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos:pos + width * height * 3]


def read_rgb(image, x, y, w, h):
    """The pixels of a region of `image` as (r, g, b) tuples, row by row."""
    _, _, data = read_ppm(image, "-crop", f"{w}x{h}+{x}+{y}", "+repage")
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def read_region(image, x, y, w, h):
    pixels = read_rgb(image, x, y, w, h)
    return len(pixels), Counter(bytes(p).hex().upper() for p in pixels)


def main():
    image, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    total, counts = read_region(image, x, y, w, h)
    failed = False
    for check in sys.argv[6:]:
        name, rest = check.split("=", 1)
        colour, minimum = rest.split(":")
        need = float(minimum) * total if float(minimum) < 1 else float(minimum)
        got = counts.get(colour.upper(), 0)
        ok = got >= need
        failed |= not ok
        print(f"{'ok' if ok else 'FAIL'}: {name} #{colour} covers {got} px (need {int(need)})")
    if failed:
        print("most common colours: " + ", ".join(f"#{c} {n}" for c, n in counts.most_common(8)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
