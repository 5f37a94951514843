#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the offscreen suites once more with AddressSanitizer (and its leak checker) and
# UndefinedBehaviorSanitizer in a build folder of their own, and runs them there: any report
# fails the suite that made it. Usage: run_sanitized.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
# Debug: compiles fastest, and keeps Qt's own assertions on.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_WERROR=ON \
  -DQV_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest -L offscreen -j "$(nproc)" --output-on-failure
