#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails, naming the files, when a C++ source of the project is not as clang-format (with the
# repository's .clang-format) would write it. Usage: check_format.sh <source dir>
set -euo pipefail
src=$1
tool=$(command -v clang-format-14 || command -v clang-format) ||
  { echo "missing clang-format (run scripts/deps.sh)" >&2; exit 1; }
mapfile -t files < <(cd "$src" && find src tests bench -name '*.cpp' -o -name '*.h' | sort)
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $src" >&2; exit 1; }
bad=0
for f in "${files[@]}"; do
  if ! (cd "$src" && "$tool" --dry-run --Werror "$f" >/dev/null 2>&1); then
    echo "not formatted: $f (clang-format -i $f)" >&2
    bad=1
  fi
done
echo "${#files[@]} files checked"
exit $bad
