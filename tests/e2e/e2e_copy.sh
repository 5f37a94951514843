#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copy mode: "Copy to Another Folder & Rename", "&Destination", open a sub-folder in the dialog by
# double-click, OK, Alt+A: the copies are in that folder, the sources untouched.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work src/out/ src/a.txt=one src/b.txt=two
start_program
select_file "$work/src/a.txt"
xdotool type --delay 15 "copy"
click_control "check box:Copy to Another Folder & Rename"
wait_state checked "check box:Copy to Another Folder & Rename"
sleep 0.3 # the picture once it is painted
shot_window "$QV_WIN" copy-1-mode
xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
# The folder list shows the volume's root, each folder down to src (open), then src's
# sub-folder out.
folder_list=("dialog:Save " list)
wait_state selected "${folder_list[@]}" "list item:src"
shot copy-2-dialog
double_click_control "${folder_list[@]}" "list item:out"
# Opened, out reads as it did once its first click had chosen it: the list is given its time.
wait_state selected "${folder_list[@]}" "list item:out"
sleep 0.5
shot copy-3-opened
xdotool key Return # OK
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/src/out" copy001.txt copy002.txt
[ "$(cat "$work/src/out/copy001.txt")" = one ] || fail "copy001 is not a copy of a.txt"
[ "$(cat "$work/src/out/copy002.txt")" = two ] || fail "copy002 is not a copy of b.txt"
expect_names "$work/src" a.txt b.txt out
[ "$(cat "$work/src/a.txt")" = one ] || fail "a source changed"
sleep 0.3
shot_window "$QV_WIN" copy-4-done
end_program
echo ok
