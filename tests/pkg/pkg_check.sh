#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop entry, the AppStream metadata and the Debian package, checked as a distribution
# would: the validators, AppStream's composer over a DESTDIR install, the package made from
# debian/ by scripts/package.sh and the source package, lintian on both, the package's fields,
# the files it puts where, apt's verdict on it, debian/'s documents and its smoke test.
# Usage: pkg_check.sh <source dir> <build dir> <work dir> <application id> <version>
set -euo pipefail
src=$1 build=$2 work=$3 id=$4 version=$5
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
step() { echo "== $*"; }

mkdir -p "$work"
rm -rf "$work/root" "$work/destdir" "$work/compose" "$work/out" "$work/dsrc"

# The desktop entry and the metainfo as configured: no error, no warning, no hint.
step "desktop-file-validate, appstreamcli validate"
entry=$build/packaging/$id.desktop
metainfo=$build/packaging/$id.metainfo.xml
out=$(desktop-file-validate "$entry" 2>&1) || bad "desktop-file-validate failed"
[ -z "$out" ] || bad "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || bad "appstreamcli validate failed: $out"
echo "$out"
if grep -qE '^[EWI]: ' <<<"$out"; then bad "appstreamcli validate reports issues"; fi

# AppStream's composer over a DESTDIR install of this build finds the component and its icon.
step "appstreamcli compose over a DESTDIR install"
DESTDIR=$work/destdir cmake --install "$build" --prefix /usr >/dev/null
appstreamcli compose --no-net --no-color --origin=quorvantel --result-root="$work/compose" \
  "$work/destdir" >"$work/compose.log" 2>&1 || { cat "$work/compose.log"; bad "compose failed"; }
catalog=$work/compose/usr/share/swcatalog/xml/quorvantel.xml.gz
if [ -f "$catalog" ]; then
  zcat "$catalog" | grep -q "<id>$id</id>" || bad "composed catalog lacks the component $id"
  zcat "$catalog" | grep -q "<icon type=\"cached\" width=\"64\" height=\"64\">$id.png</icon>" ||
    bad "composed catalog lacks the cached 64-px icon"
  for size in 64x64 128x128; do
    [ -f "$work/compose/usr/share/swcatalog/icons/quorvantel/$size/$id.png" ] || bad "no composed $size icon"
  done
else
  bad "compose wrote no catalog"
fi
if grep -qiE 'error|warning' "$work/compose.log"; then cat "$work/compose.log"; bad "compose reports issues"; fi

# The package, made by the documented command (dpkg-buildpackage over debian/), in a build folder
# kept between runs. Without debhelper and no root to install it, there is nothing to check.
if ! command -v dh >/dev/null && [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the Debian package checks need debhelper (scripts/deps.sh as root)"
  [ "$fail" -eq 0 ] && echo "the checks that could run passed"
  exit "$fail"
fi
step "bash scripts/package.sh"
QV_PACKAGE_BUILD_DIR=$work/package-build bash "$src/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 ||
  { cat "$work/package.log"; echo "FAIL: scripts/package.sh failed" >&2; exit 1; }
deb=$work/out/quorvantel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The source package: the tree as it stands, packed by dpkg-source as a distribution's build does
# first (the binary build above is the rest of what dpkg-buildpackage does there).
step "dpkg-source --build"
rm -rf "$work/dsrc" && mkdir -p "$work/dsrc/quorvantel-$version"
(cd "$src" && { git ls-files -co --exclude-standard -z 2>/dev/null || find . -path ./.git -prune -o -type f -print0; } |
  xargs -0 cp -p --parents -t "$work/dsrc/quorvantel-$version")
(cd "$work/dsrc" && dpkg-source --build "quorvantel-$version") >"$work/dpkg-source.log" 2>&1 ||
  { cat "$work/dpkg-source.log"; bad "dpkg-source --build failed"; }

# Clean, notes and pedantic tags included: what is left of the help text's spelling is overridden
# in debian/ with its reason.
step "lintian on the source and the binary package"
lintian --pedantic --display-info --tag-display-limit 0 "$work/dsrc/quorvantel_$version.dsc" "$deb" \
  >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -qE '^[EWIPX]: ' "$work/lintian.log"; then bad "lintian is not clean"; fi

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvantel ] || bad "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || bad "Version: $(field Version)"
depends=$(field Depends)
for dep in fonts-liberation2 fonts-dejavu-core libqt6widgets6 libqt6gui6 libqt6core6 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || bad "Depends lacks $dep: $depends"
done
[ "$(field Recommends)" = qt6-wayland ] || bad "Recommends: $(field Recommends)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 4 ] || bad "no extended description: $description"

