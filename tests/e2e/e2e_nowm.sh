#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a window manager: after the open dialog closes the keyboard comes back to the main
# window, so the typed name reaches the name field and Alt+A renames.
# e2e: no window manager
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work d/a.txt=a d/b.txt=b
start_program
select_file "$work/d/a.txt"
has_focus "$QV_WIN" || fail "the keyboard did not come back to the main window"
xdotool type --delay 15 "Trip"
sleep 0.2
shot nowm-1-typed
xdotool key --clearmodifiers alt+a
expect_names "$work/d" Trip001.txt Trip002.txt
# A message box gives the keyboard back too: the index field emptied, Alt+A shows the error box,
# Enter closes it, and the index then typed reaches the field.
xdotool key shift+Tab
xdotool key BackSpace BackSpace BackSpace
xdotool key --clearmodifiers alt+a
# The box has the program's title, as the main window does.
wait_for 10 bash -c "[ \"\$(xdotool getwindowfocus)\" != $QV_WIN ]" || fail "the error box did not appear"
box=$(xdotool getwindowfocus)
[ "$(xdotool getwindowname "$box")" = Quorvantel ] || fail "the window in front is not the error box"
xdotool key Return
wait_for 10 is_active "$QV_WIN" || fail "the keyboard did not come back after the error box"
xdotool type --delay 15 "7"
xdotool key --clearmodifiers alt+a
expect_names "$work/d" Trip007.txt Trip008.txt
# A cancelled Select File gives the keyboard back as well.
xdotool key --clearmodifiers alt+s
wait_active_titled Open >/dev/null || fail "the open dialog did not appear a second time"
xdotool key Escape
back_from Open
end_program
echo ok
