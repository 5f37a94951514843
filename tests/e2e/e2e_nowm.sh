#!/usr/bin/env bash
# Without a window manager: after the open dialog closes the keyboard comes back to the main
# window, so the typed name reaches the name field and Alt+A renames.
# e2e: no window manager
set -euo pipefail
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/d"
echo a > "$work/d/a.txt"
echo b > "$work/d/b.txt"

start_program "$work"
select_file "$work/d/a.txt"
has_focus "$QV_WIN" || fail "the keyboard did not come back to the main window"
xdotool type --delay 15 "Trip"
sleep 0.2
shot nowm-1-typed
xdotool key --clearmodifiers alt+a
expect_names "$work/d" Trip001.txt Trip002.txt
# A cancelled Select File gives the keyboard back as well.
xdotool key --clearmodifiers alt+s
wait_active_titled Open >/dev/null || fail "the open dialog did not appear a second time"
xdotool key Escape
back_from Open
end_program
echo ok
