#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds Quorvantel for 64-bit Windows with MinGW-w64, runs its offscreen test suites under Wine
# and writes dist/quorvantel-<version>-win64.zip and the installer dist/quorvantel-<version>-win64-setup.exe.
#
# Qt (qtbase only) is built once from Debian's own qt6-base source package, with the installed Linux Qt
# as host tools, and cached outside the repository; later runs only build Quorvantel.
#
#   bash scripts/windows.sh          everything: packages, Qt (if not cached), tests, and a second build
#                                    in another folder that must give the same zip, byte for byte
#   bash scripts/windows.sh qt       only the packages and the cached Qt
#   bash scripts/windows.sh build    only build Quorvantel (needs the cached Qt)
#   bash scripts/windows.sh package  build and write the zip and the installer (needs the cached Qt)
#   bash scripts/windows.sh test     build, run the suites under Wine, check the executable's resources,
#                                    write the zip and the installer, start the unpacked zip, and install,
#                                    start and uninstall the installer silently (needs the cached Qt)
#   bash scripts/windows.sh dialog   build and work the system open dialog in real windows under Wine
#   bash scripts/windows.sh bench    the start-up benchmark under Wine (needs the cached Qt)
#   bash scripts/windows.sh has-qt   exit status 0 when the cached Qt is there
#
# Environment: JOBS (parallel jobs, default: all cores), QV_WIN_CACHE (Qt cache folder),
# SOURCE_DATE_EPOCH (the time stamp of every file in the zip and the installer; default: the time of
# the last commit).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-all}
jobs=${JOBS:-$(nproc)}
cache=${QV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvantel}
qt_version=6.4.2
qt_prefix=$cache/qt-$qt_version-mingw64
build=${QV_WIN_BUILD:-$root/build-win64}
dist=${QV_WIN_DIST:-$root/dist}
triple=x86_64-w64-mingw32

log() { printf '== %s\n' "$*" >&2; }
die() {
  printf 'windows.sh: %s\n' "$*" >&2
  exit 1
}

install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    wine64 cmake ninja-build perl python3 zip unzip dpkg-dev
    qt6-base-dev qt6-base-dev-tools
    # the fonts the program asks for, and the display the unpacked zip is started on, with the
    # accessibility bus tests/e2e/run_in_x.sh starts there
    fonts-liberation2 xvfb xauth xdotool imagemagick openbox x11-utils
    dbus-x11 at-spi2-core python3-pyatspi
    # the installer, and reading the executable's resources back
    nsis icoutils
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || die "missing packages, run as root: apt-get install ${missing[*]}"
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
}

# Adds deb-src entries mirroring the Debian "deb" sources already configured (both the one-line and the
# deb822 format), so that apt-get source fetches the very qt6-base the Linux build uses.
enable_deb_src() {
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || die "no deb-src for qt6-base; as root, add deb-src lines for the Debian sources"
  local out=/etc/apt/sources.list.d/quorvantel-deb-src.sources
  log "adding deb-src entries in $out"
  python3 - "$out" <<'PY'
import glob, re, sys
out = sys.argv[1]
stanzas = []
for path in sorted(glob.glob('/etc/apt/sources.list.d/*.sources')):
    if path == out:
        continue
    for block in re.split(r'\n\s*\n', open(path).read()):
        fields = {}
        for line in block.splitlines():
            if line.startswith('#') or ':' not in line or line[0].isspace():
                continue
            key, value = line.split(':', 1)
            fields[key.strip()] = value.strip()
        types = fields.get('Types', '').split()
        if 'deb' in types and 'deb-src' not in types and 'debian' in fields.get('URIs', ''):
            if fields.get('Enabled', 'yes').lower() == 'no':
                continue
            fields['Types'] = 'deb-src'
            fields.pop('Architectures', None)
            stanzas.append('\n'.join(f'{k}: {v}' for k, v in fields.items()))
lists = ['/etc/apt/sources.list'] + sorted(glob.glob('/etc/apt/sources.list.d/*.list'))
for path in lists:
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r'^\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.+)$', line)
        if m and 'debian' in m.group(2):
            opts = m.group(1) or ''
            signed = re.search(r'signed-by=(\S+?)[\s\]]', opts)
            stanza = [f'Types: deb-src', f'URIs: {m.group(2)}', f'Suites: {m.group(3)}',
                      f'Components: {m.group(4).strip()}']
            if signed:
                stanza.append(f'Signed-By: {signed.group(1)}')
            stanzas.append('\n'.join(stanza))
