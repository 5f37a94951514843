#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the program's pictures into res/: the button pictures as 16-colour XPM files (text, so they
# can be reviewed), the icon as SVG and PNGs and the Windows icon file.
# Needs ImageMagick and fonts-liberation2. The bottom-left pixel of each button picture is its
# transparent colour.
set -euo pipefail
cd "$(dirname "$0")/../res"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Button pictures, each also in a 2x version (help@2x.xpm, expel@2x.xpm) for screens at twice the
# pixel density: the same design drawn with twice the pixels, not an enlarged copy.

# Help button: normal (question mark), disabled (blank), pressed (the icon's italic Q).
help_picture() { # $1 scale, $2 output
  local s=$1 size=$((32 * $1))
  convert -size ${size}x${size} xc:white +antialias -font Liberation-Sans-Bold -pointsize $((30 * s)) -gravity center \
    -fill '#808080' -annotate +$((2 * s))+$((1 * s)) '?' -fill black -annotate +0-$((1 * s)) '?' "$tmp/h1.png"
  convert -size ${size}x${size} xc:white "$tmp/h2.png"
  convert -size ${size}x${size} xc:white +antialias -font Liberation-Serif-Bold-Italic -pointsize $((34 * s)) -gravity center \
    -fill '#808080' -annotate +$((2 * s))+$((1 * s)) 'Q' -fill black -annotate +0-$((1 * s)) 'Q' "$tmp/h3.png"
  convert "$tmp/h1.png" "$tmp/h2.png" "$tmp/h3.png" +append -colors 16 -type Palette "$tmp/help.png"
  convert "$tmp/help.png" "$2"
}
help_picture 1 help.xpm
help_picture 2 help@2x.xpm

# Expel button: a blue arrow pointing left, away from a column of black list marks with red
# marks; the disabled face is the same in grey. Olive is transparent. Coordinates are on the
# 16-pixel grid; at scale s each grid pixel is s x s pixels and the arrow's slopes are drawn finer.
expel_face() { # $1 scale, $2 arrow colour, $3 mark colour, $4 bullet colour, $5 output
  local s=$1 size=$((16 * $1)) marks=() bullets=() y
  for y in 2 5 8 11 14; do
    marks+=(-draw "rectangle $((11 * s)),$((y * s)) $((15 * s - 1)),$((y * s + s - 1))")
    bullets+=(-draw "rectangle $((9 * s)),$((y * s)) $((10 * s - 1)),$((y * s + s - 1))")
  done
  convert -size ${size}x${size} xc:'#808000' +antialias \
    -fill "$3" "${marks[@]}" -fill "$4" "${bullets[@]}" \
    -fill "$2" -draw "rectangle $((4 * s)),$((7 * s)) $((9 * s - 1)),$((9 * s + s - 1))" \
    -draw "polygon 0,$((8 * s + (s - 1) / 2)) $((4 * s)),$((4 * s)) $((4 * s)),$((12 * s + s - 1))" "$5"
}
expel_picture() { # $1 scale, $2 output
  expel_face "$1" '#0000FF' black '#FF0000' "$tmp/e1.png"
  expel_face "$1" '#808080' '#808080' '#C0C0C0' "$tmp/e2.png"
  convert "$tmp/e1.png" "$tmp/e2.png" +append -colors 16 -type Palette "$tmp/expel.png"
  convert "$tmp/expel.png" "$2"
}
expel_picture 1 expel.xpm
expel_picture 2 expel@2x.xpm

# Program icon: the italic Q with a grey shadow on a white tile, from tools/draw_icon.py (needs
# python3-fonttools and librsvg2-bin). The scalable SVG and the launcher PNGs; 16 and 32 px are drawn
# without anti-aliasing, like the Windows icon made from them, the larger sizes smooth and quantised
# to 16 colours.
mkdir -p icons
/usr/bin/python3 ../tools/draw_icon.py 256 > icons/quorvantel.svg
icon_png() { # $1 size, $2 output
  local crisp=
  [ "$1" -le 32 ] && crisp=crisp
  /usr/bin/python3 ../tools/draw_icon.py "$1" $crisp > "$tmp/i$1.svg"
  rsvg-convert "$tmp/i$1.svg" -o "$tmp/i$1.png"
  convert "$tmp/i$1.png" +dither -colors 16 -define png:exclude-chunks=date,time "$2"
}
for size in 16 32 48 64 128 256; do
  icon_png "$size" "icons/quorvantel-$size.png"
done
# The Windows icon: every size Explorer and the task bar ask for at 100 % to 250 % scale, in true
# colour (the large ones as PNG, as Windows keeps them), then the 32 and 16 px pictures once more
# in the 16-colour palette. Sizes without a launcher PNG are drawn the same way into the temporary
# folder.
for size in 20 24 40; do
  icon_png "$size" "$tmp/quorvantel-$size.png"
done
ico_png() { [ -f "icons/quorvantel-$1.png" ] && echo "icons/quorvantel-$1.png" || echo "$tmp/quorvantel-$1.png"; }
/usr/bin/python3 ../tools/make_ico.py quorvantel.ico \
  bmp:"$(ico_png 16)" bmp:"$(ico_png 20)" bmp:"$(ico_png 24)" bmp:"$(ico_png 32)" \
  bmp:"$(ico_png 40)" bmp:"$(ico_png 48)" png:"$(ico_png 64)" png:"$(ico_png 256)" \
  vga:"$(ico_png 32)" vga:"$(ico_png 16)"
