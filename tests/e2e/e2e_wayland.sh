#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Wayland: the program runs as a native Wayland client of a real compositor (weston, on its X11
# back end on an X display of its own, so xdotool's pointer can reach it), shows its main window
# with its caption, and ends with status 0 when the window is closed by its close box.
# e2e: no window manager
set -euo pipefail
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || fail "missing weston (run scripts/deps.sh)"
[ -n "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)" ] \
  || fail "missing qt6-wayland (run scripts/deps.sh)"

make_work
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
at_exit cleanup

# Weston's output window is alone on the display, at 0, 0: the test runs without a window manager,
# under which its window would not see the pointer that xdotool moves. The screen is a little
# larger than the output (tests/e2e/CMakeLists.txt), so the pointer can leave the output and
# enter it again.

export XDG_RUNTIME_DIR=$runtime
weston --backend=x11-backend.so --width=1000 --height=700 --socket=qv-wayland --idle-time=0 \
  --log="$QV_SHOTS/weston.log" >/dev/null 2>&1 &
weston_pid=$!
wait_for 20 test -S "$runtime/qv-wayland" || fail "weston did not open its socket"

# Weston's output as a picture, without the panel at its top (its clock changes).
output_shot() { # $1 name
  import -window root "$QV_SHOTS/$1-full.png"
  crop "$QV_SHOTS/$1-full.png" 1000x660+0+40 "$QV_SHOTS/$1.png"
}
# The desktop is drawn once the output is no longer plain black.
desktop_drawn() {
  output_shot wayland-0-desktop
  [ "$(convert "$QV_SHOTS/wayland-0-desktop.png" -format '%[fx:maxima.intensity>0.1]' info:)" = 1 ]
}
wait_for 20 desktop_drawn || fail "weston's desktop was never drawn"
# Weston's own pointer is drawn into its output: keep it off the output for the picture of the
# bare desktop.
xdotool mousemove 1080 740
sleep 1
output_shot wayland-0-desktop

cd "$work"
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=qv-wayland WAYLAND_DEBUG=client "$QV_BIN" \
  >"$QV_SHOTS/program-wayland.log" 2>&1 &
pid=$!
grep_log() { grep -q "$1" "$QV_SHOTS/program-wayland.log"; }
wait_for 20 grep_log 'xdg_toplevel@[0-9]*\.set_title("Quorvantel")' \
  || fail "the program made no Wayland window titled Quorvantel"

# The window is where the output now differs from the bare desktop: the main window's width (611)
# with the frame Qt draws for it, and its height with the title bar, less what weston's random
# placement may put below the output's bottom edge.
window_box() {
  output_shot wayland-1-window
  box=$(compare -metric AE -fuzz 2% "$QV_SHOTS/wayland-0-desktop.png" "$QV_SHOTS/wayland-1-window.png" \
    -compose src -highlight-color black -lowlight-color none "$QV_SHOTS/wayland-1-diff.png" 2>/dev/null || true
    convert "$QV_SHOTS/wayland-1-diff.png" -trim -format '%w %h %X %Y' info: 2>/dev/null)
  read -r bw bh bx by <<<"$box" || return 1
  [ "$bw" -ge 605 ] && [ "$bw" -le 640 ] && [ "$bh" -ge 300 ] && [ "$bh" -le 450 ]
}
wait_for 20 window_box || fail "no window of the main window's size on weston's output (found: $box)"
echo "window on weston: ${bw}x${bh} at ${bx},${by}"
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"

# The close box lies at the right end of the title bar Qt draws. The pointer comes from outside
# the output, so weston sees it enter, and is over the window once the program is told so.
pointer_in() {
  xdotool mousemove 1080 740
  sleep 0.2
  xdotool mousemove $((${bx#+} + bw - 18)) $((40 + ${by#+} + 13))
  sleep 0.3
  grep_log 'wl_pointer@[0-9]*\.enter('
}
wait_for 20 pointer_in || fail "the pointer never reached the window"
output_shot wayland-2-pointer
# A click that reaches the title bar before weston has given the window its pointer focus there
# does nothing, as it would for a person, who clicks again.
close_clicked() {
  pointer_in || return 1
  xdotool click 1
  wait_for 5 bash -c "! kill -0 $pid 2>/dev/null"
}
wait_for 60 close_clicked || { kill "$pid"; fail "the program did not end after its close box"; }
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo ok
