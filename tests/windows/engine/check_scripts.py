#!/usr/bin/env python3
"""Checks the script page of the engine's test host (script_page_module.cpp).

  check_scripts.py IMAGE VIEW_X VIEW_Y

Each row holds a line at x 24 and, at x 470, the same line made of the font's
fallback character ("?"), which is what a character that no font has draws as.
A row drew real glyphs when it has ink and differs from its missing-glyph
twin; the emoji row must also be in colour. The complex scripts below them
are checked by check_shaping.py.
Exits 1 when a checked row fails.
"""
import sys

from check_pixels import read_rgb

LEFT, RIGHT, TOP, ROW, SIZE = 24, 470, 24, 52, 26
NAMES = ["English", "German", "Russian", "Greek", "Chinese", "Japanese", "Korean", "emoji"]
CHECKED = 8


def main():
    image, vx, vy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    failures = 0
    width, height = RIGHT - LEFT - 8, ROW - 4
    for row, name in enumerate(NAMES):
        y = vy + TOP + row * ROW - 6
        line = read_rgb(image, vx + LEFT, y, width, height)
        twin = read_rgb(image, vx + RIGHT, y, width, height)
        ink = sum(1 for p in line if min(p) < 160)
        differ = sum(1 for a, b in zip(line, twin) if max(abs(a[i] - b[i]) for i in range(3)) > 60)
        colour = sum(1 for p in line if max(p) - min(p) > 80)
        good = ink > 150 and differ > 0.03 * len(line)
        if name == "emoji":
            good = good and colour > 300
        verdict = ("ok" if good else "FAIL") if row < CHECKED else "note"
        if row < CHECKED and not good:
            failures += 1
        print(f"{verdict}: {name}: {ink} ink px, {differ} px differ from the missing-glyph line, {colour} colour px")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
