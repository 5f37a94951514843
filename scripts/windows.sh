#!/usr/bin/env bash
# Cross-builds Quorvantel for 64-bit Windows with MinGW-w64, runs its offscreen test suites under Wine
# and writes dist/quorvantel-<version>-win64.zip.
#
# Qt (qtbase only) is built once from Debian's own qt6-base source package, with the installed Linux Qt
# as host tools, and cached outside the repository; later runs only build Quorvantel.
#
#   bash scripts/windows.sh          everything: packages, Qt (if not cached), build, tests, zip
#   bash scripts/windows.sh qt       only the packages and the cached Qt
#   bash scripts/windows.sh build    only build Quorvantel (needs the cached Qt)
#   bash scripts/windows.sh test     build and run the tests under Wine (needs the cached Qt)
#   bash scripts/windows.sh has-qt   exit status 0 when the cached Qt is there
#
# Environment: JOBS (parallel jobs, default: all cores), QV_WIN_CACHE (Qt cache folder).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-all}
jobs=${JOBS:-$(nproc)}
cache=${QV_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvantel}
qt_version=6.4.2
qt_prefix=$cache/qt-$qt_version-mingw64
build=$root/build-win64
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
    # the fonts the program asks for, and the display the unpacked zip is started on
    fonts-liberation2 xvfb xauth xdotool imagemagick openbox x11-utils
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

# quorvantel.exe, the Qt DLLs and plugins it needs and the MinGW-w64 run-time DLLs, in the layout
# Qt looks for beside the executable (plugins in their type folders next to it).
package() {
  local version stage zip
  version=$(sed -n 's/^project(Quorvantel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  stage=$build/package/quorvantel-$version-win64
  zip=$root/dist/quorvantel-$version-win64.zip
  log "packaging $zip"
  rm -rf "$stage"
  mkdir -p "$stage/platforms" "$stage/styles" "$root/dist"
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
  "$triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  cp "$root/README.md" "$stage/README.txt"
  [ -f "$root/LICENSE" ] && cp "$root/LICENSE" "$stage/LICENSE.txt"
  rm -f "$zip"
  (cd "$(dirname "$stage")" && zip -q -r -X "$zip" "$(basename "$stage")")
  log "wrote $zip: $(cd "$stage" && find . -type f | sort | tr '\n' ' ')"
}

# Unpacks the zip into a fresh folder and starts it there under Wine, in a real window on a private
# Xvfb display (the Windows platform plugin, as a user would start it), then closes it: exit status 0.
check_zip() {
  local version zip unpacked
  version=$(sed -n 's/^project(Quorvantel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  zip=$root/dist/quorvantel-$version-win64.zip
  unpacked=$build/unpacked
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

main() {
  case $mode in
  qt)
    install_packages
    build_qt
    ;;
  build)
    build_quorvantel
    ;;
  test)
    install_packages
    build_quorvantel
    run_tests
    ;;
  has-qt)
    [ -f "$qt_prefix/.complete" ]
    ;;
  all)
    install_packages
    build_qt
    build_quorvantel
    run_tests
    package
    check_zip
    ;;
  *) die "unknown mode $mode (all, qt, build, test, has-qt)" ;;
  esac
}

main
