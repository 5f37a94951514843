#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The natural mouse flow: click "&Select File", pick the file, type a name, click "&Apply Changes":
# the typed name replaces the placeholder. Then the index field emptied and Alt+S from there: the
# field's exit rule runs as the focus goes to the name field, so the next run numbers from 001.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work d/a.txt=a d/b.txt=b
start_program
click_control "push button:Select File"
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
xdotool type --delay 15 "$work/d/a.txt"
xdotool key Return
back_from Open
has_focus "$QV_WIN" || fail "the keyboard did not come back to the main window"
xdotool type --delay 15 "Trip"
sleep 0.2
shot_window "$QV_WIN" mouseflow-1-typed
click_control "push button:Apply Changes"
expect_names "$work/d" Trip001.txt Trip002.txt

click_control "text:Initial Index"
xdotool key End BackSpace BackSpace BackSpace
wait_text "" "text:Initial Index"
select_file Trip001.txt # the dialog opens in the folder of the last choice
xdotool type --delay 15 "Day"
xdotool key --clearmodifiers alt+a
expect_names "$work/d" Day001.txt Day002.txt
end_program
echo ok
