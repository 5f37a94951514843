#!/usr/bin/env bash
# Screen readers: read through AT-SPI on a private D-Bus session, every control a reader lands on
# has a useful name, the main window is a frame with its caption, and the keyboard focus that the
# reader is told about follows the real one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
probe_py=$(cd "$(dirname "$0")" && pwd)/atspi_probe.py
for tool in dbus-launch /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || fail "missing $tool (run scripts/deps.sh)"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "missing python3-pyatspi (run scripts/deps.sh)"

work=$(mktemp -d)
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus_pid=$!
trap 'kill "$bus_pid" "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
wait_for 20 bash -c 'dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1' \
  || fail "the accessibility bus did not start"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
probe() { /usr/bin/python3 "$probe_py" "$@"; }

echo one > "$work/a.txt"
echo two > "$work/b.txt"
start_program "$work"
select_file "$work/a.txt"

names=$(probe names)
echo "$names" >"$QV_SHOTS/access-names.txt"
expect_object() { # $1 line "depth|role|name|value" or a pattern of it
  grep -qx -- "$1" <<<"$names" || fail "no accessible object \"$1\"; the program shows: $(tr '\n' ';' <<<"$names")"
}
expect_object "1|frame|Quorvantel|"
expect_object "[0-9]*|push button|Help|"
expect_object "[0-9]*|text|Insert New Name|Type New Name"
expect_object "[0-9]*|list|Files to rename:|"
expect_object "[0-9]*|list|Destination Files:|"
expect_object "[0-9]*|text|Initial Index|001"
expect_object "[0-9]*|push button|Expel From the List|"

# The reader is told where the focus is, and only there.
focus_is() { [ "$(probe focused)" = "$1" ]; }
wait_for 10 focus_is "text|Insert New Name" || fail "focus at start: $(probe focused | tr '\n' ';')"
read -r cx cy < <(client_origin)
# The source list at 8, 80; its first entry is a.txt.
xdotool mousemove $((cx + 40)) $((cy + 86)) click 1
on_list() { local f; f=$(probe focused); grep -qx 'list|Files to rename:\|list item|a.txt' <<<"$f"; }
wait_for 10 on_list \
  || fail "focus on the source list: $(probe focused | tr '\n' ';')"
xdotool key Tab
wait_for 10 focus_is "check box|Only Selected Extension" \
  || fail "after Tab from the source list the reader sees the focus on: $(probe focused | tr '\n' ';')"
end_program
echo ok
