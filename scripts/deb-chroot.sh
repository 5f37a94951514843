#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian source and binary packages as a distribution would: in a fresh minimal
# Debian 12 chroot (debootstrap, buildd variant), from the committed source tree alone (git
# archive of HEAD), with only the declared build dependencies installed. Then lintian on the
# source and the binary package, and the package's autopkgtest inside the chroot. Needs root, a
# Debian mirror and some minutes; not part of scripts/test.sh. Leaves the packages and the logs in
# the output folder.
# Usage: sudo bash scripts/deb-chroot.sh [output folder (default: out/deb-chroot)]
# QV_CHROOT_MIRROR sets the mirror (see scripts/lib/chroot-lib.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/out/deb-chroot}" && cd "${1:-$root/out/deb-chroot}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "deb-chroot.sh needs root (debootstrap, chroot)" >&2; exit 1; }
for tool in debootstrap git; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install debootstrap git)" >&2; exit 1; }
done
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
# shellcheck source=scripts/lib/chroot-lib.sh
. "$root/scripts/lib/chroot-lib.sh"
make_chroot buildd "$out/debootstrap.log" proc dev/pts

step "the source tree: git archive of HEAD"
mkdir -p "$chroot/build"
git -C "$root" archive --format=tar --prefix="quorvantel-$version/" HEAD | tar -x -C "$chroot/build"

step "build dependencies"
in_chroot apt-get update -q >"$out/apt.log" 2>&1
in_chroot apt-get build-dep -y -q --no-install-recommends "/build/quorvantel-$version" >>"$out/apt.log" 2>&1 ||
  { tail -20 "$out/apt.log"; exit 1; }
in_chroot dpkg-query -W -f '${Package}\n' | wc -l | sed 's/^/packages in the chroot: /'

step "dpkg-buildpackage -us -uc"
in_chroot sh -c "cd /build/quorvantel-$version && dpkg-buildpackage -us -uc" >"$out/build.log" 2>&1 ||
  { tail -30 "$out/build.log"; exit 1; }
cp "$chroot/build/"quorvantel_"$version"* "$out/"

step "lintian on the source and the binary package"
in_chroot apt-get install -y -q --no-install-recommends lintian autopkgtest >>"$out/apt.log" 2>&1
in_chroot sh -c "cd /build && lintian --pedantic --display-info --tag-display-limit 0 quorvantel_${version}_*.changes" \
  >"$out/lintian.log" 2>&1 || true
cat "$out/lintian.log"
fail=0
if grep -qE '^[EW]: ' "$out/lintian.log"; then echo "FAIL: lintian reports errors or warnings" >&2; fail=1; fi

step "autopkgtest (null runner, inside the chroot)"
status=0
in_chroot sh -c "cd /build && autopkgtest quorvantel_${version}_*.changes -- null" >"$out/autopkgtest.log" 2>&1 ||
  status=$?
sed -n '/- results -/,$p' "$out/autopkgtest.log" | grep -E ' (PASS|FAIL|SKIP|FLAKY)' | sort -u
[ "$status" -eq 0 ] || { echo "FAIL: autopkgtest exit status $status" >&2; fail=1; }

[ "$fail" -eq 0 ] && echo "the packages build in a fresh chroot, lintian is clean and autopkgtest passes"
exit "$fail"
