#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program of the cross build under Wine, in the build's own Wine prefix, with the Qt
# and MinGW-w64 run-time DLLs on its path. CMake uses it to run the test executables (ctest), and
# scripts/windows.sh to start the unpacked zip.
#   QV_WINEPREFIX  the private Wine prefix (made on first use)
#   QV_WIN_QT      the cross-built Qt (its bin/ is put on the DLL path; empty: none)
set -euo pipefail
: "${QV_WINEPREFIX:?set QV_WINEPREFIX to the private Wine prefix}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || {
  echo "wine-run.sh: wine64 is not installed" >&2
  exit 127
}
export WINEPREFIX=$QV_WINEPREFIX WINEARCH=win64
# Wine encodes Windows file names in the Unix locale's character set: without a UTF-8 locale
# (a bare CI shell has none) names beyond ASCII cannot be made at all.
export LC_ALL=C.UTF-8
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts when the prefix is made; no menu entries and file types of
# the host's desktop made from the Start-menu entries the installer writes.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
# Offscreen needs no display; a real window (QV_WINE_KEEP_DISPLAY=1) uses the caller's X display.
[ -n "${QV_WINE_KEEP_DISPLAY:-}" ] || unset DISPLAY
unset WAYLAND_DISPLAY

winpath() { printf 'Z:%s' "${1//\//\\}"; }
dlls=()
[ -n "${QV_WIN_QT:-}" ] && dlls+=("$(winpath "$QV_WIN_QT/bin")")
# QV_WINE_NO_RUNTIME_PATH=1: the program brings its own run-time DLLs (the unpacked zip).
if [ -z "${QV_WINE_NO_RUNTIME_PATH:-}" ]; then
  for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
    [ -d "$d" ] && dlls+=("$(winpath "$d")")
  done
fi
WINEPATH=$(IFS=';'; echo "${dlls[*]}")
export WINEPATH
# Qt's offscreen platform draws text with FreeType from this folder.
for d in /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation /usr/share/fonts/truetype/dejavu; do
  if [ -d "$d" ]; then
    export QT_QPA_FONTDIR=${QT_QPA_FONTDIR:-$(winpath "$d")}
    break
  fi
done

# Wine keeps the host's QT_* variables from Windows programs; given as WINEQT_* they reach them.
for v in $(compgen -e); do
  case $v in QT_*) export "WINE$v=${!v}" ;; esac
done

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  # As on Windows, a name with a leading dot is an ordinary name, not a hidden file.
  "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1 || true
  # Two more drives for the drive box: D: a fixed disk and E: a CD-ROM, each with a volume label
  # (Wine reads a folder drive's label from .windows-label in its root).
  for d in d:hd:"QV Data" e:cdrom:Photos_2021; do
    IFS=: read -r letter type label <<<"$d"
    mkdir -p "$WINEPREFIX/drive_$letter"
    printf '%s\n' "$label" >"$WINEPREFIX/drive_$letter/.windows-label"
    ln -sfn "../drive_$letter" "$WINEPREFIX/dosdevices/$letter:"
    "$wine" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d "$type" /f >/dev/null 2>&1 || true
  done
  # The drive types take effect when the Wine server starts again.
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
fi
# QtTest under Wine sends its report to the debugger channel when no console is attached; with
# QV_QTEST_LOG=1 the test writes it to a file instead, shown here, and its exit status is kept.
if [ -n "${QV_QTEST_LOG:-}" ]; then
  report=$(mktemp --suffix=.txt)
  trap 'rm -f "$report"' EXIT
  status=0
  "$wine" "$@" -o "$(winpath "$report"),txt" || status=$?
  cat "$report"
  exit "$status"
fi
exec "$wine" "$@"
