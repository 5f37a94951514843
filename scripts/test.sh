#!/usr/bin/env bash
# Sets up, builds everything (program, tests, benchmarks) into build/ and runs the whole test suite
# through CTest (the real-window and package tests included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root/build"
ctest --output-on-failure "$@"
