#!/usr/bin/env python3
"""Checks the floating status pill in a screenshot.

  pill_check.py SHOT X Y STATE     checks the pill drawn for STATE at (X, Y)
  pill_check.py SHOT X Y absent    checks that no pill is drawn there
  pill_check.py SHOT X Y bars OTHER  prints "moved" when the level bars differ from OTHER
  pill_check.py SHOT X Y icon      checks the program's icon in the tray window at (X, Y)

Pixels are read through ImageMagick (`convert ... rgb:-`). Prints one line per
check and exits non-zero when one fails.
"""
import subprocess
import sys

W, H = 168, 32
BACKGROUND = (0x0F, 0x17, 0x2A)
STATES = {
    # state: border, [(colour, x, y) exact pixels], [(text colour, minimum count)]
    "1": ((0xF9, 0x73, 0x16), [((0xEF, 0x44, 0x44), 16, 16)], [((0xFF, 0xFF, 0xFF), 8)]),
    "2": ((0xF5, 0x9E, 0x0B), [((0xF5, 0x9E, 0x0B), 16, 16)], [((0xFB, 0xBF, 0x24), 8)]),
    "3": ((0x10, 0xB9, 0x81), [((0x10, 0xB9, 0x81), 13, 16)], [((0x34, 0xD3, 0x99), 8)]),
    "4": ((0x38, 0xBD, 0xF8), [((0x0E, 0xA5, 0xE9), 16, 16)], [((0x7D, 0xD3, 0xFC), 8)]),
    "5": ((0x63, 0x66, 0xF1), [], [((0xC7, 0xD2, 0xFE), 8)]),
    "6": ((0xDC, 0x26, 0x26), [((0xDC, 0x26, 0x26), 11, 16)], [((0xFC, 0xA5, 0xA5), 8)]),
    "7": ((0xA8, 0x55, 0xF7), [((0x93, 0x33, 0xEA), 11, 16)], [((0xD8, 0xB4, 0xFE), 8)]),
    "9": ((0x1E, 0x29, 0x3B), [(BACKGROUND, 60, 16), (BACKGROUND, 120, 16)], []),
}
TEXT_COLOURS = [(0xFF, 0xFF, 0xFF), (0xFB, 0xBF, 0x24), (0x34, 0xD3, 0x99), (0x7D, 0xD3, 0xFC), (0xC7, 0xD2, 0xFE),
                (0xFC, 0xA5, 0xA5), (0xD8, 0xB4, 0xFE)]


def crop(shot, x, y, w=W, h=H):
    raw = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]


def hexc(c):
    return "#%02X%02X%02X" % c


def main():
    shot, x, y, what = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    px = crop(shot, x, y)
    failures = 0

    def check(ok, text):
        nonlocal failures
        print(("ok:   " if ok else "FAIL: ") + text)
        failures += 0 if ok else 1

    if what == "absent":
        bg = sum(1 for row in px for c in row if c == BACKGROUND)
        check(bg == 0, f"no pill background pixels at ({x},{y}) (found {bg})")
        return failures
    if what == "icon":
        # The tray draws the 16-pixel icon on white near its left end: look
        # for the logo's dark navy and its orange (in the icon's own 16-pixel
        # image the thin orange edge is partly transparent: warm, not pure).
        icon = crop(shot, x, y, 24, 20)
        navy = sum(1 for row in icon for c in row if sum(c) < 200 and c[2] > c[0])
        orange = sum(1 for row in icon for c in row if c[0] > 150 and c[0] > c[1] > c[2] and c[0] - c[2] > 60)
        check(navy >= 20 and orange >= 2, f"icon pixels in the tray: {navy} navy, {orange} orange")
        return failures
    if what == "bars":
        other = crop(sys.argv[5], x, y)
        region = lambda p: [row[105:132] for row in p[4:28]]
        print("moved" if region(px) != region(other) else "same")
        return 0

    border, exact, texts = STATES[what]
    # The 1-pixel border: top and bottom edges in the middle of the pill.
    for (cx, cy) in ((W // 2, 0), (W // 2, H - 1), (40, 0), (130, H - 1)):
        check(px[cy][cx] == border, f"state {what}: border pixel ({cx},{cy}) is {hexc(px[cy][cx])}, want {hexc(border)}")
    bg = sum(1 for row in px for c in row if c == BACKGROUND)
    check(bg >= W * H // 2, f"state {what}: pill filled with {hexc(BACKGROUND)} ({bg} pixels)")
    check(px[H // 2][0] == border and px[H // 2][W - 1] == border,
          f"state {what}: round ends at x=0 and x={W - 1} in the border colour")
    check(px[0][0] != BACKGROUND and px[0][0] != border, f"state {what}: corner (0,0) outside the rounded region")
    for colour, cx, cy in exact:
        check(px[cy][cx] == colour, f"state {what}: pixel ({cx},{cy}) is {hexc(px[cy][cx])}, want {hexc(colour)}")
    for colour, minimum in texts:
        n = sum(1 for row in px for c in row if c == colour)
        check(n >= minimum, f"state {what}: {n} text pixels of {hexc(colour)} (want >= {minimum})")
    if what == "1":
        bars = sum(1 for row in px for c in row[105:132] if c == border)
        check(bars >= 4 * 3 * 4, f"state 1: level bar pixels of {hexc(border)}: {bars}")
    if what == "9":
        n = sum(1 for row in px for c in row if c in TEXT_COLOURS)
        check(n == 0, f"state 9: no text pixels (found {n})")
    return failures


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
