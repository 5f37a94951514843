#!/usr/bin/env bash
# Draws the program's pictures into res/ as 16-colour XPM files (text, so they can be reviewed).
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

# Program icon: the italic Q with a grey shadow on a white tile.
icon() { # $1 size, $2 pointsize, $3 output
  convert -size "$1x$1" xc:white +antialias -fill none -stroke black -draw "rectangle 0,0 $(($1-1)),$(($1-1))" \
    -stroke none -font Liberation-Serif-Bold-Italic -pointsize "$2" -gravity center \
    -fill '#808080' -annotate +1+1 'Q' -fill black -annotate +0+0 'Q' -colors 16 -type Palette "$3"
}
icon 32 32 "$tmp/i32.png"
icon 16 16 "$tmp/i16.png"
convert "$tmp/i32.png" quorvantel32.xpm
convert "$tmp/i16.png" quorvantel16.xpm
convert "$tmp/i32.png" "$tmp/i16.png" quorvantel.ico
