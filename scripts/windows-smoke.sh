#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by scripts/windows.sh through tests/e2e/run_in_x.sh: starts the unpacked Windows program
# ($QV_BIN, a launcher that runs it under Wine), waits for its main window, takes a screenshot and
# closes the window as its close box would; the program must end with exit status 0.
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
end_program
echo ok
