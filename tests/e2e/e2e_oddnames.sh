#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Names that are no UTF-8, as old archives hold them, the whole way through the real window: listed
# and counted with the others, chosen in the open dialog by the path it shows, renamed and copied
# (also into a folder whose name is no UTF-8), each new name keeping the bytes of its own extension.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work fotos/
# Ten UTF-8 names and one Latin-1 name; each file holds its own name's bytes, in hex.
python3 - "$work" <<'EOF'
import os, sys
base = os.fsencode(sys.argv[1])
names = [n.encode() for n in ("Ärger.jpg", "beach.jpg", "city.jpg", "dawn.jpg", "Élan.jpg",
                              "fjord.jpg", "Größe.jpg", "harbour.jpg", "île.jpg", "Ωmega.jpg")]
names.append(b"caf\xe9.jpg")
for n in names:
    with open(os.path.join(base, b"fotos", n), "w") as f:
        f.write(n.hex() + "\n")
# A folder whose name is no UTF-8, holding two files with a Latin-1 extension, one whose extension
# differs from theirs in its stray byte only, and a sub-folder whose name is no UTF-8.
odd = os.path.join(base, b"alt \xe9t\xe9")
os.makedirs(os.path.join(odd, b"d\xe9st"))
for n in (b"caf\xe9.j\xe9g", b"b.j\xe9g", b"b.j\xe8g"):
    with open(os.path.join(odd, n), "w") as f:
        f.write(n.hex() + "\n")
EOF

# The entries of folder $1 byte for byte, one a line: the hex of its name, then its content (a
# folder: "/").
listing() {
  python3 - "$1" <<'EOF' | LC_ALL=C sort
import os, sys
folder = os.fsencode(sys.argv[1])
for n in os.listdir(folder):
    path = os.path.join(folder, n)
    print(n.hex(), open(path).read().strip() if os.path.isfile(path) else "/")
EOF
}
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
# The listing line of a file named $1 holding the hex of $2 (both with printf's escapes).
line() { echo "$(hex "$(printf "$1")") $(hex "$(printf "$2")")"; }

