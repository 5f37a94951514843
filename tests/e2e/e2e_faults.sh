#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program under a file-size limit, with few open files allowed, with too few to run at
# all, and killed in the middle of a copy. Over the limit a copy is one failed step, not the end
# of the program: the run says why, asks nothing about a taken name, leaves nothing of it and
# goes on with the next file when told to; a kill in the middle of a copy leaves nothing either.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
make_work f/b.dat=small g/c.txt=few k/
head -c 1048576 /dev/urandom > "$work/f/a.dat"
# The large file for the kill, written back before any window is up: a disk busy with it would
# slow the dialogs down.
dd if=/dev/zero of="$work/k/big.dat" bs=1M count=1024 status=none
sync

# Copy mode, no destination chosen: the copies go beside their sources.
copy_mode_and_apply() { # $1 alias
  xdotool type --delay 15 "$1"
  click_control "check box:Copy to Another Folder & Rename"
  wait_state checked "check box:Copy to Another Folder & Rename"
  xdotool key --clearmodifiers alt+a
}

# 1. A file-size limit of 512 KiB: a.dat cannot be copied. SIGXFSZ would kill the program; it
# is ignored, so the copy fails with EFBIG, and the run tells that cause and asks whether to go
# on: Yes (Enter) copies the small b.dat under the next index.
real_bin=$QV_BIN
printf '#!/bin/sh\nexec prlimit --fsize=524288 "%s" "$@"\n' "$real_bin" > "$work/limited"
chmod +x "$work/limited"
QV_BIN="$work/limited"
start_program
select_file "$work/f/a.dat"
copy_mode_and_apply cpy
box=$(wait_active_titled Error) || fail "no box after the copy over the size limit"
sleep 0.3
shot faults-1-size-limit
kill -0 "$QV_PID" || fail "the program died"
has_focus "$box" || fail "the box did not get the keyboard focus"
xdotool key Return # Yes: on with the next file
back_from Error
expect_names "$work/f" a.dat b.dat cpy002.dat
probe box "label:Renaming Incomplete" >/dev/null || fail "the run did not end incomplete"
kill -0 "$QV_PID" || fail "the program died"
end_program
QV_BIN=$real_bin

# 2. Started with a soft limit of 32 open files: the program raises it to the hard limit, so
# its runs have room.
printf '#!/bin/sh\nexec prlimit --nofile=32:4096 "%s" "$@"\n' "$real_bin" > "$work/few-files"
chmod +x "$work/few-files"
QV_BIN="$work/few-files"
start_program
soft=$(awk '/^Max open files/ {print $4}' /proc/"$QV_PID"/limits)
[ "$soft" = 4096 ] || fail "the soft limit of open files is $soft, not the hard limit 4096"
end_program
QV_BIN=$real_bin

# 3. Too few open files to run at all (a hard limit of 16: the open dialog would end the program
# with a trap): one line and status 1 at start-up, no window. At the fewest the program accepts,
# the window, the open dialog and a copy all work.
printf '#!/bin/sh\nexec prlimit --nofile=16:16 "%s" "$@"\n' "$real_bin" > "$work/too-few"
status=0
out=$(sh "$work/too-few" 2>&1) || status=$?
[ "$status" = 1 ] || fail "with 16 open files the program ended with status $status"
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || fail "with 16 open files the program said: $out"
case $out in
  *"too few open files"*) ;;
  *) fail "with 16 open files the program said: $out" ;;
esac
# The fewest it asks for, in its own words.
least=$(printf '%s\n' "$out" | grep -o 'at least [0-9]*' | grep -o '[0-9]*$') || fail "no least number in: $out"
printf '#!/bin/sh\nexec prlimit --nofile=%s:%s "%s" "$@"\n' "$least" "$least" "$real_bin" > "$work/fewest"
chmod +x "$work/fewest"
QV_BIN="$work/fewest"
start_program
select_file "$work/g/c.txt"
copy_mode_and_apply few
expect_names "$work/g" c.txt few001.txt
probe box "label:Action completed" >/dev/null || fail "the copy with $least open files did not complete"
kill -0 "$QV_PID" || fail "the program died"
end_program
QV_BIN=$real_bin

# 4. SIGKILL in the middle of copying a 1 GiB file: the copy has no name until it is complete
# and on disk, so nothing of it stays.
start_program
select_file "$work/k/big.dat"
copy_mode_and_apply big
# The copy is under way once the program holds a growing file in the folder that has no name.
copying() {
  local fd target
  for fd in /proc/"$QV_PID"/fd/*; do
    target=$(readlink "$fd" 2>/dev/null) || continue
    case "$target" in
      "$work/k/"*" (deleted)") [ "$(stat -L -c %s "$fd" 2>/dev/null || echo 0)" -gt 0 ] && return 0 ;;
    esac
  done
  return 1
}
wait_for 30 copying || fail "the copy never started"
kill -STOP "$QV_PID"
copying || { kill -KILL "$QV_PID"; fail "the copy ended before the kill"; }
kill -KILL "$QV_PID"
wait "$QV_PID" 2>/dev/null || true
[ "$(ls -1A "$work/k")" = big.dat ] || fail "left behind after the kill: $(ls -1A "$work/k" | tr '\n' ' ')"
echo ok
