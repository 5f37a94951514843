#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Helper of scripts/deb-look.sh, run by it on a display of scripts/lib/x-session.sh with openbox:
# starts the installed program ($QV_BIN, a launcher into the chroot), and takes pictures of the
# main window, the open dialog and the destination dialog (into $QV_SHOTS), each once it has
# settled, driving the window with keys and one click as a user would.
set -euo pipefail
source "$(dirname "$0")/../../tests/e2e/lib.sh"
"$QV_BIN" >"$QV_SHOTS/program-deb-look.log" 2>&1 &
QV_PID=$!
QV_WIN=$(window_named Quorvantel) || fail "no window titled Quorvantel"
wait_for 20 is_active "$QV_WIN" || fail "main window never became active"

# The picture two takes in a row agree on: the window has painted what it shows.
settled_shot() { # $1 window id, $2 name
  local name=$QV_SHOTS/$2.png again=$QV_SHOTS/$2-again.png
  import -frame -window "$1" "$name"
  for _ in $(seq 1 100); do
    import -frame -window "$1" "$again"
    cmp -s "$name" "$again" && break
    mv "$again" "$name"
  done
  rm -f "$again"
}

settled_shot "$QV_WIN" look-main
xdotool key --clearmodifiers alt+s
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
settled_shot "$dialog" look-open
xdotool type --delay 15 "/root/Photos/IMG_0001.jpg"
xdotool key Return
back_from Open
# The name field has the focus, its text selected: typing replaces it.
xdotool type --delay 15 "Trip"
# The copy mode's check box, at its place in the save options ("Copy to Another Folder & Rename").
xdotool mousemove --window "$QV_WIN" 403 272 click 1
xdotool key --clearmodifiers alt+d
save=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
settled_shot "$save" look-destination
xdotool key Escape
back_from "Save "
settled_shot "$QV_WIN" look-main-copy
end_program
echo ok
