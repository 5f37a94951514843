#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest (the real-window tests included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
cd "$root/build"
ctest --output-on-failure "$@"
