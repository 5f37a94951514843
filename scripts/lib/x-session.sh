#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Helper of tests/e2e/run_in_x.sh, scripts/deb-look.sh and bench/run_freeze.sh: runs one
# command on a private X display of its own (Xvfb), with a window manager if asked for, and takes
# it all down again when the command ends or this script is stopped by a signal.
# Usage: x-session.sh [--wm openbox|xfwm4|none] [--screen WxHxDepth] [--wm-log file] -- command...
#   --wm      the window manager (default none); the command starts once it has announced itself
#   --screen  the screen's size and depth (default 1280x1024x24)
#   --wm-log  where the window manager's messages are kept (default: a temporary file, removed at
#             the end); they are quoted when it does not come up
# The command gets DISPLAY, QV_XVFB_PID (to take the display away itself), and with a window
# manager QV_WM (its name) and QV_WM_PID. The status is the command's, or 1 when the display or the
# window manager did not come up, or 128 + the signal's number.
set -euo pipefail
wm=none
screen=1280x1024x24
wm_log=
while [ $# -gt 0 ]; do
  case $1 in
    --wm) wm=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --wm-log) wm_log=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "x-session.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: x-session.sh [--wm NAME] [--screen WxHxDepth] [--wm-log file] -- command..." >&2; exit 2; }
case $wm in
  openbox | xfwm4 | none) ;;
  *) echo "x-session.sh: unknown window manager $wm (openbox, xfwm4 or none)" >&2; exit 2 ;;
esac
tools=(Xvfb)
[ "$wm" = none ] || tools+=("$wm" xprop)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/deps.sh)" >&2; exit 1; }
done

scratch=$(mktemp -d)
display_file=$scratch/display
xvfb_log=$scratch/xvfb.log
[ -n "$wm_log" ] || wm_log=$scratch/wm.log
xvfb_pid=
wm_pid=
command_pid=
cleanup() {
  [ -z "$command_pid" ] || kill "$command_pid" 2>/dev/null || true
  [ -z "$wm_pid" ] || kill "$wm_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
# Also when a signal ends this shell: bash runs the exit trap then too.
trap cleanup EXIT

# Its last messages and how it ended, for a program that did not come up: sets $reason. In this
# shell, not in a command substitution: only this shell can wait for its child.
why() { # $1 pid, $2 log
  local status=running
  kill -0 "$1" 2>/dev/null || { wait "$1" && status="ended, status 0" || status="ended, status $?"; }
  reason="($status): $(tail -n 5 "$2" | tr '\n' ' ')"
}

# Xvfb picks a free display itself and writes its number once it is ready: no other run's server
# can be mistaken for ours. It does not start afresh when its last client leaves: a window manager
# connecting just then would be turned away.
Xvfb -displayfd 9 -screen 0 "$screen" -nolisten tcp -noreset 9>"$display_file" >"$xvfb_log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 300); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$display_file" ]; then
  why "$xvfb_pid" "$xvfb_log"
  echo "Xvfb did not start $reason" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$display_file")"
export QV_XVFB_PID=$xvfb_pid

unset QV_WM QV_WM_PID || true
if [ "$wm" != none ]; then
  case $wm in
    # Without its compositor: Xvfb has none of the extensions it would need.
    xfwm4) xfwm4 --compositor=off --sm-client-disable >"$wm_log" 2>&1 & ;;
    openbox) openbox >"$wm_log" 2>&1 & ;;
  esac
  wm_pid=$!
  export QV_WM=$wm QV_WM_PID=$wm_pid
  # The window manager is up once it has announced itself on the root window (bounded wait; a
  # loaded machine can take a while), and will not come up once it has ended.
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  for _ in $(seq 1 600); do
    wm_up && break
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! wm_up; then
    why "$wm_pid" "$wm_log"
    echo "$wm did not start $reason" >&2
    exit 1
  fi
fi

# In the background, so that its id is known to the clean-up, which ends it with the rest when
# this shell is stopped; with the caller's input.
"$@" <&0 &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
