#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The initial index: "998" typed into the field, Tab, Apply: the names run 998, 999, 1000. On the
# way, what is no digit does not get in: Alt, Alt+Shift and Meta chords, and text dropped on the
# field from another program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work d/a.png=a d/b.png=b d/c.png=c
start_program
select_file "$work/d/a.png"
xdotool type --delay 15 "pic"
# Tab order from the name field: path line, Apply, Select File, source list, the option boxes,
# help, expel, initial index. Shift+Tab goes straight back from the name field to the last one.
xdotool key shift+Tab
xdotool key BackSpace BackSpace BackSpace
xdotool type --delay 15 "99"
# None of these is an accelerator of the window (nor of the window manager: its Super+E opens
# a file manager); the digit after them is the field's third
# character, so a letter let in would have taken its place.
xdotool key --clearmodifiers alt+e alt+x alt+minus alt+shift+e super+q
xdotool type --delay 15 "8"
wait_text "998" "text:Initial Index"

# Text dragged onto the field is not taken (the field filters what it is given).
read -r fx fy fw fh <<<"$(probe box "text:Initial Index")"
eval "$(xdotool getwindowgeometry --shell "$QV_WIN")"
result=$(/usr/bin/python3 "$(dirname "$0")/xdnd_drop.py" "$QV_WIN" $((fx - X + fw / 2)) $((fy - Y + fh / 2)) \
  --text "ex-" || true)
[ "$result" = refused ] || fail "text dropped on the initial index: $result"
wait_text "998" "text:Initial Index"

xdotool key Tab
sleep 0.2
shot_window "$QV_WIN" index-1-typed
xdotool key --clearmodifiers alt+a
expect_names "$work/d" pic998.png pic999.png pic1000.png
[ "$(cat "$work/d/pic1000.png")" = c ] || fail "pic1000 is not c"
end_program
echo ok
