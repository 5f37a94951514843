#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# TERM, INT and HUP (a logout, Ctrl+C) and the main window's close box in the middle of the first
# of two copies onto a file system without unnamed files, where a copy under way has a hidden name:
# the program finishes that copy, does not start the next one, ends with status 0 and leaves no
# hidden file behind. Last, the display goes away in the middle of a copy:
# the window system's library ends the program there, and the copy under way leaves nothing.
# Needs root and FUSE (skipped otherwise).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work backing/ mnt/
# A copy's writes past its first MiB wait while the file $hold exists (fatfs.py).
mount_test_fs fatfs.py QV_FATFS_HOLD
mkdir "$work/backing/src"
head -c $((16 << 20)) /dev/urandom > "$work/backing/src/big.dat"
echo next > "$work/backing/src/next.dat"
sync

for signal in TERM INT HUP close display; do
  rm -f "$work"/backing/src/big0*.dat
  start_program
  select_file "$work/mnt/src/big.dat"
  xdotool type --delay 15 big
  click_control "check box:Copy to Another Folder & Rename"
  wait_state checked "check box:Copy to Another Folder & Rename"
  rm -f "$hold.held"
  touch "$hold"
  xdotool key --clearmodifiers alt+a
  # The copy is under way, its hidden file held past the first MiB, when the signal comes.
  wait_for 60 test -e "$hold.held" || fail "$signal: the copy never started"
  ls "$work"/backing/src/.qv-*.part >/dev/null 2>&1 || fail "$signal: no hidden file under way"
  if [ "$signal" = display ]; then
    kill "$QV_XVFB_PID"
    wait_for 10 bash -c "! kill -0 $QV_XVFB_PID 2>/dev/null" || fail "the display did not go away"
    # Held longer than the run's interval between two services of its window, the copy's next
    # step serves the window and finds the display gone (a lower bound, not a race).
    sleep 0.1
  elif [ "$signal" = close ]; then
    close_window "$QV_WIN"
  else
    kill -"$signal" "$QV_PID"
  fi
  rm -f "$hold"
  status=0
  wait "$QV_PID" || status=$?
  QV_PID=
  left=$(cd "$work/backing/src" && ls -1A | tr '\n' ' ')
  if [ "$signal" = display ]; then
    # Ended from inside the copy: the copy under way goes, nothing of it stays.
    [ "$status" != 0 ] || fail "display: the program went on without its display"
    [ "$left" = "big.dat next.dat " ] || fail "display: the folder holds: $left"
  else
    [ "$status" = 0 ] || fail "$signal: the program ended with status $status"
    [ "$left" = "big.dat big001.dat next.dat " ] || fail "$signal: the folder holds: $left"
    cmp -s "$work/backing/src/big.dat" "$work/backing/src/big001.dat" || fail "$signal: the copy is not whole"
  fi
done
umount "$work/mnt"
wait "$fuse_pid" 2>/dev/null || true
echo ok
