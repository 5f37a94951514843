#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Screen readers: read through AT-SPI on the test's private D-Bus session (run_in_x.sh), every
# control a reader lands on has a useful name, the main window is a frame with its caption, and
# the keyboard focus that the reader is told about follows the real one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work a.txt=one b.txt=two
start_program
# The save options start disabled, the group as well as its boxes, and the reader is told so.
for group in "panel:  Save Options  " "check box:Rename Files Only"; do
  states=$(probe states "$group")
  grep -qw enabled <<<"$states" && fail "\"$group\" is disabled but reads: $states"
done
select_file "$work/a.txt"

names=$(probe names)
echo "$names" >"$QV_SHOTS/access-names.txt"
expect_object() { # $1 line "depth|role|name|value" or a pattern of it
  grep -qx -- "$1" <<<"$names" || fail "no accessible object \"$1\"; the program shows: $(tr '\n' ';' <<<"$names")"
}
expect_object "1|frame|Quorvantel|"
expect_object "[0-9]*|push button|Help|"
expect_object "[0-9]*|text|Insert New Name|Type New Name"
expect_object "[0-9]*|list|Files to rename:|"
expect_object "[0-9]*|list|Destination Files:|"
expect_object "[0-9]*|text|Initial Index|001"
expect_object "[0-9]*|push button|Expel From the List|"
expect_object "[0-9]*|text|Folder|Source  $work"
expect_object "[0-9]*|text|Help| *Quorvantel .*"
expect_object "[0-9]*|label|You are about to rename Files|"


# The reader is told where the focus is, and only there.
focus_is() { [ "$(probe focused)" = "$1" ]; }
wait_for 10 focus_is "text|Insert New Name" || fail "focus at start: $(probe focused | tr '\n' ';')"
click_control "list:Files to rename:" "list item:a.txt"
on_list() { local f; f=$(probe focused); grep -qx 'list|Files to rename:\|list item|a.txt' <<<"$f"; }
wait_for 10 on_list \
  || fail "focus on the source list: $(probe focused | tr '\n' ';')"
xdotool key Tab
wait_for 10 focus_is "check box|Only Selected Extension" \
  || fail "after Tab from the source list the reader sees the focus on: $(probe focused | tr '\n' ';')"

# Each check box takes a click anywhere in its designed rectangle (left, top, width in its group
# box), also beyond its caption: a click 3 pixels inside its right end.
click_in_box() { # $1 group, $2 box, $3 left, $4 top, $5 width
  local gx gy _w _h
  read -r gx gy _w _h <<<"$(probe box "panel:$1")"
  xdotool mousemove $((gx + $3 + $5 - 3)) $((gy + $4 + 8)) click 1
  wait_state checked "check box:$2"
}
click_in_box "  Select Options  " "Select All Files" 16 72 97
click_in_box "  Select Options  " "Only Selected Extension" 16 40 177
click_in_box "  Save Options  " "Copy to Another Folder & Rename" 17 56 184
click_in_box "  Save Options  " "Rename Files Only" 17 24 145
grep -qw enabled <<<"$(probe states "panel:  Save Options  ")" || fail "the enabled save options read as disabled"

# The end of a run reaches the reader as the announcement of the status line's new caption.
probe hear object:announcement "Action completed" >"$QV_SHOTS/access-heard.txt" 2>&1 &
listener=$!
wait_for 20 grep -q listening "$QV_SHOTS/access-heard.txt" || fail "the listener did not start"
xdotool key --clearmodifiers alt+a
wait "$listener" || fail "the run's outcome was not announced: $(cat "$QV_SHOTS/access-heard.txt")"
grep -qx 'label|Action completed' "$QV_SHOTS/access-heard.txt" \
  || fail "the announcement came from another object: $(cat "$QV_SHOTS/access-heard.txt")"
expect_names "$work" "Type New Name001.txt" "Type New Name002.txt"
end_program
echo ok
