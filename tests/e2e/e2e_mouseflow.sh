#!/usr/bin/env bash
# The natural mouse flow: click "&Select File", pick the file, type a name, click "&Apply Changes":
# the typed name replaces the placeholder. Then the index field emptied and Alt+S from there: the
# field's exit rule runs as the focus goes to the name field, so the next run numbers from 001.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/d"
echo a > "$work/d/a.txt"
echo b > "$work/d/b.txt"

start_program "$work"
# At the start size: "&Select File" at 2, 0 (122 x 25), "&Apply Changes" at 479, 0; the index
# field at 32, 20 inside its group box at 479, 30.
xdotool mousemove --window "$QV_WIN" 60 12 click 1
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
xdotool type --delay 15 "$work/d/a.txt"
xdotool key Return
back_from Open
has_focus "$QV_WIN" || fail "the keyboard did not come back to the main window"
xdotool type --delay 15 "Trip"
sleep 0.2
shot_window "$QV_WIN" mouseflow-1-typed
xdotool mousemove --window "$QV_WIN" 540 12 click 1
expect_names "$work/d" Trip001.txt Trip002.txt

xdotool mousemove --window "$QV_WIN" 527 62 click 1
xdotool key End BackSpace BackSpace BackSpace
select_file Trip001.txt # the dialog opens in the folder of the last choice
xdotool type --delay 15 "Day"
xdotool key --clearmodifiers alt+a
expect_names "$work/d" Day001.txt Day002.txt
end_program
echo ok