step "files in the package"
dpkg-deb -x "$deb" "$work/root"
r=$work/root
expected=(
  usr/bin/quorvantel
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
  usr/share/man/man1/quorvantel.1.gz
  usr/share/doc/quorvantel/copyright
  usr/share/doc/quorvantel/changelog.gz
  usr/share/doc/quorvantel/README.md
  usr/share/lintian/overrides/quorvantel
)
for size in 16 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/$id.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$r" && find . -type f | sed 's|^\./||' | sort) ||
  bad "the package's files differ from the expected ones (< expected, > found)"
for size in 16 32 48 64 128 256; do
  png=$r/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$png" ] && { file "$png" | grep -q "PNG image data, $size x $size," || bad "$png: $(file -b "$png")"; }
done
file "$r/usr/bin/quorvantel" | grep -q ', stripped' || bad "the program is not stripped: $(file -b "$r/usr/bin/quorvantel")"
grep -q "^Icon=$id$" "$r/usr/share/applications/$id.desktop" || bad "the desktop entry names another icon"
zcat "$r/usr/share/doc/quorvantel/changelog.gz" | head -1 | grep -q "^quorvantel ($version) " ||
  bad "changelog.gz does not start with $version"
grep -q '^License: Expat' "$r/usr/share/doc/quorvantel/copyright" || bad "copyright names no licence"
# The manual page renders without complaint and says what the README's guarantees are and where.
man_out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$r/usr/share/man/man1/quorvantel.1.gz" 2>"$work/man.err") ||
  bad "man failed"
[ -s "$work/man.err" ] && bad "man warns: $(cat "$work/man.err")"
grep -q 'takes no options' <<<"$man_out" || bad "the manual page does not say it takes no options"
grep -q '/usr/share/doc/quorvantel/README.md' <<<"$man_out" || bad "the manual page does not point to the README"

# apt accepts the package on this system as it is (simulated: nothing is installed).
step "apt-get install --simulate"
if [ "$(id -u)" -eq 0 ]; then
  apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; bad "apt-get refuses the package"; }
  grep -qE '^Inst quorvantel |quorvantel is already the newest version' "$work/apt.log" || { cat "$work/apt.log"; bad "apt-get would not install quorvantel"; }
else
  echo "skipped: apt-get --simulate needs root"
fi

# debian/'s copyright and changelog are the ones made from LICENSE and CHANGELOG.md; the
# autopkgtest's smoke test passes on the packaged program (run by autopkgtest itself in a fresh
# chroot by scripts/deb-chroot.sh, too slow for every test run).
step "debian/: copyright and changelog"
maintainer=$(sed -n 's/^Maintainer: //p' "$src/debian/control")
cmake -DLICENSE="$src/LICENSE" -DCHANGELOG="$src/CHANGELOG.md" -DOUT="$work" -DPACKAGE=quorvantel \
  -DUPSTREAM_NAME=Quorvantel -DSOURCE="$(sed -n 's/^Homepage: //p' "$src/debian/control")" \
  "-DMAINTAINER=$maintainer" -P "$src/packaging/debian_docs.cmake"
for f in copyright changelog; do
  diff -u "$work/$f" "$src/debian/$f" || bad "debian/$f differs from the one made from LICENSE and CHANGELOG.md"
done
step "the autopkgtest smoke test on the packaged program"
(cd "$src" && AUTOPKGTEST_TMP=$(mktemp -d) PATH="$r/usr/bin:$PATH" sh debian/tests/smoke) ||
  bad "the smoke test of debian/tests fails"

[ "$fail" -eq 0 ] && echo "all package checks passed"
exit "$fail"