if not stanzas:
    sys.exit('no Debian sources found to mirror as deb-src')
open(out, 'w').write('\n\n'.join(stanzas) + '\n')
PY
  # stdout is the caller's answer (qt_source echoes the folder): apt's chatter goes to stderr.
  apt-get update -q >&2
}

qt_source() {
  local src=$cache/src
  local dir
  mkdir -p "$src"
  dir=$(find "$src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  if [ -z "$dir" ]; then
    enable_deb_src
    log "fetching Debian's qt6-base source"
    (cd "$src" && apt-get source -q qt6-base >&2)
    dir=$(find "$src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
  fi
  [ -n "$dir" ] || die "apt-get source qt6-base gave no source folder in $src"
  echo "$dir"
}

# The CMake toolchain for the MinGW-w64 cross compilers (posix threads: std::thread and friends work).
write_toolchain() {
  local file=$1
  mkdir -p "$(dirname "$file")"
  cat >"$file" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
}

host_cmake_dir() {
  local d
  for d in /usr/lib/"$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"/cmake \
    /usr/lib/cmake; do
    [ -f "$d/Qt6HostInfo/Qt6HostInfoConfig.cmake" ] && {
      echo "$d"
      return 0
    }
  done
  die "the Linux Qt 6 host tools (Qt6HostInfo) are not installed; install qt6-base-dev-tools"
}

build_qt() {
  if [ -f "$qt_prefix/.complete" ]; then
    log "using the cached Qt in $qt_prefix"
    return 0
  fi
  local host_version
  host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools | sed 's/+.*//; s/-.*//')
  [ "$host_version" = "$qt_version" ] || die "Linux Qt is $host_version, the Windows build needs $qt_version"

  local src work=$cache/qt-build
  src=$(qt_source)
  write_toolchain "$qt_prefix/mingw64.cmake"
  mkdir -p "$work" # a build that broke off goes on where it stopped
  log "building Qt $qt_version qtbase for $triple into $qt_prefix (log: $work/build.log)"
  local start=$SECONDS
  cmake -S "$src" -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/mingw64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="$(host_cmake_dir)" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$work/configure.log" 2>&1 || die "Qt configure failed; see $work/configure.log"
  cmake --build "$work" -j "$jobs" >"$work/build.log" 2>&1 || die "Qt build failed; see $work/build.log"
  cmake --install "$work" >"$work/install.log" 2>&1 || die "Qt install failed; see $work/install.log"
  echo "built in $((SECONDS - start)) s on $(date -u +%F)" >"$qt_prefix/.complete"
  log "Qt built in $((SECONDS - start)) s"
  rm -rf "$work"
}

wine_env() {
  export QV_WINEPREFIX=${QV_WINEPREFIX:-$build/wineprefix}
  export QV_WIN_QT=$qt_prefix
}

build_quorvantel() {
  [ -f "$qt_prefix/.complete" ] || die "no cached Windows Qt in $qt_prefix; run: bash scripts/windows.sh qt"
  wine_env
  log "building Quorvantel for $triple into $build"
  local start=$SECONDS
  mkdir -p "$build"
  # The Linux rcc compresses resources with zstd unless told not to; this Qt has no zstd.
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
    -DQV_BUILD_BENCH=OFF \
    -DCMAKE_AUTORCC_OPTIONS=--no-zstd >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    die "configuring the Windows build failed"
  }
  cmake --build "$build" -j "$jobs" || die "the Windows build failed"
  log "Quorvantel built in $((SECONDS - start)) s"
}

