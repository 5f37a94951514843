#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Files dropped from a file manager (an XDND client here): a file is Select File with that file
# picked, anywhere on the window, over the name field too; of several files the first counts; a
# folder opens the open dialog there, and while that dialog is up the main window takes no drop;
# what is neither a file nor a folder is refused; a location that is no file of this machine
# (sftp:, smb:, trash:) too, with a line that says why; file://localhost/ is a file here.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work photos/beach.jpg=beach photos/city.jpg=city photos/notes.txt=notes \
  docs/x.txt=x docs/y.txt=y docs/z.md=z more/m1.dat=m1 more/m2.dat=m2
mkfifo "$work/pipe"
start_program

drop() { # window x y paths...: prints accepted or refused
  /usr/bin/python3 "$(dirname "$0")/xdnd_drop.py" "$@" || true
}
# Points of the main window (its client area): the source list, the name field.
list=(80 150)
name_field=(305 10)

# One file, dropped on the name field: the form takes it, the field gets no text.
[ "$(drop "$QV_WIN" "${name_field[@]}" "$work/photos/city.jpg")" = accepted ] || fail "file drop refused"
# As after Select File: the name field has the focus with its text selected, typing replaces it.
xdotool type --delay 15 "Trip"
xdotool key --clearmodifiers alt+a
expect_names "$work/photos" Trip001.jpg Trip002.jpg notes.txt
[ "$(cat "$work/photos/Trip002.jpg")" = city ] || fail "Trip002 is not city"
shot_window "$QV_WIN" drop-1-file

# Several files: the first one's folder and extension.
[ "$(drop "$QV_WIN" "${list[@]}" "$work/docs/x.txt" "$work/photos/Trip001.jpg")" = accepted ] ||
  fail "drop of several files refused"
# The focus was in the name field already, so its text is not selected anew (as with Select File).
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "Doc"
xdotool key --clearmodifiers alt+a
expect_names "$work/docs" Doc001.txt Doc002.txt z.md
expect_names "$work/photos" Trip001.jpg Trip002.jpg notes.txt

# Neither a file nor a folder: nothing happens.
for what in "$work/pipe" "$work/gone.txt"; do
  [ "$(drop "$QV_WIN" "${list[@]}" "$what")" = refused ] || fail "drop of $what taken"
done

# Locations that are no files of this machine: refused, and a line beside the pointer says why.
for what in "sftp://host$work/docs/x.txt" "smb://server/share/x.txt" "trash:///x.txt"; do
  [ "$(drop "$QV_WIN" "${list[@]}" "$what")" = refused ] || fail "drop of $what taken"
done
notice="Only files on this computer can be dropped here, not trash: locations."
probe named "$notice" "tool tip" >/dev/null || fail "no line that tells why the drop was refused"
shot drop-2-remote-refused
# "file://localhost/..." is a file of this machine.
[ "$(drop "$QV_WIN" "${list[@]}" "file://localhost$work/more/m1.dat")" = accepted ] ||
  fail "drop of a file://localhost URL refused"
wait_text "Source  $work/more" "text:Folder"

# A folder: the open dialog opens in it (a bare name picks from there). The drop ends once the
# dialog has returned.
drop "$QV_WIN" "${list[@]}" "$work/more" >"$work/folder-drop" &
folder_drop=$!
dialog=$(wait_active_titled Open) || fail "no open dialog after the folder drop"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
# While it is up, the main window takes no drop.
[ "$(drop "$QV_WIN" "${list[@]}" "$work/photos/notes.txt")" = refused ] ||
  fail "drop taken while the open dialog was up"
shot drop-3-folder-dialog
xdotool type --delay 15 "m2.dat"
xdotool key Return
back_from Open
wait "$folder_drop"
[ "$(cat "$work/folder-drop")" = accepted ] || fail "folder drop: $(cat "$work/folder-drop")"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "More"
xdotool key --clearmodifiers alt+a
expect_names "$work/more" More001.dat More002.dat
expect_names "$work/photos" Trip001.jpg Trip002.jpg notes.txt
shot_window "$QV_WIN" drop-4-done
end_program
echo ok
