#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building, running and testing Quorvantel needs on Debian 12.
# With --run only what building and running the program needs (scripts/run.sh).
# As root it installs with apt-get; otherwise it prints the one line to run (with sudo) and stops.
set -euo pipefail

# Building and running.
packages=(
  cmake g++ make
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-liberation2 fonts-dejavu-core
  qt6-wayland
)

if [ "${1:-}" != --run ]; then
  # The real-window tests.
  packages+=(xvfb xauth xdotool imagemagick openbox x11-utils)
  # The second window manager of the modal windows' test.
  packages+=(xfwm4)
  # Drops from a file manager: the XDND client that plays one (tests/e2e/xdnd_drop.py).
  packages+=(python3-xlib)
  # The task-bar progress test: a private D-Bus session watched by dbus-monitor.
  packages+=(dbus-x11 dbus-bin)
  # Desktop entry, AppStream metadata and the Debian package built from debian/ (scripts/package.sh,
  # tests/pkg).
  packages+=(desktop-file-utils appstream appstream-compose dpkg-dev file lintian debhelper)
  # The package built in a clean Debian chroot (scripts/deb-chroot.sh).
  packages+=(debootstrap)
  # The screen-reader test: AT-SPI on a private D-Bus session.
  packages+=(python3-pyatspi at-spi2-core dbus-x11)
  # The dark-scheme test (qt6ct's colour schemes) and the Wayland test (the weston compositor).
  packages+=(qt6ct weston)
  # Power cuts on ext4 and XFS images, clones on XFS and btrfs, the FAT-like FUSE file system
  # (tests/tst_durability.cpp).
  packages+=(e2fsprogs xfsprogs btrfs-progs mount python3-fusepy)
  # The freeze benchmark's probe, an X client of its own (bench/bench_freeze.cpp).
  packages+=(libxcb1-dev)
  # The source checks (tests/lint): formatting, clang-tidy, and the Windows compile check with the
  # MinGW-w64 cross compiler and resource compiler.
  packages+=(clang-format clang-tidy g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root (sudo asks for your password), then try again:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