# The offscreen test suites under Wine, through CTest (the emulator runs each executable in Wine).
run_tests() {
  wine_env
  log "running the test suites under Wine (prefix $QV_WINEPREFIX)"
  # One prefix for all suites, made before they start in parallel.
  "$root/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1 || true
  # A full disk for the copy tests: drive F: on a 256 KiB tmpfs, where mounting is allowed (root).
  local small=$build/small-drive mounted=
  mkdir -p "$small"
  if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=256k tmpfs "$small" 2>/dev/null; then
    mounted=1
    printf 'QV Small\n' >"$small/.windows-label"
    ln -sfn "$small" "$QV_WINEPREFIX/dosdevices/f:"
  fi
  # Drives appear when the Wine server starts again.
  WINEPREFIX=$QV_WINEPREFIX "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -k 2>/dev/null || true
  local start=$SECONDS status=0
  # One suite at a time: the focus tests miss their window's activation when several Wine
  # programs start windows at once.
  (cd "$build" && QV_QTEST_LOG=1 ctest --output-on-failure) || status=$?
  if [ -n "$mounted" ]; then
    rm -f "$QV_WINEPREFIX/dosdevices/f:"
    umount "$small" || true
  fi
  [ "$status" -eq 0 ] || die "tests failed under Wine"
  log "tests under Wine took $((SECONDS - start)) s"
}

# The system's open dialog as Select File shows it, in real windows on a private Xvfb display with
# the windows platform: tests/windows/tst_systemdialog.cpp works it and scripts/windows-dialog.sh
# takes its picture.
check_system_dialog() {
  wine_env
  # A prefix and a home of its own: Wine's desktop folder shows the home's entries, and the
  # dialog first opens in the current folder; both are then a few pictures, not this machine's.
  local home=$build/dialog-home launcher=$build/start-systemdialog.sh
  rm -rf "$home"
  mkdir -p "$home/Pictures/Holiday"
  touch "$home/Pictures/Holiday/IMG_0001.jpg" "$home/Pictures/Holiday/IMG_0002.jpg"
  cat >"$launcher" <<SH
#!/usr/bin/env bash
unset QT_QPA_PLATFORM QT_PLUGIN_PATH
export QV_WINEPREFIX='$build/wineprefix-dialog' HOME='$home' QV_WINE_KEEP_DISPLAY=1 QV_QTEST_LOG=1
cd '$home/Pictures/Holiday'
exec "$root/scripts/wine-run.sh" "$build/tests/windows/tst_systemdialog.exe"
SH
  chmod +x "$launcher"
  log "working the system open dialog under Wine in real windows"
  bash "$root/tests/e2e/run_in_x.sh" "$root/scripts/windows-dialog.sh" "$launcher" "$build/shots-dialog" ||
    die "the system open dialog's suite failed under Wine (see $build/shots-dialog)"
  log "the system open dialog works under Wine; its picture: $build/shots-dialog/system-dialog.png"
}

