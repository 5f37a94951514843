#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Modal windows (the destination dialog, the open dialog, a message box) are dialogs of the main
# window with a close box only, in the hints a window manager reads: the dialog type, transient
# for the main window, Motif decorations and functions without minimise and maximise. Where the
# window manager still offers to minimise one (openbox does for every dialog), the main window
# goes with it, and restoring the main window brings the dialog back, still usable.
# e2e_modal_xfwm4.sh runs the same under xfwm4.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work src/out/ src/a.txt=one src/b.txt=two
name=$(basename "$0" .sh)
rm -f "$QV_SHOTS/$name-actions.txt"

# The hints of the modal window $1 with the title $2.
check_hints() {
  local id=$1 title=$2 props motif functions decorations
  props=$(xprop -id "$id" _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR _MOTIF_WM_HINTS)
  grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" \
    || fail "\"$title\" is no dialog: $props"
  [ "$(xprop -id "$id" WM_TRANSIENT_FOR | awk '{print $NF}')" = "$(printf '0x%x' "$QV_WIN")" ] \
    || fail "\"$title\" is not transient for the main window: $props"
  # flags, functions, decorations: functions 0x8 minimise, 0x10 maximise; decorations 0x20
  # minimise, 0x40 maximise; the close function 0x20 is there.
  motif=$(xprop -id "$id" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g')
  read -r _ functions decorations _ <<<"$motif"
  [ $((functions & 0x18)) = 0 ] && [ $((functions & 0x20)) != 0 ] && [ $((decorations & 0x60)) = 0 ] \
    || fail "\"$title\" asks for more than a close box: _MOTIF_WM_HINTS $motif"
  # What the window manager made of them.
  allowed=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
  echo "$title under $QV_WM: $allowed" >>"$QV_SHOTS/$name-actions.txt"
  # xfwm4 honours the hints.
  if [ "$QV_WM" = xfwm4 ] && grep -q '_NET_WM_ACTION_MINIMIZE\|_NET_WM_ACTION_MAXIMIZE' <<<"$allowed"; then
    fail "xfwm4 offers to minimise or maximise \"$title\": $allowed"
  fi
}

# Minimises the modal window $1 (titled $2) if the window manager lets it, then restores the main
# window: the dialog is back and active.
minimise_and_restore() {
  local id=$1 title=$2
  grep -q _NET_WM_ACTION_MINIMIZE <<<"$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)" || return 0
  xdotool windowminimize "$id"
  iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }
  wait_for 10 iconic "$id" || fail "\"$title\" did not minimise"
  # The main window does not stay behind, looking usable while it takes no input.
  wait_for 10 iconic "$QV_WIN" || fail "\"$title\" minimised alone; the main window stayed"
  shot "$name-minimised"
  xdotool windowactivate "$QV_WIN" 2>/dev/null || true
  # Both come back whole: mapped, and their frames (which openbox animates) around them again.
  for w in "$QV_WIN" "$id"; do
    wait_for 10 restored "$w" || fail "\"$title\" or the main window did not come back ($w)"
  done
  wait_for 10 is_active "$id" || fail "\"$title\" is not active after the restore (active: $(active_window))"
  has_focus "$id" || fail "\"$title\" did not get the keyboard back after the restore"
  shot "$name-restored-$(tr -dc 'a-zA-Z' <<<"$title")"
}
restored() { # $1 window: mapped, not iconic, its frame at least as tall as the window
  local frame
  xwininfo -id "$1" | grep -q IsViewable || return 1
  xprop -id "$1" WM_STATE | grep -q 'window state: Normal' || return 1
  frame=$(xwininfo -tree -id "$1" | awk '/Parent window id/ {print $4}')
  [ "$(xwininfo -id "$frame" | awk '/Height:/ {print $2}')" -gt "$(xwininfo -id "$1" | awk '/Height:/ {print $2}')" ]
}

start_program
# The open dialog.
xdotool key --clearmodifiers alt+s
dialog=$(wait_active_titled Open) || fail "the open dialog did not appear"
check_hints "$dialog" Open
minimise_and_restore "$dialog" Open
xdotool type --delay 15 "$work/src/a.txt"
xdotool key Return
back_from Open

# The destination dialog.
xdotool type --delay 15 "copy"
click_control "check box:Copy to Another Folder & Rename"
wait_state checked "check box:Copy to Another Folder & Rename"
xdotool key --clearmodifiers alt+d
dialog=$(wait_active_titled "Save ") || fail "the destination dialog did not appear"
check_hints "$dialog" "Save "
grep -q _NET_WM_ACTION_MAXIMIZE <<<"$(xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS)" \
  && fail "the window manager offers to maximise the destination dialog"
minimise_and_restore "$dialog" "Save "
xdotool key Escape
back_from "Save "

# A message box: an empty initial index is no number.
click_control "text:Initial Index"
wait_state focused "text:Initial Index"
xdotool key End BackSpace BackSpace BackSpace
wait_text "" "text:Initial Index"
xdotool key --clearmodifiers alt+a
box=$(wait_active_titled Quorvantel) || fail "no error box"
[ "$box" != "$QV_WIN" ] || fail "no error box"
check_hints "$box" "the error box"
minimise_and_restore "$box" "the error box"
xdotool key Return
wait_for 10 bash -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "the error box did not close"
wait_for 10 is_active "$QV_WIN" || fail "the main window did not become active again"
end_program
echo ok
