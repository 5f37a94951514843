#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by run_in_x.sh on the test's display: runs the command given with a private session bus and
# the accessibility bus on it, so that the tests find the program's controls as a screen reader
# does (lib.sh, atspi_probe.py), and ends both when the command ends.
# Usage: a11y_bus.sh command...
set -euo pipefail
# shellcheck source=/dev/null
source "$(dirname "$0")/lib.sh"
a11y_pid=
command_pid=
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null || true
  [ -n "$a11y_pid" ] && kill "$a11y_pid" 2>/dev/null || true
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
unset DBUS_SESSION_BUS_PID || true
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
a11y_pid=$!
# The bus is ready once it tells its address.
a11y_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 30 a11y_up || { echo "the accessibility bus did not start" >&2; exit 1; }
# In the background, so that the clean-up can end it when this script is stopped.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