# The DLLs a PE file imports that are found in one of the given folders (system DLLs are not).
imported_dlls() { # $1 file, $2.. folders
  local file=$1 name d
  shift
  "$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | while read -r name; do
    for d in "$@"; do
      # The import names the DLL in any letter case.
      local found
      found=$(find "$d" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
      if [ -n "$found" ]; then
        echo "$found"
        break
      fi
    done
  done
}

project_version() { sed -n 's/^project(Quorvantel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }

# The one time stamp of everything packed: SOURCE_DATE_EPOCH, else the time of the last commit.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    git -C "$root" log -1 --format=%ct 2>/dev/null || stat -c %Y "$root/CMakeLists.txt"
  fi
}

# The NSIS macros that install and uninstall exactly the files of the staged folder $1: each
# sub-folder once, files in byte order; the uninstaller removes the folders only when empty.
nsis_file_macros() {
  local stage=$1 d f
  local dirs files
  dirs=$(cd "$stage" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort)
  files=$(cd "$stage" && find . -type f -printf '%P\n' | LC_ALL=C sort)
  echo '!macro QV_INSTALL_FILES'
  for d in "" $dirs; do
    echo "  SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
    while read -r f; do
      [ -n "$f" ] && [ "$(dirname "$f" | sed 's/^\.$//')" = "$d" ] && echo "  File \"$stage/$f\""
    done <<<"$files"
  done
  echo '!macroend'
  echo '!macro QV_UNINSTALL_FILES'
  while read -r f; do
    echo "  Delete \"\$INSTDIR\\${f//\//\\}\""
  done <<<"$files"
  for d in $(printf '%s\n' $dirs | LC_ALL=C sort -r); do
    echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""
  done
  echo '!macroend'
}

# quorvantel.exe, the Qt DLLs and plugins it needs and the MinGW-w64 run-time DLLs, in the layout
# Qt looks for beside the executable (plugins in their type folders next to it), packed as the zip
# and as the installer. The same sources give the same bytes: one time stamp for every file and
# in the executables' headers, fixed modes, names in byte order, no owners or Unix times.
package() {
  local version stage zip setup epoch
  version=$(project_version)
  epoch=$(source_date_epoch)
  stage=$build/package/quorvantel-$version-win64
  zip=$dist/quorvantel-$version-win64.zip
  setup=$dist/quorvantel-$version-win64-setup.exe
  log "packaging $zip and $setup (time stamp $epoch)"
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$dist"
  cp "$build/src/quorvantel.exe" "$stage/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$qt_prefix/plugins/platforms/qoffscreen.dll" \
    "$stage/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
  local folders=("$qt_prefix/bin" "/usr/lib/gcc/$triple/"*-posix "/usr/$triple/lib")
  # Follow the imports until no new DLL turns up.
  local todo=("$stage/quorvantel.exe" "$stage"/platforms/*.dll "$stage"/styles/*.dll) dll
  while [ ${#todo[@]} -gt 0 ]; do
    local next=()
    for f in "${todo[@]}"; do
      while read -r dll; do
        [ -n "$dll" ] || continue
        if [ ! -e "$stage/$(basename "$dll")" ]; then
          cp "$dll" "$stage/"
          next+=("$stage/$(basename "$dll")")
        fi
      done < <(imported_dlls "$f" "${folders[@]}")
    done
    todo=("${next[@]+"${next[@]}"}")
  done
  # strip writes the PE time stamp from SOURCE_DATE_EPOCH, else the time of the run.
  SOURCE_DATE_EPOCH=$epoch "$triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  # The README for Windows users, with Windows line ends, as Notepad of every Windows shows them.
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/README.txt"
  [ -f "$root/LICENSE" ] && cp "$root/LICENSE" "$stage/LICENSE.txt"
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  find "$stage" -exec touch -h -d "@$epoch" {} +
  rm -f "$zip"
  # -D: no folder entries, -X: no owner and Unix time fields; DOS times in UTC.
  (cd "$(dirname "$stage")" && find "$(basename "$stage")" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -D "$zip" -@)
  log "wrote $zip: $(cd "$stage" && find . -type f | LC_ALL=C sort | tr '\n' ' ')"

  nsis_file_macros "$stage" >"$build/package/files.nsh"
  rm -f "$setup"
  TZ=UTC SOURCE_DATE_EPOCH=$epoch makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" \
    -DFILES="$build/package/files.nsh" -DICON="$root/res/quorvantel.ico" -DOUTFILE="$setup" \
    "$root/packaging/windows/quorvantel.nsi" >"$build/package/makensis.log" 2>&1 || {
    cat "$build/package/makensis.log" >&2
    die "makensis failed"
  }
  log "wrote $setup"
}

# What Explorer and the loader read from quorvantel.exe: the icon group is the icon file with all
# its sizes, and the manifest asks for per-monitor DPI awareness, the common controls 6 and
# Windows 10, and no elevation.
check_resources() {
  local exe=$build/src/quorvantel.exe tmp
  tmp=$(mktemp -d)
  log "checking the icon and the manifest in $exe"
  wrestool -x --type=group_icon --name=MAINICON -o "$tmp/icon.ico" "$exe" ||
    die "no icon group MAINICON in $exe"
  local sizes want
  sizes=$(icotool -l "$tmp/icon.ico" | sed 's/.*--width=\([0-9]*\).*--bit-depth=\([0-9]*\).*/\1x\2/' | tr '\n' ' ')
  want="16x32 20x32 24x32 32x32 40x32 48x32 64x32 256x32 32x4 16x4 "
  [ "$sizes" = "$want" ] || die "the icon in $exe has the pictures $sizes, expected $want"
  # Each picture as the executable holds it, byte for byte the one of res/quorvantel.ico (the
  # large ones as PNG).
  local n
  for n in $(seq 1 10); do
    wrestool -x --raw --type=3 --name="$n" -o "$tmp/picture-$n" "$exe" || die "no icon picture $n in $exe"
  done
  python3 - "$root/res/quorvantel.ico" "$tmp" <<'PY' || die "the icon in $exe is not res/quorvantel.ico"
import struct, sys
data = open(sys.argv[1], 'rb').read()
count = struct.unpack_from('<H', data, 4)[0]
for i in range(count):
    width, _, _, _, _, _, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
    picture = data[offset:offset + size]
    if open(f'{sys.argv[2]}/picture-{i + 1}', 'rb').read() != picture:
        sys.exit(f'picture {i + 1} differs')
    if (width in (0, 64)) != picture.startswith(b'\x89PNG'):
        sys.exit(f'picture {i + 1} ({width or 256} px) is stored the wrong way')
PY
  wrestool -x --raw --type=24 --name=1 "$exe" >"$tmp/manifest.xml" 2>/dev/null && [ -s "$tmp/manifest.xml" ] ||
    die "no application manifest in $exe"
  python3 - "$tmp/manifest.xml" <<'PY' || die "the manifest in $exe is not the one expected"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def texts(tag):
    return [e.text or '' for e in root.iter() if e.tag.endswith('}' + tag)]
def attrs(tag, name):
    return [e.get(name) for e in root.iter() if e.tag.endswith('}' + tag)]
checks = {
    'per-monitor DPI awareness': 'PerMonitorV2' in ''.join(texts('dpiAwareness')),
    'common controls 6': 'Microsoft.Windows.Common-Controls' in attrs('assemblyIdentity', 'name'),
    'Windows 10': '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' in attrs('supportedOS', 'Id'),
    'no elevation': attrs('requestedExecutionLevel', 'level') == ['asInvoker'],
}
bad = [k for k, ok in checks.items() if not ok]
if bad:
    sys.exit('manifest lacks: ' + ', '.join(bad))
PY
  # The version resource: the product's and the file's version are the project's version.
  wrestool -x --raw --type=16 --name=1 "$exe" >"$tmp/version.res" 2>/dev/null && [ -s "$tmp/version.res" ] ||
    die "no version resource in $exe"
  python3 - "$tmp/version.res" "$(project_version)" <<'PY' || die "the version resource in $exe is not the one expected"
import sys
text = open(sys.argv[1], 'rb').read().decode('utf-16-le', errors='replace')
for key in ('ProductVersion', 'FileVersion'):
    at = text.find(key + '\0')
    if at < 0:
        sys.exit(key + ' missing')
    value = text[at + len(key) + 1:].lstrip('\0').split('\0', 1)[0]
    if value != sys.argv[2]:
        sys.exit('%s is "%s", not %s' % (key, value, sys.argv[2]))
PY
  rm -rf "$tmp"
  log "icon ($sizes), manifest and version resource ($(project_version)) present"
}

# Unpacks the zip into a fresh folder (its name with blanks and letters beyond ASCII) and starts it
# there under Wine, in a real window on a private Xvfb display (the Windows platform plugin, as a
# user would start it), then closes it: exit status 0.
check_zip() {
  local version zip unpacked
  version=$(project_version)
  zip=$dist/quorvantel-$version-win64.zip
  unpacked="$build/unpacked/Programme für Jörg"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  unzip -q "$zip" -d "$unpacked"
  wine_env
  # Only what the zip holds: no Qt of the build on the DLL path.
  local launcher=$build/start-unpacked.sh
  cat >"$launcher" <<SH
#!/usr/bin/env bash
unset QT_QPA_PLATFORM QT_PLUGIN_PATH
export QV_WIN_QT= QV_WINE_NO_RUNTIME_PATH=1 QV_WINE_KEEP_DISPLAY=1
exec "$root/scripts/wine-run.sh" "$unpacked/quorvantel-$version-win64/quorvantel.exe"
SH
  chmod +x "$launcher"
  log "starting the unpacked zip under Wine in a real window"
  bash "$root/tests/e2e/run_in_x.sh" "$root/scripts/windows-smoke.sh" "$launcher" "$build/shots" ||
    die "the unpacked zip did not start and close cleanly under Wine (see $build/shots)"
  log "the unpacked zip starts under Wine and ends with status 0"
}

# Installs the installer silently for the current user in a fresh Wine prefix, as a new user would
# on a fresh machine, checks what it put there (every file of the zip, the Start-menu entry, the
# entry under Apps), starts the installed program through its Start-menu entry in a real window,
# opens Select File once and closes both, then runs the uninstall command that entry registered,
# silently: drive C: must then hold what it held before the install, and the registry no trace of
# the program (nor of Qt's own dialog state).
check_installer() {
  local version setup prefix key user
  version=$(project_version)
  setup=$dist/quorvantel-$version-win64-setup.exe
  prefix=$build/wineprefix-setup
  user=$(id -un)
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvantel'
  wine_env
  export QV_WINEPREFIX=$prefix QV_WIN_QT= QV_WINE_NO_RUNTIME_PATH=1
  local server
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  [ -d "$prefix" ] && WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  rm -rf "$prefix"
  local wine=("$root/scripts/wine-run.sh")
  "${wine[@]}" cmd /c exit >/dev/null 2>&1 || true
  # Every file and folder name the prefix's drive C: holds, but Wine's own system folder (the
  # registry is searched for the program's name below).
  snapshot() {
    (cd "$prefix/drive_c" && find . -path ./windows -prune -o -printf '%y %p\n' | LC_ALL=C sort)
  }
  uninstall_key() { "${wine[@]}" reg query "$key" 2>/dev/null | tr -d '\r'; }
  # Wine's reg writes its errors to the standard output; only its exit status tells.
  has_uninstall_key() { "${wine[@]}" reg query "$key" >/dev/null 2>&1; }
  WINEPREFIX=$prefix "$server" -w
  local before
  before=$(snapshot)

  log "installing $setup silently under Wine"
  "${wine[@]}" "$(printf 'Z:%s' "${setup//\//\\}")" /S || die "the silent install failed"
  WINEPREFIX=$prefix "$server" -w
  local location
  has_uninstall_key || die "the installer registered no uninstall entry under $key"
  location=$(uninstall_key | sed -n 's/^ *InstallLocation *REG_SZ *//p')
  [ -n "$location" ] || die "the uninstall entry under $key names no InstallLocation"
  local installed
  installed=$("${wine[@]}" winepath -u "$location" 2>/dev/null | tr -d '\r')
  installed=${installed%/}
  case $installed in */AppData/Local/Programs/Quorvantel) ;;
  *) die "installed into $location, not the user's own programs folder" ;;
  esac
  local stage=$build/package/quorvantel-$version-win64
  diff -r "$stage" "$installed" -x uninstall.exe >/dev/null ||
    die "the installed files differ from the zip's: $(diff -rq "$stage" "$installed" -x uninstall.exe | head -5)"
  [ -f "$installed/uninstall.exe" ] || die "no uninstaller in $installed"
  local value
  for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString; do
    uninstall_key | grep -q "^ *$value " || die "the uninstall entry has no $value"
  done
  uninstall_key | grep -q "^ *DisplayVersion *REG_SZ *$version$" || die "the uninstall entry names another version"
  local menu=$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs
  [ -f "$menu/Quorvantel.lnk" ] || die "no Start-menu entry in $menu"

  log "starting the installed program through its Start-menu entry"
  local launcher=$build/start-installed.sh
  cat >"$launcher" <<SH
#!/usr/bin/env bash
unset QT_QPA_PLATFORM QT_PLUGIN_PATH
export QV_WINEPREFIX='$prefix' QV_WIN_QT= QV_WINE_NO_RUNTIME_PATH=1 QV_WINE_KEEP_DISPLAY=1
exec "$root/scripts/wine-run.sh" start /wait /unix "$menu/Quorvantel.lnk"
SH
  chmod +x "$launcher"
  QV_SMOKE_SELECT_FILE=1 bash "$root/tests/e2e/run_in_x.sh" "$root/scripts/windows-smoke.sh" "$launcher" \
    "$build/shots-installed" ||
    die "the installed program did not start and close cleanly under Wine (see $build/shots-installed)"
  WINEPREFIX=$prefix "$server" -w

  log "uninstalling silently with the registered command"
  local quiet program arguments
  quiet=$(uninstall_key | sed -n 's/^ *QuietUninstallString *REG_SZ *//p')
  # As Windows runs it: the quoted program, then its arguments.
  program=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
  arguments=${quiet#"\"$program\""}
  [ -n "$program" ] && [ "$(echo $arguments)" = /S ] || die "the quiet uninstall command is $quiet"
  "${wine[@]}" "$program" /S || die "the silent uninstall failed"
  # The uninstaller runs a copy of itself from the temporary folder and returns at once: the Wine
  # server ends when that copy has ended.
  WINEPREFIX=$prefix "$server" -w
  ! has_uninstall_key || die "the uninstall entry is still there"
  [ ! -e "$installed" ] || die "the uninstaller left $installed: $(find "$installed" | head -5)"
  ! grep -il quorvantel "$prefix"/*.reg || die "the registry still names Quorvantel"
  # Select File was opened once: the program keeps nothing, not even Qt's own dialog state.
  ! grep -il qtproject "$prefix"/*.reg || die "the registry holds Qt's keys: $(grep -i qtproject "$prefix"/*.reg | head -3)"
  # Two entries are expected beyond the snapshot before: the user's own programs folder, which a
  # Windows user has from the start and Wine makes on first use, and the folder of the
  # uninstaller's running copy in the temporary folder, which it can remove only at the next start.
  local after
  after=$(snapshot | grep -v -x -e "d ./users/$user/AppData/Local/Programs" \
    -e "[df] ./users/$user/Temp/~nsu[0-9]*.tmp\(/Un.exe\)\?")
  [ "$before" = "$after" ] || die "the uninstaller left files behind: $(diff <(echo "$before") <(echo "$after") | head -10)"
  WINEPREFIX=$prefix "$server" -k 2>/dev/null || true
  log "installed, started and uninstalled silently; nothing left"
}

# A second build from scratch in another folder must give the same zip and installer, byte for byte.
check_reproducible() {
  local version again name
  version=$(project_version)
  again=$root/build-win64-again
  log "building once more in $again: the zip and the installer must come out the same"
  rm -rf "$again"
  QV_WIN_BUILD=$again QV_WIN_DIST=$again/dist bash "$root/scripts/windows.sh" package
  for name in quorvantel-$version-win64.zip quorvantel-$version-win64-setup.exe; do
    cmp "$dist/$name" "$again/dist/$name" || die "two builds gave different bytes in $name"
  done
  rm -rf "$again"
  log "two builds gave the same zip and installer: $(sha256sum "$dist/quorvantel-$version-win64.zip" | cut -c1-16)…"
}

# The start-up benchmark: the packed program against a bare Qt window built with the same Qt and
# toolchain and put beside it in a copy of the unpacked zip (bench/winstart/winstart.sh).
bench_startup() {
  local version folder bare=$build/barewindow
  version=$(project_version)
  mkdir -p "$bare"
  cmake -S "$root/bench/winstart" -B "$bare" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$bare/configure.log" 2>&1 || die "configuring the bare window failed"
  cmake --build "$bare" -j "$jobs" >/dev/null || die "building the bare window failed"
  folder=$build/bench/quorvantel-$version-win64
  rm -rf "$build/bench"
  mkdir -p "$build/bench"
  cp -r "$build/package/quorvantel-$version-win64" "$folder"
  cp "$bare/barewindow.exe" "$folder/"
  "$triple-strip" --strip-unneeded "$folder/barewindow.exe"
  wine_env
  export QV_WINEPREFIX=$build/wineprefix-bench QV_BENCH_FOLDER=$folder
  bash "$root/tests/e2e/run_in_x.sh" "$root/bench/winstart/winstart.sh" "$folder/quorvantel.exe" "$build/bench/shots"
}

main() {
  case $mode in
  qt)
    install_packages
    build_qt
    ;;
  build)
    build_quorvantel
    ;;
  package)
    build_quorvantel
    package
    ;;
  test)
    install_packages
    build_quorvantel
    run_tests
    check_system_dialog
    check_resources
    package
    check_zip
    check_installer
    ;;
  dialog)
    build_quorvantel
    check_system_dialog
    ;;
  bench)
    build_quorvantel
    package
    bench_startup
    ;;
  has-qt)
    [ -f "$qt_prefix/.complete" ]
    ;;
  all)
    install_packages
    build_qt
    build_quorvantel
    run_tests
    check_system_dialog
    check_resources
    package
    check_zip
    check_installer
    check_reproducible
    ;;
  *) die "unknown mode $mode (all, qt, build, package, test, dialog, bench, has-qt)" ;;
  esac
}

# On one line: bash has read it whole before main runs, so an edit of this file during a long run
# cannot make it read on in the middle of the new text.
main; exit
