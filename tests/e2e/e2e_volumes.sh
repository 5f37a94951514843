#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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
  make_work v1/ v2/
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
add_entries "$work" v1/start/ v1/mnt/ v2/src/a.txt=one v2/src/b.txt=two
mount -t tmpfs -o size=8m qv-mnt "$work/v1/mnt"
add_entries "$work" v1/mnt/inner/

# Chooses a volume in the focused drive box by typing its name (the box finds the entry that
# starts with what was typed). A screen reader reads the box by the drive it shows: its name
# follows each choice.
choose_volume() { # $1 mount point
  xdotool type --delay 15 "$1"
  probe named "$1" "dialog:Save " "combo box" || fail "the drive box does not read as $1 after choosing it"
  sleep 0.6 # the box's type-ahead ends after a pause; the next choice starts afresh
}
# Opens the folder $1 in the destination dialog's folder list by double-click; the list then
# shows $2.. as its folders.
open_folder() {
  double_click_control "dialog:Save " list "list item:$1"
  local folder
  for folder in "${@:2}"; do
    wait_state showing "dialog:Save " list "list item:$folder"
  done
  sleep 0.5 # the opened folder reads as one chosen: give the list its time
}

start_program "$work/v1/start"
select_file "$work/v2/src/a.txt"
xdotool type --delay 15 "copy"
click_control "check box:Copy to Another Folder & Rename"
wait_state checked "check box:Copy to Another Folder & Rename"

xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
has_focus "$dialog" || fail "the destination dialog did not get the keyboard focus"
# What the box is for, besides the drive it shows.
[ "$(probe description "dialog:Save " "combo box")" = Drive ] || fail "the drive box does not describe itself as Drive"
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
# v1/start shows as: v1 (its root, by its path), start. v1's root: v1, then mnt and start.
open_folder "$work/v1" "$work/v1" mnt start
open_folder mnt "$work/v1" mnt inner
shot volumes-3-mnt
# In v1's tree: v1, mnt (open), inner.
open_folder inner "$work/v1" mnt inner
shot volumes-4-inner
xdotool key Return # OK
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/v1/mnt/inner" copy001.txt copy002.txt
[ "$(cat "$work/v1/mnt/inner/copy001.txt")" = one ] || fail "copy001 is not a copy of a.txt"
end_program
echo ok
