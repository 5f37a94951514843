#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A copy from a file system whose reads stall (a dead network share) never traps the user: while
# the read hangs the window keeps answering, and the close box (Alt+F4), TERM, INT and HUP each
# end the program, with status 0, although the read never returns. Nothing of the stalled copy
# is published or left in the folder: no copy, no hidden temporary file.
# Needs root and FUSE (skipped otherwise).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work backing/ mnt/
# Reads past a file's first MiB wait while the file $hold exists (stallfs.py). It is released only
# when the test ends, after the program has ended.
mount_test_fs stallfs.py QV_STALL_HOLD

for how in close TERM INT HUP; do
  # A folder of its own each time, with a copy large enough to be made on the run's own thread.
  mkdir "$work/backing/$how"
  head -c $((16 << 20)) /dev/urandom >"$work/backing/$how/big.dat"
  start_program
  select_file "$work/mnt/$how/big.dat"
  xdotool type --delay 15 big
  click_control "check box:Copy to Another Folder & Rename"
  wait_state checked "check box:Copy to Another Folder & Rename"
  rm -f "$hold.held"
  touch "$hold"
  xdotool key --clearmodifiers alt+a
  wait_for 60 test -e "$hold.held" || fail "$how: the copy never reached the stalling read"
  # The window answers a screen reader's question (a round trip through the program's own
  # thread) and reads busy: the run goes on, stalled.
  probe state busy "frame:Quorvantel" >/dev/null || fail "$how: the window does not answer during the stall"
  shot "stall-$how"
  if [ "$how" = close ]; then
    close_window "$QV_WIN"
  else
    kill -"$how" "$QV_PID"
  fi
  # Generous: the end must come while the read still hangs, but a loaded machine may be slow.
  if ! wait_for 60 bash -c "! kill -0 $QV_PID 2>/dev/null"; then
    threads=$(ls /proc/"$QV_PID"/task | while read -r t; do
      echo "$(cat /proc/"$QV_PID"/task/"$t"/comm) $(cat /proc/"$QV_PID"/task/"$t"/wchan 2>/dev/null)"
    done | tr '\n' ',')
    kill -KILL "$QV_PID" # it would keep the clean-up waiting too
    fail "$how: the program did not end during the stall (threads: $threads)"
  fi
  status=0
  wait "$QV_PID" || status=$?
  QV_PID=
  [ "$status" = 0 ] || fail "$how: the program ended with status $status"
  test -e "$hold" || fail "$how: the read was released before the program ended"
  left=$(cd "$work/backing/$how" && ls -1A | tr '\n' ' ')
  [ "$left" = "big.dat " ] || fail "$how: the folder holds: $left"
done
rm -f "$hold"
umount "$work/mnt"
wait "$fuse_pid" 2>/dev/null || true
echo ok
