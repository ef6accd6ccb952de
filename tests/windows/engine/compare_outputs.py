#!/usr/bin/env python3
"""Compares two frames of the same page pixel by pixel: the CPU renderer's and
Direct3D 11's read-back.

  compare_outputs.py CPU_IMAGE D3D11_IMAGE [DIFF_IMAGE]

A pixel differs when a channel is more than TOLERANCE apart (edges of shapes
and glyphs that the two rasterisers cover a little differently). The frames
match when at most MAX_SHARE of the pixels differ, and no pixel is an
artifact: a channel far off (more than ARTIFACT apart) in a pixel whose
neighbours on both outputs agree, as a lone dot or dash of the wrong colour
in a plain area is. With DIFF_IMAGE, the differing pixels are painted red on
a pale copy of the CPU frame. Exits 1 when the frames do not match.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_pixels import read_ppm  # noqa: E402

TOLERANCE = 40
ARTIFACT = 96
MAX_SHARE = 0.004


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    w, h, a = read_ppm(sys.argv[1])
    w2, h2, b = read_ppm(sys.argv[2])
    if (w, h) != (w2, h2):
        print(f"sizes differ: {w}x{h} and {w2}x{h2}")
        return 1

    def gap(i):
        o = i * 3
        return max(abs(a[o] - b[o]), abs(a[o + 1] - b[o + 1]), abs(a[o + 2] - b[o + 2]))

    differing, artifacts = [], []
    for i in range(w * h):
        d = gap(i)
        if d <= TOLERANCE:
            continue
        differing.append(i)
        if d > ARTIFACT:
            x, y = i % w, i // w
            around = [(x + dx, y + dy) for dx in (-2, 2) for dy in (0,)] + [(x, y + dy) for dy in (-2, 2)]
            if all(0 <= nx < w and 0 <= ny < h and gap(ny * w + nx) <= 8 for nx, ny in around):
                artifacts.append(i)
    share = len(differing) / float(w * h)
    print(f"{len(differing)} of {w * h} pixels differ by more than {TOLERANCE} ({share:.4%}), "
          f"{len(artifacts)} lone artifacts")
    for i in artifacts[:10]:
        o = i * 3
        print(f"  artifact at {i % w},{i // w}: cpu {a[o]:02x}{a[o + 1]:02x}{a[o + 2]:02x}, "
              f"d3d11 {b[o]:02x}{b[o + 1]:02x}{b[o + 2]:02x}")
    if len(sys.argv) > 3:
        out = bytearray(x // 2 + 128 for x in a)
        for i in differing:
            out[i * 3:i * 3 + 3] = b"\xff\x00\x00"
        subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", "rgb:-", sys.argv[3]], input=bytes(out),
                       check=True)
    return 0 if share <= MAX_SHARE and not artifacts else 1


if __name__ == "__main__":
    sys.exit(main())
