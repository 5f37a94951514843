#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds everything (program, tests, benchmarks) into build/ with warnings in src/ as
# errors, and runs the whole test suite through CTest: the offscreen suites, the source checks, the
# offscreen suites once more under ASan and UBSan (in build/tests/sanitize/build), the suites with
# threads of their own under ThreadSanitizer (in build/tests/tsan/build), as root the offscreen
# suites once more as an ordinary user (tests/user), the real-window and the package tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DQV_WERROR=ON
cd "$root/build"
ctest --output-on-failure "$@"
