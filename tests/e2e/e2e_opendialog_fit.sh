#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The open dialog's columns fit its list at a large desktop font (16 pt, through qt6ct) and at
# scale factor 2: it opens with the Name column at the list's left edge, at least a third of the
# list wide, and every column inside the list, not scrolled sideways. Screenshots: opendialog-fit-<case>.png.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "$(find /usr/lib -path '*qt6/plugins/platformthemes/libqt6ct.so' -print -quit 2>/dev/null)" ] \
  || fail "missing qt6ct (run scripts/deps.sh)"
long="a long name of a holiday picture taken at the beach at sunset, number 0042.jpeg"
make_work config/qt6ct/ "photos/$long=x" photos/city.jpg=y
cat >"$work/config/qt6ct/qt6ct.conf" <<'CONF'
[Appearance]
style=Fusion
[Fonts]
fixed="Liberation Mono,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
general="Liberation Sans,16,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF

inside() { # $1 "X Y W H" of a part, $2 of the whole: the part lies within the whole
  read -r px py pw ph <<<"$1"
  read -r wx wy ww wh <<<"$2"
  [ "$px" -ge "$wx" ] && [ $((px + pw)) -le $((wx + ww)) ] && [ "$py" -ge "$wy" ] && [ $((py + ph)) -le $((wy + wh)) ]
}

for case in font-16pt scale-2 font-16pt-scale-2; do
  (
    case $case in
    font-16pt) export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config" ;;
    scale-2) export QT_SCALE_FACTOR=2 ;;
    font-16pt-scale-2) export QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$work/config" QT_SCALE_FACTOR=2 ;;
    esac
    start_program
    # The last chosen file, a long name, is current when the dialog opens.
    select_file "$work/photos/$long"
    xdotool key --clearmodifiers alt+s
    dialog=$(wait_active_titled Open) || fail "$case: the open dialog did not appear"
    wait_state showing "dialog:Open" "table:Files" "table cell:$long"
    # The columns are fitted once the dialog has its size and its rows; on a loaded machine the
    # first look may come before that, so the check is repeated until it holds or time is up,
    # and the last look's findings are what a failure reports.
    fits() {
      why=
      table=$(probe box "dialog:Open" "table:Files") || { why="no list"; return 1; }
      for column in Name Size Type Modified; do
        header=$(probe box "dialog:Open" "table:Files" "table column header:$column") \
          || { why="no column header $column"; return 1; }
        inside "$header" "$table" || { why="column $column ($header) lies outside the list ($table)"; return 1; }
      done
      read -r nx _ nw _ <<<"$(probe box "dialog:Open" "table:Files" "table column header:Name")"
      read -r tx _ tw _ <<<"$table"
      [ $((nx - tx)) -le 4 ] || { why="the list is scrolled sideways: Name starts at $nx, the list at $tx"; return 1; }
      # The names keep room to be read: at least a third of the list.
      [ $((nw * 3)) -ge "$tw" ] || { why="the Name column is $nw pixels of the list's $tw"; return 1; }
    }
    wait_for 20 fits || fail "$case: $why"
    sleep 0.3 # painted
    shot_window "$dialog" "opendialog-fit-$case"
    xdotool key Escape
    back_from Open
    end_program
  )
done
echo ok
