#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The X-session launcher (scripts/lib/x-session.sh) every real-window run starts its display with:
# the command runs once the window manager is up and its status is passed on; an X server or a
# window manager that does not come up is told with its last messages and how it ended, and the
# command is not run; the server and the window manager are gone when the launcher has ended, also
# when it is stopped by a signal. Xvfb and openbox are the real ones, started through wrappers that
# note their process ids; the failing ones are stand-ins put first on the PATH.
# Usage: x_session.sh <source dir>
set -euo pipefail
launcher=$1/scripts/lib/x-session.sh
source "$(dirname "$0")/lib.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
at_exit 'rm -rf "$tmp"'
real_xvfb=$(command -v Xvfb)
real_openbox=$(command -v openbox)

# Bins with an Xvfb and an openbox that note their ids ($tmp/<name>.pid) and start the real ones,
# or fail as given.
make_bin() { # $1 folder, $2 Xvfb: real or failing, $3 openbox: real or failing
  mkdir -p "$1"
  if [ "$2" = real ]; then
    printf '#!/bin/sh\necho $$ >"%s/xvfb.pid"\nexec "%s" "$@"\n' "$tmp" "$real_xvfb" >"$1/Xvfb"
  else
    printf '#!/bin/sh\necho $$ >"%s/xvfb.pid"\necho "_XSERVTransMakeAllCOTSServerListeners: failed"\necho "Fatal server error: no screens found" >&2\nexit 1\n' \
      "$tmp" >"$1/Xvfb"
  fi
  if [ "$3" = real ]; then
    printf '#!/bin/sh\necho $$ >"%s/wm.pid"\nexec "%s" "$@"\n' "$tmp" "$real_openbox" >"$1/openbox"
  else
    printf '#!/bin/sh\necho $$ >"%s/wm.pid"\nfor i in 1 2 3 4 5 6; do echo "openbox: message $i"; done\necho "openbox: no theme found" >&2\nexit 3\n' \
      "$tmp" >"$1/openbox"
  fi
  chmod +x "$1/Xvfb" "$1/openbox"
}
gone() { # $1 pid file: that process has ended
  [ -s "$1" ] || fail "no process id in $1"
  ! kill -0 "$(cat "$1")" 2>/dev/null
}
run() { # $1 bin folder, then the launcher's arguments; sets status, err
  local bin=$1
  shift
  rm -f "$tmp"/*.pid "$tmp/ran"
  status=0
  PATH=$bin:$PATH bash "$launcher" "$@" 2>"$tmp/err" || status=$?
  err=$(cat "$tmp/err")
}

make_bin "$tmp/ok" real real
make_bin "$tmp/nowm" real failing
make_bin "$tmp/nox" failing real

# The window manager has announced itself before the command starts; the command's own status
# (here the one a skipped test ends with) comes back; both servers are gone afterwards.
probe='xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" && [ "$QV_WM" = openbox ] &&
  [ "$QV_WM_PID" = "$(cat '"$tmp"'/wm.pid)" ] && [ "$QV_XVFB_PID" = "$(cat '"$tmp"'/xvfb.pid)" ] &&
  touch '"$tmp"'/ran; exit 77'
run "$tmp/ok" --wm openbox --screen 640x480x24 -- bash -c "$probe"
[ -e "$tmp/ran" ] || fail "the command did not find the display and the window manager as told: $err"
[ "$status" -eq 77 ] || fail "status $status instead of the command's 77: $err"
gone "$tmp/xvfb.pid" || fail "Xvfb still runs after the launcher ended"
gone "$tmp/wm.pid" || fail "openbox still runs after the launcher ended"

# Without a window manager: none is started, and the screen is the size asked for.
run "$tmp/ok" --screen 640x480x24 -- bash -c \
  '[ -z "${QV_WM:-}" ] && ! xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" &&
   xdpyinfo | grep -q "dimensions: *640x480 pixels" && touch '"$tmp"'/ran'
[ "$status" -eq 0 ] && [ -e "$tmp/ran" ] || fail "the bare display was not as asked (status $status): $err"
[ ! -e "$tmp/wm.pid" ] || fail "a window manager was started on the bare display"

# A window manager that ends before it comes up: its last messages and status are told, its
# messages are kept in the log given, and the command is not run.
run "$tmp/nowm" --wm openbox --wm-log "$tmp/wm.log" -- touch "$tmp/ran"
[ "$status" -eq 1 ] || fail "status $status when the window manager did not start"
[ ! -e "$tmp/ran" ] || fail "the command ran without its window manager"
grep -q 'openbox did not start (ended, status 3):.*message 6.*no theme found' <<<"$err" ||
  fail "the window manager's end was not told as it was: $err"
grep -q 'openbox: message 1' "$tmp/wm.log" || fail "the window manager's messages were not kept"
gone "$tmp/xvfb.pid" || fail "Xvfb still runs after the window manager failed"

# An X server that does not come up: told the same way.
run "$tmp/nox" --wm openbox -- touch "$tmp/ran"
[ "$status" -eq 1 ] && [ ! -e "$tmp/ran" ] || fail "status $status, or the command ran, without a display"
grep -q 'Xvfb did not start (ended, status 1):.*no screens found' <<<"$err" ||
  fail "the X server's end was not told as it was: $err"
[ ! -e "$tmp/wm.pid" ] || fail "a window manager was started without a display"

# Stopped by a signal while the command runs: the command, the window manager and the server end.
rm -f "$tmp"/*.pid
PATH=$tmp/ok:$PATH bash "$launcher" --wm openbox -- bash -c 'echo $$ >'"$tmp"'/command.pid; exec sleep 600' \
  2>"$tmp/err" &
launcher_pid=$!
at_exit 'kill "$launcher_pid" 2>/dev/null'
wait_for 60 test -s "$tmp/command.pid" || fail "the command did not start: $(cat "$tmp/err")"
kill -TERM "$launcher_pid"
status=0
wait "$launcher_pid" || status=$?
[ "$status" -eq 143 ] || fail "status $status after TERM instead of 143"
for p in command xvfb wm; do gone "$tmp/$p.pid" || fail "$p still runs after the launcher was stopped"; done
echo ok
