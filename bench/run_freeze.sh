#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs bench_freeze on a private Xvfb display with the openbox window manager (one per run, by
# scripts/lib/x-session.sh), in a folder on tmpfs and in one on an ext4 image on a loop device,
# then the copy rows on ext4 mounted with data=writeback and on xfs and btrfs images (as root,
# where the mkfs tools are; skipped otherwise), with the machine's load printed beside each figure.
# The images are files in /var/tmp written through once, as big as the rows asked for need
# (24 GiB with the 10 x 1 GiB copy, 8 GiB without).
# Usage: bench/run_freeze.sh <build folder> [largest file count] [rows] [file systems]
#   rows: as bench_freeze takes them (default all); file systems: a comma list of tmpfs, ext4,
#   ext4wb (data=writeback), xfs, btrfs (default all of them)
set -euo pipefail
build=$(cd "$1" && pwd)
largest=${2:-1000000}
rows=${3:-startup,dialog,rename,copy,bigcopy,select,open}
systems=,${4:-tmpfs,ext4,ext4wb,xfs,btrfs},
blocks=512 # of 16 MiB
[[ ,$rows, == *,bigcopy,* ]] && blocks=1536
bench=$build/bench/bench_freeze
program=$build/src/quorvantel

xsession=$(cd "$(dirname "$0")/.." && pwd)/scripts/lib/x-session.sh
on_display() { bash "$xsession" --wm openbox --screen 1280x1024x24 -- "$@"; }
image=
loopdev=
mnt=
runtime=
cleanup() {
  [ -n "$runtime" ] && rm -rf "$runtime"
  [ -n "$mnt" ] && { umount "$mnt" 2>/dev/null || true; rmdir "$mnt"; }
  [ -n "$loopdev" ] && { losetup -d "$loopdev" 2>/dev/null || true; }
  [ -n "$image" ] && rm -f "$image"
  return 0 # the script's own status, not that of the last test above
}
trap cleanup EXIT
export QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime

if [[ $systems == *,tmpfs,* ]]; then
  echo "== tmpfs (/dev/shm)"
  on_display "$bench" /dev/shm "$program" "$largest" "$rows" || echo "bench_freeze failed on tmpfs"
fi

for system in ext4 ext4wb xfs btrfs; do
  [[ $systems == *,$system,* ]] || continue
  type=${system%wb}
  if [ "$(id -u)" -ne 0 ] || ! command -v "mkfs.$type" >/dev/null; then
    echo "== $system: skipped (needs root and mkfs.$type)"
    continue
  fi
  # Beside plain ext4, only the copy rows are asked for.
  system_rows=$rows
  if [ "$system" != ext4 ]; then
    system_rows=$(tr , '\n' <<<"$rows" | grep -x -e copy -e bigcopy | paste -sd, || true)
    [ -n "$system_rows" ] || continue
  fi
  image=$(mktemp /var/tmp/qv-freeze-XXXXXX.img)
  # Every block written once beforehand, as on a disk: in a sparse image the host file system
  # allocates a block the first time it is written, and that cost falls on whichever run or
  # reference writes a region first (on ext4 it doubled the sync of 1000 x 1 MiB in unnamed files).
  dd if=/dev/zero of="$image" bs=16M count=$blocks conv=fsync status=none
  case $type in
    # Inode tables and journal written now, not by the kernel in the background while it is timed.
    ext4) mkfs.ext4 -q -N 1300000 -E lazy_itable_init=0,lazy_journal_init=0 "$image" ;;
    xfs) mkfs.xfs -q -f "$image" ;;
    btrfs) mkfs.btrfs -q -f "$image" ;;
  esac
  mnt=$(mktemp -d)
  # Direct I/O where the loop driver has it: the image's writes reach the disk as they are made,
  # as a disk's would, instead of piling up in the host's cache until a flush of the image file.
  loopdev=$(losetup -f --show --direct-io=on "$image" 2>/dev/null || losetup -f --show "$image")
  options=
  [ "$system" = ext4wb ] && options=-odata=writeback
  mount $options "$loopdev" "$mnt"
  echo "== $system on a loop image$([ -n "$options" ] && echo " ($options)")"
  on_display "$bench" "$mnt" "$program" "$largest" "$system_rows" || echo "bench_freeze failed on $system"
  umount "$mnt"
  losetup -d "$loopdev"
  loopdev=
  rmdir "$mnt"
  mnt=
  rm -f "$image"
  image=
done
