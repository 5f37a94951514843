#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A rename run as a user does it: Select File in the real dialog, type an alias, Alt+A.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work photos/beach.jpg=beach photos/city.jpg=city photos/alps.jpg=alps photos/notes.txt=notes
start_program
select_file "$work/photos/city.jpg"
sleep 0.3
shot_window "$QV_WIN" rename-1-selected
xdotool type --delay 15 "Trip"
xdotool key --clearmodifiers alt+a
expect_names "$work/photos" Trip001.jpg Trip002.jpg Trip003.jpg notes.txt
# In list order: alps, beach, city.
[ "$(cat "$work/photos/Trip001.jpg")" = alps ] || fail "Trip001 is not alps"
[ "$(cat "$work/photos/Trip002.jpg")" = beach ] || fail "Trip002 is not beach"
[ "$(cat "$work/photos/Trip003.jpg")" = city ] || fail "Trip003 is not city"
sleep 0.3
shot_window "$QV_WIN" rename-2-done
end_program
echo ok
