#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The path line shows the start of its text: with a folder path far longer than the 441-pixel
# line, "Source  " stays in sight, drawn as with a short path.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
long=a-folder-with-a-name-long-enough/to-push-the-path-line-far-past/its-441-pixels-width
make_work s/a.txt=a "$long/b.txt=b"
long=$work/$long

start_program
read -r cx cy < <(client_origin)
# The path line at 8, 40 in the client area, 441 x 17; its first 60 pixels hold "Source  /t".
# Each picture is taken once the line holds its new text; the window then paints it before it
# answers the next question, and a picture of the long line is taken again until it is painted.
select_file "$work/s/a.txt"
wait_text "Source  $work/s" "text:Folder"
shot pathline-1-short
crop "$QV_SHOTS/pathline-1-short.png" "60x17+$((cx + 8))+$((cy + 40))" "$QV_SHOTS/pathline-short-start.png"
select_file "$long/b.txt"
wait_text "Source  $long" "text:Folder"
long_start_alike() {
  shot pathline-2-long
  crop "$QV_SHOTS/pathline-2-long.png" "60x17+$((cx + 8))+$((cy + 40))" "$QV_SHOTS/pathline-long-start.png"
  differing=$(pixels_differing "$QV_SHOTS/pathline-short-start.png" "$QV_SHOTS/pathline-long-start.png")
  [ "$differing" = 0 ]
}
wait_for 10 long_start_alike || fail "the long path line does not show its start ($differing pixels differ)"
crop "$QV_SHOTS/pathline-2-long.png" "441x17+$((cx + 8))+$((cy + 40))" "$QV_SHOTS/pathline-long.png"
end_program
echo ok
