#!/usr/bin/env bash
# Draws the program's pictures into res/: the button pictures as 16-colour XPM files (text, so they
# can be reviewed), the icon as SVG and PNGs.
# Needs ImageMagick and fonts-liberation2. The bottom-left pixel of each button picture is its
# transparent colour.
set -euo pipefail
cd "$(dirname "$0")/../res"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Help button: normal (question mark), disabled (blank), pressed (the icon's italic Q).
convert -size 32x32 xc:white +antialias -font Liberation-Sans-Bold -pointsize 30 -gravity center \
  -fill '#808080' -annotate +2+1 '?' -fill black -annotate +0-1 '?' "$tmp/h1.png"
convert -size 32x32 xc:white "$tmp/h2.png"
convert -size 32x32 xc:white +antialias -font Liberation-Serif-Bold-Italic -pointsize 34 -gravity center \
  -fill '#808080' -annotate +2+1 'Q' -fill black -annotate +0-1 'Q' "$tmp/h3.png"
convert "$tmp/h1.png" "$tmp/h2.png" "$tmp/h3.png" +append -colors 16 -type Palette "$tmp/help.png"
convert "$tmp/help.png" help.xpm

# Expel button: a blue arrow pointing left, away from a column of black list marks with red
# marks; the disabled face is the same in grey. Olive is transparent.
expel_face() { # $1 arrow colour, $2 mark colour, $3 bullet colour, $4 output
  convert -size 16x16 xc:'#808000' +antialias \
    -fill "$2" -draw 'rectangle 11,2 14,2' -draw 'rectangle 11,5 14,5' \
    -draw 'rectangle 11,8 14,8' -draw 'rectangle 11,11 14,11' -draw 'rectangle 11,14 14,14' \
    -fill "$3" -draw 'point 9,2' -draw 'point 9,5' -draw 'point 9,8' -draw 'point 9,11' -draw 'point 9,14' \
    -fill "$1" -draw 'rectangle 4,7 8,9' -draw 'polygon 0,8 4,4 4,12' "$4"
}
expel_face '#0000FF' black '#FF0000' "$tmp/e1.png"
expel_face '#808080' '#808080' '#C0C0C0' "$tmp/e2.png"
convert "$tmp/e1.png" "$tmp/e2.png" +append -colors 16 -type Palette "$tmp/expel.png"
convert "$tmp/expel.png" expel.xpm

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
