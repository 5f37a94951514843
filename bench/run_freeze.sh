#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs bench_freeze on a private Xvfb display with the openbox window manager, in a folder on
# tmpfs and in one on an ext4 image on a loop device (as root; skipped otherwise), with the
# machine's load printed beside each figure.
# Usage: bench/run_freeze.sh <build folder> [largest file count]
set -euo pipefail
build=$(cd "$1" && pwd)
largest=${2:-1000000}
bench=$build/bench/bench_freeze
program=$build/src/quorvantel

display_file=$(mktemp)
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$display_file" >/dev/null 2>&1 &
xvfb=$!
wm=
image=
mnt=
runtime=
cleanup() {
  [ -n "$runtime" ] && rm -rf "$runtime"
  [ -n "$mnt" ] && { umount "$mnt" 2>/dev/null || true; rmdir "$mnt"; }
  [ -n "$image" ] && rm -f "$image"
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 1 300); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$display_file")"
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 1 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
export QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime

echo "== tmpfs (/dev/shm)"
"$bench" /dev/shm "$program" "$largest" || echo "bench_freeze failed on tmpfs"

if [ "$(id -u)" -eq 0 ]; then
  image=$(mktemp /var/tmp/qv-freeze-XXXXXX.img)
  truncate -s 3G "$image"
  mkfs.ext4 -q -N 1300000 "$image"
  mnt=$(mktemp -d)
  mount -o loop "$image" "$mnt"
  echo "== ext4 on a loop image"
  "$bench" "$mnt" "$program" "$largest" || echo "bench_freeze failed on ext4"
else
  echo "== ext4: skipped (mounting a loop image needs root)"
fi
