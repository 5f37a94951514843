#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A real-window test written with QtTest: runs the test binary (given as the program) on the
# display, with a private session bus watched by dbus-monitor, and checks the task-bar progress
# the long run in it announced on that bus.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
for tool in dbus-launch dbus-monitor; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/deps.sh)" >&2; exit 1; }
done
eval "$(dbus-launch --sh-syntax)"
log=$(mktemp)
monitor=
trap '[ -n "$monitor" ] && kill "$monitor" 2>/dev/null; kill "$DBUS_SESSION_BUS_PID" 2>/dev/null; rm -f "$log"' EXIT
dbus-monitor --session >"$log" 2>&1 &
monitor=$!
# The monitor is attached once it has reported its own name.
wait_for 10 grep -q 'NameAcquired\|NameLost' "$log" || fail "dbus-monitor did not attach"

"$QV_BIN"

uri='"application://io.github.quorvantel.Quorvantel.desktop"'
updates() { grep -A12 'interface=com.canonical.Unity.LauncherEntry; member=Update' "$log"; }
wait_for 10 bash -c "grep -A12 'member=Update' '$log' | grep -q 'boolean false'" \
  || fail "no task-bar progress cleared at the end of the run"
updates | grep -q "string $uri" || fail "the progress was not sent for $uri"
updates | grep -q 'boolean true' || fail "no task-bar progress shown during the run"
# The share of the steps done, a fraction: some update between the first and the last step.
updates | grep -Eq 'variant +double 0\.[0-9]*[1-9]' || fail "the task-bar progress never showed a part of the run done"
[ "$(updates | grep -o 'boolean \(true\|false\)' | tail -n 1)" = "boolean false" ] \
  || fail "the last progress update does not clear it"
echo ok
