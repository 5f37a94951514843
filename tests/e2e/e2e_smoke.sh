#!/usr/bin/env bash
# Starts the program, finds its window, takes a screenshot, closes the window: exit status 0.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$QV_BIN" &
pid=$!

win=$(window_named Quorvantel) || fail "no window titled Quorvantel"
wait_for 10 bash -c "xdotool getactivewindow | grep -qx $win" || fail "window never became active"
sleep 0.5 # let the first paint settle before the picture
shot smoke-start
shot_window "$win" smoke-window

# The designed size is the outer one, frame and title bar included: 611 x 390.
read -r w h < <(xwininfo -id "$win" | awk '/^  Width/ {w=$2} /^  Height/ {h=$2} END {print w, h}')
read -r l r t b < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
echo "client ${w}x${h}, frame $l $r $t $b"
[ $((w + l + r)) -eq 611 ] && [ $((h + t + b)) -eq 390 ] || fail "outer size $((w + l + r))x$((h + t + b)), not 611x390"

close_window "$win"
status=0
wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || { kill $pid; fail "program did not end after close"; }
wait $pid || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok"
