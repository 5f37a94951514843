#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles every C++ file of the Windows build with the MinGW-w64 cross compiler, syntax and types
# only, against the installed Qt headers and the generated form headers, and preprocesses the
# Windows resource script: a Windows branch that would not compile fails here, on Linux.
# Usage: check_windows.sh <flags file> <resource script> <resource include dir> <source>...
set -euo pipefail
flags=$1 rc=$2 rc_include=$3
shift 3
cxx=$(command -v x86_64-w64-mingw32-g++-posix) ||
  { echo "missing x86_64-w64-mingw32-g++-posix (run scripts/deps.sh)" >&2; exit 1; }
windres=$(command -v x86_64-w64-mingw32-windres) ||
  { echo "missing x86_64-w64-mingw32-windres (run scripts/deps.sh)" >&2; exit 1; }
[ $# -gt 0 ] || { echo "no sources given" >&2; exit 1; }
export cxx flags
printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} sh -c '"$cxx" @"$flags" "{}" || { echo "FAILED: {}" >&2; exit 255; }'
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$windres" -I "$rc_include" -I "$(dirname "$rc")" -O coff -o "$out" "$rc"
echo "$# files and the resource script compiled for Windows"
