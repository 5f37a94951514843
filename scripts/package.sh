#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from debian/ with dpkg-buildpackage (the binary package only), in a
# copy of the source tree in build-package/, so that the tree itself stays clean and the package
# builds from the sources alone. Writes quorvantel_<version>_<arch>.deb into the given folder
# (default: out/). A kept build-package/ makes the next build an incremental one.
# Usage: bash scripts/package.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/out}" && cd "${1:-$root/out}" && pwd)
build=${QV_PACKAGE_BUILD_DIR:-$root/build-package}
bash "$root/scripts/deps.sh"

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
tree=$build/quorvantel-$version
mkdir -p "$tree"
# The tree as it stands (tracked and new files, not what git ignores), with its time stamps, over
# a copy emptied of all but the CMake build folder.
find "$tree" -mindepth 1 -maxdepth 1 ! -name 'obj-*' -exec rm -rf {} +
(cd "$root" && { git ls-files -co --exclude-standard -z 2>/dev/null || find . -path ./.git -prune -o -type f -print0; } |
  xargs -0 cp -p --parents -t "$tree")
rm -f "$build"/quorvantel_"$version"_"$arch".deb
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -us -uc -b -nc) >"$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log" >&2; echo "dpkg-buildpackage failed: $build/build.log" >&2; exit 1; }
deb=$build/quorvantel_${version}_$arch.deb
cp -f "$deb" "$out/"
echo "$out/$(basename "$deb")"
