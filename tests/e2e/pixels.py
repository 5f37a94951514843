#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Pixel checks on screenshots of the real window (regions in screen pixels, WxH+X+Y).

  pixels.py frame    SHOT REGION         every side of the list frame inside REGION is drawn
  pixels.py contrast SHOT REGION         the best text contrast against the region's background
  pixels.py face     SHOT REGION PICTURE FACES
                                         the first face of PICTURE (FACES side by side) appears
                                         pixel for pixel in REGION, and its black stands out
Prints what it measured; exits 1 when a check fails."""
import subprocess
import sys


def load(path, region=None):
    args = ["convert", path]
    if region:
        args += ["-crop", region, "+repage"]
    size = subprocess.run(args + ["-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    w, h = (int(v) for v in size.stdout.split())
    raw = subprocess.run(args + ["-alpha", "off", "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    rows = [[tuple(raw[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)] for y in range(h)]
    return rows, w, h


def luminance(c):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = c
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def dominant(rows):
    counts = {}
    for row in rows:
        for c in row:
            counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get)


def check_frame(shot, region):
    """The region holds the list with a little room around it. Each side must have a line,
    within its outer quarter, that differs from the list's inside along 90% of the side."""
    rows, w, h = load(shot, region)
    inside = rows[h // 2][w // 2]

    def differs(c):
        return sum(abs(a - b) for a, b in zip(c, inside)) > 24

    def best(lines):
        return max(sum(differs(c) for c in line) / len(line) for line in lines)

    # Only the middle of each side: the corners may be rounded.
    ys, xs = range(h // 8, h - h // 8), range(w // 8, w - w // 8)
    sides = {
        "top": best([[rows[y][x] for x in xs] for y in range(0, h // 4)]),
        "bottom": best([[rows[y][x] for x in xs] for y in range(h - h // 4, h)]),
        "left": best([[rows[y][x] for y in ys] for x in range(0, w // 4)]),
        "right": best([[rows[y][x] for y in ys] for x in range(w - w // 4, w)]),
    }
    print(" ".join("%s=%.2f" % kv for kv in sides.items()))
    return all(v >= 0.9 for v in sides.values())


def check_contrast(shot, region, minimum=4.5):
    rows, _, _ = load(shot, region)
    background = dominant(rows)
    best = max(contrast(c, background) for row in rows for c in row)
    print("background #%02x%02x%02x, best text contrast %.2f:1" % (background + (best,)))
    return best >= minimum


def check_face(shot, region, picture, faces):
    """The face's black and grey pixels (its motif) must be found unchanged at one position in
    the region; the pixels around its black must contrast 3:1 or more with black."""
    face, fw, fh = load(picture)
    fw //= faces
    motif = [(x, y, face[y][x]) for y in range(fh) for x in range(fw)
             if face[y][x] in ((0, 0, 0), (128, 128, 128))]
    rows, w, h = load(shot, region)
    best = None
    for oy in range(0, h - fh + 1):
        for ox in range(0, w - fw + 1):
            wrong = 0
            for x, y, c in motif:
                if rows[oy + y][ox + x] != c:
                    wrong += 1
                    if best is not None and wrong >= best[0]:
                        break
            if best is None or wrong < best[0]:
                best = (wrong, ox, oy)
    wrong, ox, oy = best
    black = {(x, y) for x, y, c in motif if c == (0, 0, 0)}
    edge = [(ox + x + dx, oy + y + dy) for x, y in black for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
            if (x + dx, y + dy) not in black]
    edge = [(x, y) for x, y in edge if 0 <= x < w and 0 <= y < h]
    readable = sum(contrast(rows[y][x], (0, 0, 0)) >= 3 for x, y in edge) / max(1, len(edge))
    print("%d of %d motif pixels differ at the best position; %.0f%% of the black's edge reads"
          % (wrong, len(motif), 100 * readable))
    return wrong == 0 and readable >= 0.95


def main():
    what = sys.argv[1]
    if what == "frame":
        ok = check_frame(sys.argv[2], sys.argv[3])
    elif what == "contrast":
        ok = check_contrast(sys.argv[2], sys.argv[3])
    elif what == "face":
        ok = check_face(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        sys.exit("unknown check " + what)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
