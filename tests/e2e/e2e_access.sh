#!/usr/bin/env bash
# Screen readers: read through AT-SPI on the test's private D-Bus session (run_in_x.sh), every
# control a reader lands on has a useful name, the main window is a frame with its caption, and
# the keyboard focus that the reader is told about follows the real one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work a.txt=one b.txt=two
start_program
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
click_control "list:Files to rename:" "list item:a.txt"
on_list() { local f; f=$(probe focused); grep -qx 'list|Files to rename:\|list item|a.txt' <<<"$f"; }
wait_for 10 on_list \
  || fail "focus on the source list: $(probe focused | tr '\n' ';')"
xdotool key Tab
wait_for 10 focus_is "check box|Only Selected Extension" \
  || fail "after Tab from the source list the reader sees the focus on: $(probe focused | tr '\n' ';')"
end_program
echo ok
