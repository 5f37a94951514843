#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The two dialogs with the keyboard alone, as a screen reader meets them: the open dialog's named
# controls, "Look in" with Ctrl+L, Up, Back and Forward with Alt and the arrows, a whole name typed while its completion
# shows taken with one Enter; the destination dialog's drive box and folder list by name, a
# sub-folder opened with Space, OK with Enter, and the copies in that folder.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
long="a long name of a holiday picture taken at the beach at sunset, number 0042.jpeg"
make_work src/deep/inner/ src/out/ src/a.txt=one src/b.txt=two "src/$long=three"
start_program

xdotool key --clearmodifiers alt+s
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
names=$(probe names)
echo "$names" >"$QV_SHOTS/dialogs-open-names.txt"
expect_object() { # $1 pattern of a line "depth|role|name|value"
  grep -qx -- "$1" <<<"$names" || fail "no accessible object \"$1\"; the dialog shows: $(tr '\n' ';' <<<"$names")"
}
expect_object "[0-9]*|dialog|Open|"
expect_object "[0-9]*|list|Places|"
expect_object "[0-9]*|combo box|Look in|.*"
expect_object "[0-9]*|push button|Back|"
expect_object "[0-9]*|push button|Forward|"
expect_object "[0-9]*|push button|Parent Directory|"
expect_object "[0-9]*|table|Files|"
expect_object "[0-9]*|text|File name|.*"
expect_object "[0-9]*|combo box|Files of type|.*"
expect_object "[0-9]*|push button|Open|"
expect_object "[0-9]*|push button|Cancel|"

# "Look in" takes a typed folder; Alt+Up, Alt+Left and Alt+Right go up, back and forward.
xdotool key --clearmodifiers ctrl+l
wait_state focused "dialog:Open" "combo box:Look in"
xdotool type --delay 15 "$work/src/deep"
xdotool key Return
wait_text "$work/src/deep" "dialog:Open" "text:Look in"
xdotool key --clearmodifiers alt+Up
wait_text "$work/src" "dialog:Open" "text:Look in"
xdotool key --clearmodifiers alt+Left
wait_text "$work/src/deep" "dialog:Open" "text:Look in"
xdotool key --clearmodifiers alt+Right
wait_text "$work/src" "dialog:Open" "text:Look in"
wait_state showing "dialog:Open" "table:Files" "table cell:$long"
sleep 0.3 # painted
shot_window "$dialog" dialogs-open
# The name typed whole while its completion shows: one Enter opens it.
xdotool key --clearmodifiers alt+n
wait_state focused "dialog:Open" "text:File name"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "a.txt"
xdotool key Return
back_from Open

xdotool type --delay 15 "copy"
click_control "check box:Copy to Another Folder & Rename"
wait_state checked "check box:Copy to Another Folder & Rename"
xdotool key --clearmodifiers alt+d
wait_active_titled "Save " >/dev/null || fail "the destination dialog did not appear"
names=$(probe names)
echo "$names" >"$QV_SHOTS/dialogs-save-names.txt"
expect_object "[0-9]*|combo box|/.*|.*"
[ "$(probe description "dialog:Save " "combo box")" = Drive ] || fail "the drive box does not describe itself as Drive"
expect_object "[0-9]*|list|Folders|"
folder_list=("dialog:Save " "list:Folders")
wait_state selected "${folder_list[@]}" "list item:src"
# Tab to the folder list, Down to the first sub-folder, Space opens it; Enter is OK.
xdotool key Tab
wait_state focused "${folder_list[@]}"
xdotool key Down
wait_state selected "${folder_list[@]}" "list item:deep"
xdotool key space
wait_state showing "${folder_list[@]}" "list item:inner"
wait_state selected "${folder_list[@]}" "list item:deep"
sleep 0.3
shot dialogs-save
xdotool key Return
back_from "Save "
xdotool key --clearmodifiers alt+a
expect_names "$work/src/deep" copy001.txt copy002.txt inner
end_program
echo ok