# Types $1 into the focused field $2.. (a control path), checking that the field holds what was
# typed. A character the keyboard map lacks (the replacement character) is typed with a key
# remapped for it, and a program busy elsewhere may read that key before it has the new map: the
# character is then lost, or read as another one, and is typed again.
type_into() {
  local text=$1 typed="" piece try
  shift
  xdotool key --clearmodifiers ctrl+a BackSpace
  while [ -n "$text" ]; do
    # A replacement character alone, else the characters up to the next one.
    if [[ $text == �* ]]; then piece=�; else piece=${text%%�*}; fi
    text=${text#"$piece"}
    for try in 1 2 3 4 5 6 7 8 9 10; do
      xdotool type --delay 15 "$piece"
      QV_PROBE_TIMEOUT=5 probe text "$typed$piece" "$@" >/dev/null 2>&1 && break
      [ "$try" = 10 ] && fail "the field $* never held \"$typed$piece\""
      QV_PROBE_TIMEOUT=5 probe text "$typed" "$@" >/dev/null 2>&1 || xdotool key BackSpace
    done
    typed+=$piece
  done
}

start_program
select_file "$work/fotos/beach.jpg"
wait_text "Source  $work/fotos" "text:Folder"
probe box "label:Files: 11    Ext:  *.jpg" >/dev/null || fail "the status line does not count 11 files"
sleep 0.3
shot_window "$QV_WIN" oddnames-1-listed
xdotool type --delay 15 "Trip"
xdotool key --clearmodifiers alt+a
expect_names "$work/fotos" Trip001.jpg Trip002.jpg Trip003.jpg Trip004.jpg Trip005.jpg Trip006.jpg \
  Trip007.jpg Trip008.jpg Trip009.jpg Trip010.jpg Trip011.jpg
# None lost: the renamed files hold the eleven old names.
got=$(listing "$work/fotos" | awk '{print $2}' | LC_ALL=C sort)
want=$(for n in Ärger.jpg beach.jpg city.jpg dawn.jpg Élan.jpg fjord.jpg Größe.jpg harbour.jpg île.jpg \
  Ωmega.jpg 'caf\xe9.jpg'; do hex "$(printf "$n")"; echo; done | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the renamed files do not hold the eleven files: $got"
sleep 0.3
shot_window "$QV_WIN" oddnames-2-renamed

# Folder and file typed as the dialog shows them: each stray byte a replacement character.
xdotool key --clearmodifiers alt+s
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
has_focus "$dialog" || fail "the open dialog did not get the keyboard focus"
type_into "$work/alt �t�/caf�.j�g" "dialog:Open" "text:File name"
xdotool key Return
back_from Open
wait_text "Source  $work/alt �t�" "text:Folder"
# The mask of the chosen file's extension: the files with its bytes, not the one that differs.
probe box "label:Files: 2    Ext:  *.j�g" >/dev/null || fail "the status line does not count 2 files"
probe box "list:Files to rename:" "list item:caf�.j�g" >/dev/null || fail "caf\\xe9.j\\xe9g is not listed"
sleep 0.3
shot_window "$QV_WIN" oddnames-3-listed
click_control "text:Insert New Name"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 15 "Neu"
click_control "check box:Copy to Another Folder & Rename"
wait_state checked "check box:Copy to Another Folder & Rename"
xdotool key --clearmodifiers alt+d
wait_active_titled "Save " >/dev/null || fail "the destination dialog did not appear"
folder_list=("dialog:Save " "list:Folders")
wait_state selected "${folder_list[@]}" "list item:alt �t�"
double_click_control "${folder_list[@]}" "list item:d�st"
wait_state selected "${folder_list[@]}" "list item:d�st"
sleep 0.3
shot oddnames-4-destination
xdotool key Return # OK
back_from "Save "
wait_text "Destination  $work/alt �t�/d�st" "text:Folder"
xdotool key --clearmodifiers alt+a
# In list order: b, then caf; each copy keeps the bytes of its extension.
want=$(printf '%s\n' "$(line 'Neu001.j\xe9g' 'b.j\xe9g')" "$(line 'Neu002.j\xe9g' 'caf\xe9.j\xe9g')" | LC_ALL=C sort)
dest=$(printf "$work/alt \xe9t\xe9/d\xe9st")
copied() { got=$(listing "$dest"); [ "$got" = "$want" ]; }
wait_for 10 copied || fail "the destination holds: $got (wanted: $want)"
wait_run_ended
# The sources are there as they were.
got=$(listing "$(printf "$work/alt \xe9t\xe9")")
want=$(printf '%s\n' "$(line 'b.j\xe8g' 'b.j\xe8g')" "$(line 'b.j\xe9g' 'b.j\xe9g')" \
  "$(line 'caf\xe9.j\xe9g' 'caf\xe9.j\xe9g')" "$(hex "$(printf 'd\xe9st')") /" | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the source folder holds: $got (wanted: $want)"
sleep 0.3
shot_window "$QV_WIN" oddnames-5-copied

# Two names that look alike in the dialog (b.j\xe8g first, then b.j\xe9g): the one clicked is the
# one chosen. The dialog opens in the last chosen file's folder.
xdotool key --clearmodifiers alt+s
wait_active_titled Open >/dev/null || fail "the open dialog did not appear"
wait_text "caf�.j�g" "dialog:Open" "text:File name"
click_control "dialog:Open" "table:Files" "table cell:b.j�g"
wait_text "b.j�g" "dialog:Open" "text:File name"
sleep 0.3
shot oddnames-6-alike
xdotool key Return
back_from Open
probe box "label:Files: 1    Ext:  *.j�g" >/dev/null || fail "b.j\\xe8g was not the file chosen"
end_program
echo ok
