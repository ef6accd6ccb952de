#!/usr/bin/env python3
"""Checks the complex scripts of the engine's script page (script_page_module.cpp)
against HarfBuzz's own rendering of the same lines with the same fonts.

  check_shaping.py IMAGE VIEW_X VIEW_Y HOST_LOG WORK_DIR

The engine logs the font family it shapes each script with; the family's file
is found with fontconfig (or among Wine's own fonts), and `hb-view` draws the
line with it: once shaped (the reference) and once with HarfBuzz's fallback
shaper left to right (no joining, no reordering: what drawing the characters
one by one gives). Each box's ink, cropped to its bounding box, must look like
the reference (normalised cross-correlation of the darkness, both scaled to the
same box) clearly more than like the unshaped line where the two differ, with
a like aspect ratio; right-to-left lines must end at the right of their box,
left-to-right ones start at its left. In the mixed line, its last two words
(the Arabic run, at the right end) are compared with the Arabic alone.
Exits 1 when a box fails.
"""
import glob
import os
import re
import subprocess
import sys

from check_pixels import read_ppm

LEFT, RIGHT, BOX_TOP, BOX_ROW, BOX_WIDTH, SIZE = 24, 470, 24 + 8 * 52, 40, 420, 26
# (name, text, right to left, compared part)
BOXES = [
    ("Arabic", "مرحبا بالعالم", True, None),
    ("Hebrew", "שלום עולם", True, None),
    ("Devanagari", "हिन्दी", False, None),
    ("Devanagari conjuncts", "क्षत्रिय", False, None),
    ("Bengali", "বাংলা কবিতা", False, None),
    ("Thai", "ภาษาไทย สวัสดี", False, None),
    ("mixed", "Meeting at 3 pm في المكتب", False, "في المكتب"),
]
MIN_MATCH = 0.75     # correlation with the reference
MIN_MARGIN = 0.08    # over the unshaped line, where the two differ
SAME_SHAPES = 0.90   # reference and unshaped line this alike: shaping changes little


def ink_box(img, w, h):
    """Bounding box (x0, y0, x1, y1) of the darker pixels, or None."""
    xs, ys = [], []
    for y in range(h):
        for x in range(w):
            if img[y * w + x] > 0.35:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def darkness(path, *options):
    w, h, data = read_ppm(path, *options)
    return w, h, [1.0 - min(data[i:i + 3]) / 255.0 for i in range(0, len(data), 3)]


