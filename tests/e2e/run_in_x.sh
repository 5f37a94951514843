#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one real-window test: on a private Xvfb display with the openbox window manager (or
# another, or none, where the test asks for that: scripts/lib/x-session.sh) and with the
# accessibility bus (a11y_bus.sh), runs the test script with the program's path and a folder for
# screenshots, and tears it all down.
# Usage: run_in_x.sh <test script> <quorvantel binary> <screenshot folder>
# QV_SCREEN sets another screen size (WxHxDepth), for a window shown at a larger scale factor.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$1
export QV_BIN=$2
export QV_SHOTS=$3
mkdir -p "$QV_SHOTS"
rm -f "$QV_SHOTS/failure-$(basename "$script" .sh).png"

for tool in Xvfb xdotool import openbox dbus-launch /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/deps.sh)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi (run scripts/deps.sh)" >&2; exit 1; }

# A test that carries the line "# e2e: no window manager" runs on the bare X server: nobody
# hands out the keyboard focus or draws frames there but the program itself. One with the line
# "# e2e: window manager xfwm4" runs under that window manager instead of openbox.
if grep -qx '# e2e: no window manager' "$script"; then
  export QV_NO_WM=1
  wm=none
else
  unset QV_NO_WM || true
  wm=openbox
  grep -qx '# e2e: window manager xfwm4' "$script" && wm=xfwm4
fi

export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME || true
# The window manager's messages are kept beside the screenshots.
exec bash "$here/../../scripts/lib/x-session.sh" --wm "$wm" --screen "${QV_SCREEN:-1280x1024x24}" \
  --wm-log "$QV_SHOTS/wm-$(basename "$script" .sh).log" -- bash "$here/a11y_bus.sh" bash "$script"
