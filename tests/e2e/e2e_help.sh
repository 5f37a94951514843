#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The help button held down shows the help text in place of the destination list; released, it hides.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work

start_program
read -r cx cy < <(client_origin)
# The help panel's area: 192, 32, 178 x 329 in the client area at the start size.
panel="170x300+$((cx + 195))+$((cy + 40))"

# The picture to compare with, once the first paint has settled (two shots alike).
settled() {
  shot help-0-before
  crop "$QV_SHOTS/help-0-before.png" "$panel" "$QV_SHOTS/help-0-next.png"
  local same=1
  [ -f "$QV_SHOTS/help-0-panel.png" ] && [ "$(pixels_differing "$QV_SHOTS/help-0-panel.png" "$QV_SHOTS/help-0-next.png")" -eq 0 ] && same=0
  mv "$QV_SHOTS/help-0-next.png" "$QV_SHOTS/help-0-panel.png"
  return $same
}
rm -f "$QV_SHOTS/help-0-panel.png"
wait_for 10 settled || fail "the window never settled"

# Takes shot $1 and answers how many pixels of the panel's area differ from before.
panel_change() {
  shot "$1"
  crop "$QV_SHOTS/$1.png" "$panel" "$QV_SHOTS/$1-panel.png"
  pixels_differing "$QV_SHOTS/help-0-panel.png" "$QV_SHOTS/$1-panel.png"
}
shown() { [ "$(panel_change help-1-held)" -gt 500 ]; }
hidden() { [ "$(panel_change help-2-released)" -lt 20 ]; }

point_at "push button:Help"
xdotool mousedown 1
wait_for 10 shown || fail "holding the help button did not show the help text"
xdotool mouseup 1
wait_for 10 hidden || fail "releasing the help button did not hide the help text"
end_program
echo ok
