#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the program's icon as SVG: the bold italic serif Q, black with a grey shadow to the lower
right, on a white tile with a black frame.

    draw_icon.py SIZE [crisp]

SIZE is the pixel size the picture is fitted to. Frame and shadow snap to whole pixels, so every
size has its own file; the scalable icon is the 256 one. "crisp" turns anti-aliasing off (and
thickens the strokes a little at 16 px, where they would break up): at 16 and 32 px that stays
sharper than grey edges. The glyph's outline is copied from Liberation Serif Bold Italic
(fonts-liberation2) into the file, so no font is needed to show it. Needs python3-fonttools.
"""
import subprocess
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

DESIGN = 32  # the design grid: today's 32-px icon


def glyph():
    path = subprocess.run(["fc-match", "-f", "%{file}", "Liberation Serif:bold:italic"],
                          check=True, capture_output=True, text=True).stdout
    font = TTFont(path)
    glyphs = font.getGlyphSet()
    return glyphs, glyphs[font.getBestCmap()[ord("Q")]]


def number(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def svg(size, crisp):
    glyphs, q = glyph()
    bounds = BoundsPen(glyphs)
    q.draw(bounds)
    x0, y0, x1, y1 = bounds.bounds
    unit = size / DESIGN
    frame = max(1, round(unit))
    shadow = max(1, round(unit))
    # The glyph with its tail is 27 of the 32 design pixels high; at 16 px the frame takes a
    # larger share, so the glyph is made smaller to keep the tail off it.
    height = (24 if size < 32 else 27) * unit
    scale = height / (y1 - y0)
    width = (x1 - x0) * scale
    left = (size - width - shadow) / 2 - x0 * scale
    top = (size - height - shadow) / 2 + y1 * scale
    pen = SVGPathPen(glyphs, ntos=number)
    q.draw(TransformPen(pen, (scale, 0, 0, -scale, left, top)))
    outline = pen.getCommands()
    bold = 0.4 if crisp and size < 32 else 0
    rendering = ' shape-rendering="crispEdges"' if crisp else ""

    def stroke(colour):
        return f' stroke="{colour}" stroke-width="{bold}" stroke-linejoin="round"' if bold else ""

    return (
        f'<svg xmlns="http://www.w3.org/2000/svg"{rendering} width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}">\n'
        f'  <rect x="{number(frame / 2)}" y="{number(frame / 2)}" width="{size - frame}" '
        f'height="{size - frame}" fill="#ffffff" stroke="#000000" stroke-width="{frame}"/>\n'
        f'  <path transform="translate({shadow} {shadow})" fill="#808080"{stroke("#808080")} '
        f'd="{outline}"/>\n'
        f'  <path fill="#000000"{stroke("#000000")} d="{outline}"/>\n'
        "</svg>\n")


if __name__ == "__main__":
    sys.stdout.write(svg(int(sys.argv[1]), len(sys.argv) > 2 and sys.argv[2] == "crisp"))
