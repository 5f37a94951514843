#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Where the system refuses every new thread, the program works on: under an address-space limit
# with no room for one more thread's stack, and (as root, where a pids controller is at hand) in a
# cgroup whose pids.max is the count the program has already. Each time the open dialog opens and
# lists the folder, Enter returns the file, the main window lists that file's folder, and the
# window goes on answering.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
# A program that hangs waiting for a thread would not end on TERM either: at the test's end it is
# given a while, then killed, so that a failure is told instead of the test timing out.
stop_program() {
  [ -n "${QV_PID:-}" ] || return 0
  kill "$QV_PID" 2>/dev/null || return 0
  wait_for 10 bash -c "! kill -0 $QV_PID 2>/dev/null" || kill -9 "$QV_PID" 2>/dev/null || true
  wait "$QV_PID" 2>/dev/null || true
}
make_work "a.txt=1" "b.txt=2" "c.dat=3"

# Every thread needs a stack of its own, 8 MiB, never one kept from a thread that ended.
ulimit -s 8192
export GLIBC_TUNABLES=glibc.pthread.stack_cache_size=0

# A window that does not answer keeps the reader's questions waiting: each look is bounded.
names_show() {
  local names
  names=$(timeout 20 /usr/bin/python3 "$QV_PROBE" names 2>/dev/null) || return 1
  grep -qF -- "$1" <<<"$names"
}

# Selects c.dat in the open dialog once it lists the folder, then cancels a second showing: the
# window still answers.
select_without_threads() { # $1 what holds the threads back, for the messages
  xdotool key --clearmodifiers alt+s
  local dialog
  dialog=$(wait_active_titled Open) || fail "$1: the open dialog did not appear"
  wait_for 30 names_show "c.dat" || fail "$1: the open dialog did not list the folder"
  has_focus "$dialog" || fail "$1: the open dialog did not get the keyboard focus"
  xdotool type --delay 15 "c.dat"
  xdotool key Return
  back_from Open
  wait_for 30 names_show "Files: 1    Ext:  *.dat" \
    || fail "$1: the main window did not list the chosen file's folder"
  shot "nothreads-$2"
  xdotool key --clearmodifiers alt+s
  wait_active_titled Open >/dev/null || fail "$1: the window did not answer after Select File"
  xdotool key Escape
  back_from Open
  # Back to the text files for the next case.
  select_file a.txt
  wait_for 30 names_show "Files: 2    Ext:  *.txt" || fail "$1: the last Select File did not list the folder"
}

vm_kib() { awk '/^VmSize/ {print $2}' "/proc/$QV_PID/status"; }

# Address space from the start: 120 MiB, in which the program starts (about 116 MiB at its
# peak here) but Qt's painting and the dialog get no new thread.
real_bin=$QV_BIN
cat >"$work/limited.sh" <<SCRIPT
#!/bin/sh
exec prlimit --as=$((120 << 20)) -- "$real_bin" "\$@"
SCRIPT
chmod +x "$work/limited.sh"
QV_BIN=$work/limited.sh
start_program
QV_BIN=$real_bin
select_without_threads "address space limit from the start" as-start
end_program
rm -f "$work/limited.sh"

# Address space: what the program uses once its window is up and 6 MiB more, less than one
# thread's stack.
start_program
limit=$(( ($(vm_kib) + 6 * 1024) * 1024 ))
prlimit --pid "$QV_PID" --as="$limit" || fail "prlimit refused"
select_without_threads "address space limit" as
end_program

# Processes: a cgroup of the pids controller (v2 where it is enabled there, else v1) whose
# pids.max is what the program has.
if [ "$(id -u)" -ne 0 ]; then
  echo "cgroup case skipped: needs root"
  echo ok
  exit 0
fi
group=
if grep -qw pids /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  group=/sys/fs/cgroup/qv-nothreads-$$
  mkdir "$group" 2>/dev/null || group=
  root_procs=/sys/fs/cgroup/cgroup.procs
elif [ -w /sys/fs/cgroup/pids/cgroup.procs ]; then
  group=/sys/fs/cgroup/pids/qv-nothreads-$$
  mkdir "$group" 2>/dev/null || group=
  root_procs=/sys/fs/cgroup/pids/cgroup.procs
fi
if [ -z "$group" ]; then
  echo "cgroup case skipped: no pids controller to use here"
  echo ok
  exit 0
fi
at_exit 'stop_program; rmdir "$group"'
unset GLIBC_TUNABLES
start_program
select_file a.txt
echo "$QV_PID" >"$group/cgroup.procs"
cat "$group/pids.current" >"$group/pids.max"
select_without_threads "pids.max at the current count" pids
refused=$(awk '/^max / {print $2}' "$group/pids.events" 2>/dev/null || echo "?")
echo "threads refused by the cgroup: $refused"
[ "$refused" != 0 ] || fail "the cgroup refused no thread: the case proves nothing"
echo max >"$group/pids.max"
echo "$QV_PID" >"$root_procs"
end_program
echo ok
