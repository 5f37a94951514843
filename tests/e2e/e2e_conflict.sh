#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A new name already taken: the question box, answered with the keyboard (Enter = Yes, Escape = No).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work f/a.txt=a f/b.txt=b f/x002.txt=precious
start_program
select_file "$work/f/a.txt"
# Listed: a, b, x002. b's new name x002.txt is taken by the file further down the list.
xdotool type --delay 15 "x"
xdotool key --clearmodifiers alt+a
wait_active_titled Error >/dev/null || fail "no question box"
sleep 0.3
shot conflict-1-question
xdotool key Return # Yes: go on, b.txt keeps its name
back_from Error
expect_names "$work/f" x001.txt b.txt x003.txt
[ "$(cat "$work/f/x001.txt")" = a ] || fail "x001 is not a"
[ "$(cat "$work/f/b.txt")" = b ] || fail "b.txt changed"
[ "$(cat "$work/f/x003.txt")" = precious ] || fail "the existing file was not kept whole"

# Again with No: listed b, x001, x003; b's new name x001.txt is taken; the run stops there.
select_file b.txt # the dialog opens in the folder of the last choice
# The name field kept the focus through Alt+A and the dialog, so its text is not selected anew.
xdotool key ctrl+a
xdotool type --delay 15 "x"
xdotool key --clearmodifiers alt+a
wait_active_titled Error >/dev/null || fail "no question box the second time"
xdotool key Escape # No: stop here
back_from Error
expect_names "$work/f" x001.txt b.txt x003.txt
[ "$(cat "$work/f/x001.txt")" = a ] || fail "x001 was replaced"
[ "$(cat "$work/f/x003.txt")" = precious ] || fail "x003 was touched"
sleep 0.3
shot_window "$QV_WIN" conflict-2-stopped
end_program
echo ok
