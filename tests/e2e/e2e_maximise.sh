#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Maximise and restore (a double-click on the title bar, twice over), under a slow window manager:
# maximised, the layout is the rule's for the outer size the window manager gives the maximised
# window; restored, the window comes back to its outer size from before, 611 x 390, with the same
# layout, pixel for pixel.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work

# The window manager slowed down: pinned to one processor that busy loops share with it, so that
# it tells the new state, the new size and the new frame apart in time, as a loaded machine's
# does.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')
taskset -pc "$cpu" "$QV_WM_PID" >/dev/null
for _ in 1 2 3 4; do
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  at_exit "kill $!"
done

# The outer size: the frame window the window manager put the client in.
outer_size() {
  local frame
  frame=$(xwininfo -tree -id "$QV_WIN" | awk '/Parent window id/ {print $4}')
  xwininfo -id "$frame" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}
maximised() { xprop -id "$QV_WIN" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
title_double_click() {
  local cx cy
  read -r cx cy < <(client_origin)
  xdotool mousemove $((cx + 200)) $((cy - 8)) click --repeat 2 --delay 80 1
}

# The inside of the name field (173, 0, 265 x 25 at the start size), where the caret blinks,
# painted over; its frame stays in the picture.
without_caret() { convert "$1" -fill black -draw 'rectangle 176,3 435,21' "$2"; }

at_size() { [ "$(outer_size)" = 611x390 ]; }

# The layout for the outer size W x H, read where a screen reader finds the controls: Apply's left
# edge, the source list's size and the expel button's top, relative to the client area.
layout_seen() {
  local cx cy x y w h
  read -r cx cy < <(client_origin)
  read -r x _ _ _ <<<"$(probe box "push button:Apply Changes")"
  echo -n "Apply left $((x - cx)), "
  read -r _ _ w h <<<"$(probe box "list:Files to rename:")"
  echo -n "source list ${w}x$h, "
  read -r _ y _ _ <<<"$(probe box "push button:Expel From the List")"
  echo "Expel top $((y - cy))"
}
layout_for() { # $1 W, $2 H
  local W=$1 H=$2
  echo "Apply left $((W - (W / 4 - 30) - 10)), source list $((W / 4 + (W - 610) / 4 + 20))x$((H - 155)), Expel top $((H - 65))"
}
laid_out_for_outer_size() {
  local size
  size=$(outer_size)
  [ "$(layout_seen)" = "$(layout_for "${size%x*}" "${size#*x}")" ]
}
start_program
wait_for 10 at_size || fail "outer size at start is $(outer_size)"
sleep 0.3
shot_window "$QV_WIN" maximise-0-start
import -window "$QV_WIN" "$QV_SHOTS/maximise-start.png"
without_caret "$QV_SHOTS/maximise-start.png" "$QV_SHOTS/maximise-start-compared.png"
for cycle in 1 2; do
  title_double_click
  wait_for 10 maximised || fail "the window did not maximise"
  wait_for 10 bash -c "[ \"\$(xwininfo -id $QV_WIN | awk '/Width:/ {print \$2}')\" -gt 611 ]" \
    || fail "the maximised window kept its size"
  wait_for 10 laid_out_for_outer_size || {
    size=$(outer_size)
    fail "maximised at $size the layout is $(layout_seen), not $(layout_for "${size%x*}" "${size#*x}")"
  }
  sleep 0.3
  shot "maximise-$cycle-maximised"
  title_double_click
  wait_for 10 bash -c "! xprop -id $QV_WIN _NET_WM_STATE | grep -q MAXIMIZED" || fail "the window was not restored"
  wait_for 10 bash -c "[ \"\$(xwininfo -id $QV_WIN | awk '/Width:/ {print \$2}')\" -lt 700 ]" \
    || fail "the restored window kept the maximised size"
  # The window manager may pass through other sizes on the way back.
  wait_for 10 at_size || fail "outer size after restore $cycle is $(outer_size)"
  sleep 0.5 # the restored layout painted
  # Move the pointer off the window so that no hover effect tells the pictures apart.
  xdotool mousemove 5 5
  sleep 0.3
  import -window "$QV_WIN" "$QV_SHOTS/maximise-$cycle-restored.png"
  without_caret "$QV_SHOTS/maximise-$cycle-restored.png" "$QV_SHOTS/maximise-$cycle-compared.png"
  differing=$(pixels_differing "$QV_SHOTS/maximise-start-compared.png" "$QV_SHOTS/maximise-$cycle-compared.png")
  [ "$differing" = 0 ] || fail "the layout after restore $cycle differs from the start ($differing pixels)"
done
end_program
echo ok
