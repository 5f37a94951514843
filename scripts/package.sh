#!/usr/bin/env bash
# Builds the Debian package: a stripped Release build of the program alone in build-package/,
# then CPack. Writes quorvantel_<version>_<arch>.deb into the given folder (default: out/).
# Usage: bash scripts/package.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/out}" && cd "${1:-$root/out}" && pwd)
build=${QV_PACKAGE_BUILD_DIR:-$root/build-package}
bash "$root/scripts/deps.sh"

# Debian's hardening flags, as a distribution build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  -DQV_PACKAGE_DEB=ON -DCMAKE_STRIP="$root/packaging/strip.sh" >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB -B "$out/.cpack" >/dev/null)
deb=$(find "$out/.cpack" -maxdepth 1 -name 'quorvantel_*.deb')
mv -f "$deb" "$out/"
rm -rf "$out/.cpack"
echo "$out/$(basename "$deb")"
