#!/usr/bin/env bash
# Draws the program's pictures into res/: the button pictures as 16-colour XPM files (text, so they
# can be reviewed), the icon as SVG and PNGs.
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
for size in 16 32 48 64 128 256; do
  crisp=; [ "$size" -le 32 ] && crisp=crisp
  /usr/bin/python3 ../tools/draw_icon.py "$size" $crisp > "$tmp/i$size.svg"
  rsvg-convert "$tmp/i$size.svg" -o "$tmp/i$size.png"
  convert "$tmp/i$size.png" +dither -colors 16 -define png:exclude-chunks=date,time \
    "icons/quorvantel-$size.png"
done
convert icons/quorvantel-32.png icons/quorvantel-16.png -colors 16 quorvantel.ico
