#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a display the program and scripts/run.sh say so in one line and end with status 1,
# instead of Qt's advice to reinstall and an abort.
# Usage: no_display.sh <quorvantel binary> <source dir>
set -euo pipefail
bin=$1 src=$2
line="quorvantel: no graphical session found: start it from a desktop, or under xvfb-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# A display number no server listens on.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

# name | environment changes for the run
cases=(
  "no DISPLAY, no WAYLAND_DISPLAY|-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
  "DISPLAY naming no server|-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$free"
  "wayland asked for, no compositor|-u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=qv-no-such-compositor XDG_RUNTIME_DIR=$work"
)
for c in "${cases[@]}"; do
  name=${c%%|*}
  # shellcheck disable=SC2086
  status=0
  env ${c#*|} "$bin" >"$work/out" 2>"$work/err" </dev/null || status=$?
  if [ "$status" != 1 ] || [ -s "$work/out" ] || [ "$(cat "$work/err")" != "$line" ]; then
    echo "FAIL: $name: status $status, stdout: $(cat "$work/out"), stderr: $(cat "$work/err")" >&2
    fail=1
  fi
done

# run.sh tells before it installs or builds anything: a copy of it alone in an empty tree would
# fail on the missing set-up script if it went that far.
mkdir -p "$work/tree/scripts"
cp "$src/scripts/run.sh" "$work/tree/scripts/"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$work/tree/scripts/run.sh" >"$work/out" 2>"$work/err" || status=$?
if [ "$status" != 1 ] || [ "$(cat "$work/err")" != "$line" ] || [ -e "$work/tree/build-run" ]; then
  echo "FAIL: run.sh without a display: status $status, stderr: $(cat "$work/err")" >&2
  fail=1
fi

exit $fail
