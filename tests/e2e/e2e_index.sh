#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The initial index: "998" typed into the field, Tab, Apply: the names run 998, 999, 1000.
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
xdotool type --delay 15 "998"
xdotool key Tab
sleep 0.2
shot_window "$QV_WIN" index-1-typed
xdotool key --clearmodifiers alt+a
expect_names "$work/d" pic998.png pic999.png pic1000.png
[ "$(cat "$work/d/pic1000.png")" = c ] || fail "pic1000 is not c"
end_program
echo ok
