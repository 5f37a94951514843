#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the program, finds its window, checks its outer size, takes a screenshot, closes the
# window: exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work

start_program

# The designed size is the outer one, frame and title bar included: 611 x 390.
outer_size() {
  local w h l r t b
  read -r w h < <(xwininfo -id "$QV_WIN" | awk '/^  Width/ {w=$2} /^  Height/ {h=$2} END {print w, h}')
  read -r l r t b < <(xprop -id "$QV_WIN" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$((w + l + r))x$((h + t + b))"
}
at_start_size() { [ "$(outer_size)" = 611x390 ]; }
wait_for 10 at_start_size || fail "outer size $(outer_size), not 611x390"
sleep 0.5 # let the first paint settle before the picture
shot smoke-start
shot_window "$QV_WIN" smoke-window
end_program
echo ok
