#!/usr/bin/env python3
"""Checks that a History card's text stays inside the card, in a screenshot.

  card_text_check.py SHOT X Y W H [rtl]

(X, Y, W, H): the card on the screen, in pixels, at 96 DPI. The text block
lies between the date row and the divider, inside the card's padding. Text
is the light theme's primary text colour (dark pixels). Fails when text is
drawn in the padding or outside the card, left or right of it, or below the
block (the card too short for its lines), or when the block has no text; with `rtl` also when the lines are not laid out from the
right (a right-to-left paragraph's lines end at its right edge).

Pixels are read through ImageMagick (`convert ... rgb:-`). Prints one line
per check and exits non-zero when one fails.
"""
import subprocess
import sys

PADDING = 18          # the card's padding
TEXT_TOP = 18 + 28    # padding and date row
TEXT_BOTTOM = 12 + 28 + 13 + 12  # below the text: gap, footer, bottom padding
OUTSIDE = 14          # columns checked outside the card, left of it (the page's margin)
DESCENT = 6           # the gap below the text that a last line's descenders may reach
SLACK = 2             # antialiasing at the edge of the text column


def pixels(shot, x, y, w, h):
    raw = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def ink(p):
    return max(p) < 90


def main():
    shot, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:6])
    rtl = len(sys.argv) > 6 and sys.argv[6] == "rtl"
    left = x - OUTSIDE
    top, bottom = y + TEXT_TOP, y + h - TEXT_BOTTOM
    if bottom <= top:
        print(f"FAIL: the card {w}x{h} has no room for text")
        return 1
    px = pixels(shot, left, top, w + OUTSIDE, y + h - top)
    col0 = PADDING - SLACK + OUTSIDE           # the text column, in the crop
    col1 = w - PADDING + SLACK + OUTSIDE
    outside_left = outside_right = inside = right_ends = below = 0
    for r, row in enumerate(px):
        xs = [c for c, p in enumerate(row) if ink(p)]
        if top + r >= bottom:   # the gap, the divider and the footer: muted colours only
            if top + r >= bottom + DESCENT:
                below += len(xs)
            continue
        outside_left += sum(1 for c in xs if c < col0)
        outside_right += sum(1 for c in xs if c >= col1)
        inside += sum(1 for c in xs if col0 <= c < col1)
        if xs and col1 - 24 <= max(xs) < col1:
            right_ends += 1
    failures = 0

    def check(ok, text):
        nonlocal failures
        print(("ok:   " if ok else "FAIL: ") + text)
        failures += 0 if ok else 1

    check(inside > 200, f"the card shows its text ({inside} text pixels)")
    check(outside_left == 0, f"no text left of the text column ({outside_left} pixels)")
    check(outside_right == 0, f"no text right of the text column ({outside_right} pixels)")
    check(below == 0, f"the card is tall enough for its lines: no text below them ({below} pixels)")
    if rtl:
        check(right_ends > 10, f"the lines end at the column's right edge ({right_ends} rows)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
