#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by scripts/windows.sh through tests/e2e/run_in_x.sh: runs the system open dialog's suite
# ($QV_BIN, a launcher that runs tst_systemdialog.exe under Wine on the windows platform) in real
# windows, and takes the screenshot of the dialog when the suite hands over for it: the suite
# writes system-dialog.ready into the screenshot folder and waits for system-dialog.taken.
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/lib.sh"
rm -f "$QV_SHOTS/system-dialog.ready" "$QV_SHOTS/system-dialog.taken"
QV_DIALOG_SHOTS="Z:${QV_SHOTS//\//\\}" "$QV_BIN" >"$QV_SHOTS/systemdialog.log" 2>&1 &
suite=$!
ready() { [ -e "$QV_SHOTS/system-dialog.ready" ] || ! kill -0 "$suite" 2>/dev/null; }
# Wine's first start on a display, and the first showing of its shell's dialog, can take a while.
wait_for 300 ready || fail "the suite neither showed the dialog nor ended"
if [ -e "$QV_SHOTS/system-dialog.ready" ]; then
  # Wine hands the painted window to the X server on its own schedule: the picture is the one that
  # two takes in a row agree on.
  import -window root "$QV_SHOTS/system-dialog.png"
  for _ in $(seq 1 50); do
    import -window root "$QV_SHOTS/system-dialog-again.png"
    cmp -s "$QV_SHOTS/system-dialog.png" "$QV_SHOTS/system-dialog-again.png" && break
    mv "$QV_SHOTS/system-dialog-again.png" "$QV_SHOTS/system-dialog.png"
  done
  rm -f "$QV_SHOTS/system-dialog-again.png"
  dialog=$(xdotool search --onlyvisible --name '^Open$' | head -n 1) || true
  [ -n "$dialog" ] && shot_window "$dialog" system-dialog-window
  touch "$QV_SHOTS/system-dialog.taken"
fi
status=0
wait "$suite" || status=$?
cat "$QV_SHOTS/systemdialog.log"
[ "$status" -eq 0 ] || fail "the system open dialog's suite failed (status $status)"
[ -e "$QV_SHOTS/system-dialog.taken" ] || fail "the suite ended without showing the dialog for its picture"
echo ok
