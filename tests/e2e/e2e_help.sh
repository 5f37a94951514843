#!/usr/bin/env bash
# The help button held down shows the help text in place of the destination list; released, it hides.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start_program "$work"
read -r cx cy < <(client_origin)
# The help button lies at 555, 35 (41 x 40) in the client area at the start size.
hx=$((cx + 575)); hy=$((cy + 55))
# The help panel's area: 192, 32, 178 x 329.
panel="170x300+$((cx + 195))+$((cy + 40))"

shot help-0-before
crop "$QV_SHOTS/help-0-before.png" "$panel" "$QV_SHOTS/help-0-panel.png"

xdotool mousemove "$hx" "$hy" mousedown 1
sleep 0.3
shot help-1-held
crop "$QV_SHOTS/help-1-held.png" "$panel" "$QV_SHOTS/help-1-panel.png"
shown=$(pixels_differing "$QV_SHOTS/help-0-panel.png" "$QV_SHOTS/help-1-panel.png")
[ "$shown" -gt 500 ] || fail "holding the help button changed only $shown pixels of the panel area"

xdotool mouseup 1
sleep 0.3
shot help-2-released
crop "$QV_SHOTS/help-2-released.png" "$panel" "$QV_SHOTS/help-2-panel.png"
left=$(pixels_differing "$QV_SHOTS/help-0-panel.png" "$QV_SHOTS/help-2-panel.png")
[ "$left" -lt 20 ] || fail "after the release $left pixels of the panel area still differ"
end_program
echo ok
