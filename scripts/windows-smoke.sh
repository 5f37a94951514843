#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by scripts/windows.sh through tests/e2e/run_in_x.sh: starts the unpacked Windows program
# ($QV_BIN, a launcher that runs it under Wine), waits for its main window, takes a screenshot and
# closes the window as its close box would; the program must end with exit status 0. With
# QV_SMOKE_SELECT_FILE set, it opens Select File's dialog once and closes it with Escape first.
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine's first start on a display (its font cache, its desktop) can take a while: up to 120 s.
cd "$work"
"$QV_BIN" >"$QV_SHOTS/program-windows-smoke.log" 2>&1 &
QV_PID=$!
visible() { xdotool search --onlyvisible --name '^Quorvantel$' >/dev/null 2>&1; }
wait_for 120 visible || fail "no window titled Quorvantel"
QV_WIN=$(window_named Quorvantel) || fail "no window titled Quorvantel"
wait_for 20 is_active "$QV_WIN" || fail "main window never became active"
# Let Wine finish the first paint before the picture.
sleep 1
shot windows-start
shot_window "$QV_WIN" windows-window
if [ -n "${QV_SMOKE_SELECT_FILE:-}" ]; then
  # Select File once: the system's open dialog opens over the window and Escape closes it.
  xdotool key --clearmodifiers alt+s
  open_dialog() { xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1; }
  wait_for 120 open_dialog || fail "Select File showed no open dialog"
  shot windows-select-file
  dialog=$(xdotool search --onlyvisible --name '^Open$' | head -n 1)
  xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null || xdotool key Escape
  closed() { ! open_dialog; }
  wait_for 60 closed || fail "the open dialog did not close on Escape"
  wait_for 20 is_active "$QV_WIN" || fail "the main window did not get the activation back"
fi
end_program
echo ok
