#!/usr/bin/env bash
# The drive box and mount points, on volumes of our own: two tmpfs volumes v1 and v2 and a third
# one mounted on the folder mnt of v1, in a private mount namespace (root only; skipped where
# mounting is refused).
#  - The start-up folder (v1/start) is v1's current folder: from the destination dialog on v2,
#    switching the drive box to v1, to v2 and back to v1 opens v1/start; the copies land there.
#  - mnt opened by double-click is an ordinary folder of v1's tree (root, mnt, its sub-folder
#    inner): double-clicking inner and OK, the copies land in v1/mnt/inner.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

if [ -z "${QV_VOLUMES_WORK:-}" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/v1" "$work/v2"
  if ! unshare -m --propagation private mount -t tmpfs -o size=4m qv-probe "$work/v1" 2>/dev/null; then
    echo "SKIP: no private mount namespace with a tmpfs of its own here (needs root)"
    exit 77
  fi
  QV_VOLUMES_WORK=$work unshare -m --propagation private bash "$0"
  exit $?
fi

work=$QV_VOLUMES_WORK
mount -t tmpfs -o size=8m qv-v1 "$work/v1"
mount -t tmpfs -o size=8m qv-v2 "$work/v2"
mkdir -p "$work/v1/start" "$work/v1/mnt" "$work/v2/src"
mount -t tmpfs -o size=8m qv-mnt "$work/v1/mnt"
mkdir "$work/v1/mnt/inner"
echo one > "$work/v2/src/a.txt"
echo two > "$work/v2/src/b.txt"

# Chooses a volume in the focused drive box by typing its name (the box finds the entry that
# starts with what was typed).
choose_volume() { # $1 mount point
  xdotool type --delay 15 "$1"
  sleep 0.6 # the box's type-ahead ends after a pause; the next choice starts afresh
}
# Double-clicks row $2 (from 0) of the folder list (16, 32; 16-pixel rows) in dialog $1.
open_row() {
  xdotool mousemove --window "$1" 80 $((32 + $2 * 16 + 8)) click --repeat 2 --delay 80 1
  sleep 0.5
}

start_program "$work/v1/start"
select_file "$work/v2/src/a.txt"
xdotool type --delay 15 "copy"
xdotool mousemove --window "$QV_WIN" 400 272 click 1 # copy mode
sleep 0.3

xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
has_focus "$dialog" || fail "the destination dialog did not get the keyboard focus"
choose_volume "$work/v1"
shot volumes-1-v1
choose_volume "$work/v2"
choose_volume "$work/v1"
shot volumes-2-v1-again
xdotool key Return # OK
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/v1/start" copy001.txt copy002.txt

xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear again"
has_focus "$dialog" || fail "the destination dialog did not get the keyboard focus again"
# v1/start shows as: v1 (row 0), start (row 1). v1's root: v1, then mnt and start.
open_row "$dialog" 0
open_row "$dialog" 1
shot volumes-3-mnt
# In v1's tree: v1, mnt (open), inner.
open_row "$dialog" 2
shot volumes-4-inner
xdotool key Return # OK
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/v1/mnt/inner" copy001.txt copy002.txt
[ "$(cat "$work/v1/mnt/inner/copy001.txt")" = one ] || fail "copy001 is not a copy of a.txt"
end_program
echo ok
