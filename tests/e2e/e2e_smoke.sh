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

geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"

close_window "$win"
status=0
wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || { kill $pid; fail "program did not end after close"; }
wait $pid || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "ok"
