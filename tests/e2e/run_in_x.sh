#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one real-window test: starts a private Xvfb display with the openbox window manager (or
# none, where the test asks for that), then
# runs the test script with the program's path and a folder for screenshots, and tears it all down.
# Usage: run_in_x.sh <test script> <quorvantel binary> <screenshot folder>
# QV_SCREEN sets another screen size (WxHxDepth), for a window shown at a larger scale factor.
set -euo pipefail
script=$1
export QV_BIN=$2
export QV_SHOTS=$3
mkdir -p "$QV_SHOTS"
rm -f "$QV_SHOTS/failure-$(basename "$script" .sh).png"

for tool in Xvfb xdotool import openbox dbus-launch /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/deps.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi (run scripts/deps.sh)" >&2; exit 1; }
# shellcheck source=/dev/null
source "$(dirname "$0")/lib.sh"

# Xvfb picks a free display itself and writes its number once it is ready: no other run's
# server can be mistaken for ours. It does not start afresh when its last client leaves: a
# window manager connecting just then would be turned away.
display_file=$(mktemp)
Xvfb -displayfd 9 -screen 0 "${QV_SCREEN:-1280x1024x24}" -nolisten tcp -noreset 9>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
export QV_XVFB_PID=$xvfb_pid # a test may take the display away, as its last step
wm_pid=
a11y_pid=
cleanup() {
  [ -n "$a11y_pid" ] && kill "$a11y_pid" 2>/dev/null || true
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT

for _ in $(seq 1 300); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$display_file")"

# A test that carries the line "# e2e: no window manager" runs on the bare X server: nobody
# hands out the keyboard focus or draws frames there but the program itself. One with the line
# "# e2e: window manager xfwm4" runs under that window manager instead of openbox.
if grep -qx '# e2e: no window manager' "$script"; then
  export QV_NO_WM=1
else
  unset QV_NO_WM || true
  export QV_WM=openbox
  grep -qx '# e2e: window manager xfwm4' "$script" && QV_WM=xfwm4
  command -v "$QV_WM" >/dev/null || { echo "missing $QV_WM (run scripts/deps.sh)" >&2; exit 1; }
  # Its messages are kept beside the screenshots, and quoted if it does not come up.
  wm_log=$QV_SHOTS/wm-$(basename "$script" .sh).log
  case $QV_WM in
    # Without its compositor: Xvfb has none of the extensions it would need.
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$wm_log" 2>&1 & ;;
    *) openbox >"$wm_log" 2>&1 & ;;
  esac
  wm_pid=$!
  # For a test that slows the window manager down.
  export QV_WM_PID=$wm_pid
  # The window manager is up once it has announced itself on the root window (bounded wait; a
  # loaded machine can take a while), and will not come up once it has ended.
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  for _ in $(seq 1 600); do
    wm_up && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! wm_up; then
    wm_status=running
    kill -0 "$wm_pid" 2>/dev/null || { wait "$wm_pid" && wm_status="ended, status 0" || wm_status="ended, status $?"; }
    echo "$QV_WM did not start ($wm_status): $(tail -n 5 "$wm_log" | tr '\n' ' ')" >&2
    exit 1
  fi
fi

# A private session bus with the accessibility bus on it: the tests find the program's controls
# as a screen reader does (lib.sh, atspi_probe.py). The bus is ready once it tells its address.
unset DBUS_SESSION_BUS_PID || true
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
a11y_pid=$!
a11y_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 30 a11y_up || { echo "the accessibility bus did not start" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME || true
bash "$script"
