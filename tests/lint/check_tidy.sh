#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (the checks of the repository's .clang-tidy, every finding an error) over the
# program's own sources, with the compile commands of the build.
# Usage: check_tidy.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) ||
  { echo "missing clang-tidy (run scripts/deps.sh)" >&2; exit 1; }
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy) ||
  { echo "missing run-clang-tidy (run scripts/deps.sh)" >&2; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build" >&2; exit 1; }
mapfile -t files < <(cd "$src" && find src -name '*.cpp' | sort)
[ ${#files[@]} -gt 0 ] || { echo "no sources found under $src/src" >&2; exit 1; }
# run-clang-tidy takes regular expressions; each file is matched by its whole path.
patterns=()
for f in "${files[@]}"; do
  patterns+=("^$(realpath "$src/$f" | sed 's/[.]/[.]/g')\$")
done
"$runner" -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" -quiet "${patterns[@]}"
echo "${#files[@]} files checked"