def correlation(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    da = sum((x - ma) ** 2 for x in a) ** 0.5
    db = sum((y - mb) ** 2 for y in b) ** 0.5
    return num / (da * db) if da > 0 and db > 0 else 0.0


def font_files():
    """family -> file for fontconfig's fonts and Wine's own."""
    files = {}
    out = subprocess.run(["fc-list", "--format", "%{family[0]}|%{style[0]}|%{file}\n"],
                         capture_output=True, text=True).stdout
    for dirs in glob.glob("/usr/share/wine/fonts") + glob.glob("/usr/lib/*/wine/fonts") + \
            glob.glob("/usr/lib/wine/fonts"):
        out += subprocess.run(["fc-scan", "--format", "%{family[0]}|%{style[0]}|%{file}\n", dirs],
                              capture_output=True, text=True).stdout
    for line in out.splitlines():
        family, style, path = line.split("|", 2)
        regular = style in ("Regular", "Book", "Medium", "Normal")
        if family not in files or regular:
            files.setdefault(family, path)
            if regular:
                files[family] = path
    return files


def covers(path, text):
    chars = {c for c in text if ord(c) > 0x2FF}
    out = subprocess.run(["fc-query", "--format", "%{charset}", path], capture_output=True, text=True).stdout
    ranges = []
    for part in out.split():
        lo, _, hi = part.partition("-")
        ranges.append((int(lo, 16), int(hi or lo, 16)))
    return all(any(lo <= ord(c) <= hi for lo, hi in ranges) for c in chars)


def hb_view(font, text, out, *extra):
    subprocess.run(["hb-view", f"--font-file={font}", "--font-size=64", "--margin=4", "-O", "png", "-o", out,
                    *extra, f"--text={text}"], check=True, capture_output=True)


def segments(img, w, h, gap):
    """Column ranges of ink separated by at least `gap` blank columns."""
    cols = [any(img[y * w + x] > 0.35 for y in range(h)) for x in range(w)]
    out, start, blank = [], None, 0
    for x, c in enumerate(cols + [False] * gap):
        if c:
            if start is None:
                start = x
            blank, last = 0, x
        elif start is not None:
            blank += 1
            if blank >= gap:
                out.append((start, last + 1))
                start = None
    return out


def main():
    image, vx, vy, log, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
    os.makedirs(work, exist_ok=True)
    with open(log, encoding="utf-8", errors="replace") as f:
        families = re.findall(r"\[Engine\] shaping U\+[0-9A-F]+ with (.+?)\r?$", f.read(), re.M)
    files = font_files()
    print(f"shaped with: {', '.join(sorted(set(families))) or 'nothing'}")
    failures = 0
    for i, (name, text, rtl, part) in enumerate(BOXES):
        target = part or text
        font = next((files[f] for f in families if f in files and covers(files[f], target)), None)
        if not font:
            print(f"FAIL: {name}: no logged font covers it")
            failures += 1
            continue
        bx = vx + (LEFT if i % 2 == 0 else RIGHT)
        by = vy + BOX_TOP + (i // 2) * BOX_ROW - 6
        bw, bh = BOX_WIDTH + 8, BOX_ROW
        crop = os.path.join(work, f"box{i}.png")
        subprocess.run(["convert", image, "-crop", f"{bw}x{bh}+{bx - 4}+{by}", "+repage", crop], check=True)
        w, h, img = darkness(crop)
        box = ink_box(img, w, h)
        if not box:
            print(f"FAIL: {name}: no ink")
            failures += 1
            continue
        x0, y0, x1, y1 = box
        edge = (x1 - 4 - BOX_WIDTH) if rtl else (x0 - 4)
        placed = abs(edge) <= 6
        if part:  # the last two words of the line
            segs = segments(img, w, h, 5)
            placed = placed and len(segs) >= 3
            x0 = segs[-2][0] if len(segs) >= 2 else x0
            sub = [img[y * w + x] for y in range(h) for x in range(x0, x1)]
            _, y0, _, y1 = ink_box(sub, x1 - x0, h)
        eng_w, eng_h = x1 - x0, y1 - y0
        # Compared at half the size: strokes a pixel apart (hinting) still match.
        cw, ch = max(4, eng_w // 2), max(4, eng_h // 2)
        _, _, engine = darkness(crop, "-crop", f"{eng_w}x{eng_h}+{x0}+{y0}", "+repage", "-resize", f"{cw}x{ch}!")
        ref_png, wrong_png = os.path.join(work, f"ref{i}.png"), os.path.join(work, f"unshaped{i}.png")
        hb_view(font, target, ref_png)
        hb_view(font, target, wrong_png, "--shapers=fallback", "--direction=ltr")
        scores, pixels = [], []
        for png in (ref_png, wrong_png):
            tw, th, _ = darkness(png, "-trim", "+repage")
            _, _, pix = darkness(png, "-trim", "+repage", "-resize", f"{cw}x{ch}!")
            scores.append((correlation(engine, pix), (tw / th) / (eng_w / eng_h)))
            pixels.append(pix)
        alike = correlation(*pixels)
        (match, aspect), (unshaped, _) = scores
        good = placed and match >= MIN_MATCH and 0.8 <= aspect <= 1.25
        if alike < SAME_SHAPES:
            good = good and match >= unshaped + MIN_MARGIN
        print(f"{'ok' if good else 'FAIL'}: {name}: like HarfBuzz {match:.2f} (unshaped {unshaped:.2f}, "
              f"the two alike {alike:.2f}), aspect {aspect:.2f}, {'right' if rtl else 'left'} edge "
              f"{'in place' if placed else 'misplaced'}, font {os.path.basename(font)}")
        failures += 0 if good else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
