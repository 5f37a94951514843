#!/usr/bin/env bash
# Copy mode: "Copy to Another Folder & Rename", "&Destination", open a sub-folder in the dialog by
# double-click, OK, Alt+A: the copies are in that folder, the sources untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/out"
echo one > "$work/src/a.txt"
echo two > "$work/src/b.txt"

start_program "$work"
select_file "$work/src/a.txt"
xdotool type --delay 15 "copy"
# The copy-mode box: in the save options group (377, 208 at the start size), at 17, 56 in it.
xdotool mousemove --window "$QV_WIN" 400 272 click 1
sleep 0.3
shot_window "$QV_WIN" copy-1-mode
xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
sleep 0.3
shot copy-2-dialog
# The folder list (16, 32; 16 px rows) shows the volume's root, each folder down to src (open),
# then src's sub-folder out.
volume=$(df --output=target "$work/src" | tail -n 1)
levels=$(realpath --relative-to="$volume" "$work/src" | tr '/' '\n' | wc -l)
xdotool mousemove --window "$dialog" 80 $((32 + (levels + 1) * 16 + 8)) click --repeat 2 --delay 80 1
sleep 0.5
shot copy-3-opened
xdotool key Return # OK
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/src/out" copy001.txt copy002.txt
[ "$(cat "$work/src/out/copy001.txt")" = one ] || fail "copy001 is not a copy of a.txt"
[ "$(cat "$work/src/out/copy002.txt")" = two ] || fail "copy002 is not a copy of b.txt"
expect_names "$work/src" a.txt b.txt out
[ "$(cat "$work/src/a.txt")" = one ] || fail "a source changed"
sleep 0.3
shot_window "$QV_WIN" copy-4-done
end_program
echo ok
